// The program's tray icon in a real notification area: trayer on an X
// display of the test's own (xvfb-run). The icon's window is embedded in the
// area; when the area's program ends and starts again, the icon is
// embedded in the new one, once.

#include <QFileInfo>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "ScriptedDialogs.h"
#include "support/TempDir.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"
#include "ui/TrayIcon.h"

namespace {

std::unique_ptr<QProcess> StartTrayer() {
  auto p = std::make_unique<QProcess>();
  p->setProgram("trayer");
  p->setArguments({"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "160", "--heighttype",
                   "pixel", "--height", "28", "--SetDockType", "true", "--expand", "false"});
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p->setStandardOutputFile(QProcess::nullDevice());
  p->start();
  return p;
}

// The windows of this process embedded in trayer's panel, from the
// display's window tree: the lines below the panel's line, indented deeper,
// whose class names this program.
int EmbeddedIcons() {
  QProcess tree;
  tree.start("xwininfo", {"-root", "-tree"});
  if (!tree.waitForFinished(10'000)) return -1;
  const QString instance = "(\"" + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "\" ";
  int panelIndent = -1, icons = 0;
  for (const QString& line : QString::fromLocal8Bit(tree.readAllStandardOutput()).split('\n')) {
    const int indent = int(line.size() - line.trimmed().size());
    if (line.contains("(\"panel\" \"trayer\")")) {
      panelIndent = indent;
      continue;
    }
    if (panelIndent < 0 || line.trimmed().isEmpty()) continue;
    if (indent <= panelIndent && line.trimmed().startsWith("0x")) {
      panelIndent = -1;  // past the panel's subtree
      continue;
    }
    if (line.contains(instance)) ++icons;
  }
  return icons;
}

}  // namespace

class TrayHostTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void iconIsEmbeddedAgainAfterTheHostRestarts();
};

void TrayHostTest::initTestCase() {
  if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X display (run under xvfb-run)");
}

void TrayHostTest::iconIsEmbeddedAgainAfterTheHostRestarts() {
  auto trayer = StartTrayer();
  QVERIFY2(trayer->waitForStarted(10'000), "trayer did not start");
  QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10'000);

  testing_support::TempHome home;
  ui_test::ScriptedDialogs dialogs;
  ui::SystemTrayHost host;  // outlives the shell, which hides the icon at its end
  auto window = std::make_unique<ui::MainWindow>(std::vector<std::string>{}, dialogs);
  window->Start();
  auto* shell = new ui::DesktopShell(*window, dialogs, host);
  shell->Begin(false);
  QVERIFY(shell->Tray().Shown());
  QVERIFY(window->isHidden());  // in the tray
  QTRY_COMPARE_WITH_TIMEOUT(EmbeddedIcons(), 1, 10'000);

  // The host ends: the area and the icon's place in it are gone.
  trayer->terminate();
  QVERIFY(trayer->waitForFinished(10'000));
  QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10'000);
  QCOMPARE(EmbeddedIcons(), 0);

  // It starts again: the icon is in the new area, once, and stays once
  // after the tray icon's own check has run.
  trayer = StartTrayer();
  QVERIFY(trayer->waitForStarted(10'000));
  QTRY_COMPARE_WITH_TIMEOUT(EmbeddedIcons(), 1, 10'000);
  QTest::qWait(2500);
  QCOMPARE(EmbeddedIcons(), 1);
  QVERIFY(shell->Tray().Shown());

  window.reset();
  trayer->terminate();
  trayer->waitForFinished(10'000);
}

QTEST_MAIN(TrayHostTest)
#include "TrayHostTest.moc"
