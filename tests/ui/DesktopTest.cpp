// The desktop around the main window: the tray icon over a stand-in tray
// (there or not, restarting), its menu, the window hidden or shown, a
// backup from the tray while the window is hidden and its notice, the
// catch-up at start-up with a clock of the test's, the tips and their key,
// the help viewer on every topic and F1, and the second start.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>

#include "ScriptedDialogs.h"
#include "engine/CatchUp.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"
#include "settings/Passphrases.h"
#include "support/TempDir.h"
#include "ui/DesktopShell.h"
#include "ui/HelpTopics.h"
#include "ui/HelpViewer.h"
#include "ui/MainWindow.h"
#include "ui/SingleInstance.h"
#include "ui/TipsDialog.h"
#include "ui/TrayIcon.h"

namespace fs = std::filesystem;
namespace keys = settings::keys;
using platform::Answer;

namespace {

// A notification area the test switches on and off.
struct StubTray : ui::TrayHost {
  bool Available() override { return available; }
  void Show(const QIcon&, const QString& h, QMenu* m) override {
    ++shows;
    hint = h;
    menu = m;
  }
  void Hide() override { ++hides; }
  void SetIcon(const QIcon& icon) override {
    ++iconChanges;
    lastIcon = icon.pixmap(16).toImage();
  }
  void Notify(const QString& t, const QString& text, bool failure) override { notices.push_back({t, text, failure}); }
  struct Notice {
    QString title, text;
    bool failure;
  };
  bool available = true;
  int shows = 0, hides = 0, iconChanges = 0;
  QString hint;
  QMenu* menu = nullptr;
  QImage lastIcon;
  std::vector<Notice> notices;
};

// The program as main() makes it, over a home of its own and a stand-in tray.
struct Program {
  explicit Program(bool trayThere, std::function<void(settings::TSECURITYINI&)> before = {}) {
    tray.available = trayThere;
    window = std::make_unique<ui::MainWindow>(std::vector<std::string>{}, dialogs);
    window->Start();
    if (before) before(window->Core().Settings());
    shell = new ui::DesktopShell(*window, dialogs, tray, [this] { return now; });
  }
  ~Program() {
    (void)QTest::qWaitFor([&] { return !window->Work().Busy(); }, 60'000);
    window.reset();
  }
  bool Settle() {
    QTest::qWait(50);
    return QTest::qWaitFor([&] { return !window->Work().Busy(); }, 60'000);
  }
  settings::TSECURITYINI& Ini() { return window->Core().Settings(); }
  // A monitor of a few files backed up into a folder, without encryption.
  void BackUpSomething() {
    const std::string data = home.path() + "/data", dest = home.path() + "/archives";
    fs::create_directories(data);
    fs::create_directories(dest);
    std::ofstream(data + "/a.txt") << "some text to keep";
    Ini().Write(keys::BackupPath, dest + "/");
    Ini().Write(keys::Backupto, settings::Destination::Folder);
    Ini().Write(keys::UseEncryption, false);
    settings::MonitorRecord r;
    r.description = "Data";
    r.jobType = 1;
    r.backupPath = data;
    r.includeSubdirectories = 1;
    settings::WriteMonitor(Ini(), 0, r, true);
    Ini().Write(keys::Jobs, 0);
  }

  testing_support::TempHome home;
  ui_test::ScriptedDialogs dialogs;
  StubTray tray;
  platform::TDateTime now = platform::Now();
  std::unique_ptr<ui::MainWindow> window;
  ui::DesktopShell* shell = nullptr;  // the window's child
};

QStringList Links(const QString& html) {
  QStringList links;
  static const QRegularExpression href(R"(href="([^"#:]+)[^"]*")");
  for (auto m = href.globalMatch(html); m.hasNext();) links << m.next().captured(1);
  return links;
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT
 private slots:
  void trayIconMenuAndHint();
  void trayIconComesBackWhenTheHostRestarts();
  void trayIconTurnsWhileABackupRuns();
  void windowStartsInTheTrayOrShownWithout();
  void backupFromTheTrayWhileHiddenEndsWithANotice();
  void closingWithoutATrayAsksToKeepRunning();
  void exitFromTheTrayEndsTheProgram();
  void catchUpAtStartUp();
  void tipsWrapAndStoreTheirKey();
  void tipsShownAtFirstShowingWhenSet();
  void helpViewerOpensEveryTopic();
  void f1OpensTheFocusedControlsTopic();
  void secondStartBringsTheFirstToTheFront();
};

void DesktopTest::trayIconMenuAndHint() {
  StubTray host;
  ui::TrayIcon tray(host);
  QCOMPARE(host.shows, 1);
  QCOMPARE(host.hint, QString("Tallowick Backup! Never lose your info again!"));
  QCOMPARE(host.menu, tray.Menu());
  QStringList items;
  for (auto* a : tray.Menu()->actions())
    if (!a->isSeparator()) items << a->text();
  QCOMPARE(items, (QStringList{"Open Tallowick Backup!", "Write Backup Now", "Exit"}));
  QCOMPARE(tray.BackupAction()->shortcut(), QKeySequence("Ctrl+B"));
  int open = 0, backup = 0, exit = 0;
  connect(&tray, &ui::TrayIcon::OpenRequested, [&] { ++open; });
  connect(&tray, &ui::TrayIcon::BackupRequested, [&] { ++backup; });
  connect(&tray, &ui::TrayIcon::ExitRequested, [&] { ++exit; });
  tray.OpenAction()->trigger();
  tray.BackupAction()->trigger();
  tray.ExitAction()->trigger();
  QCOMPARE(open + backup + exit, 3);
  QCOMPARE(open * backup * exit, 1);
}

void DesktopTest::trayIconComesBackWhenTheHostRestarts() {
  StubTray host;
  host.available = false;
  ui::TrayIcon tray(host);
  QVERIFY(!tray.Shown());
  QCOMPARE(host.shows, 0);
  host.available = true;  // a tray host started after the program
  tray.Recheck();
  QCOMPARE(host.shows, 1);
  tray.Recheck();
  QCOMPARE(host.shows, 1);  // once, not on every check
  host.available = false;   // the host ends ...
  tray.Recheck();
  QVERIFY(!tray.Shown());
  host.available = true;  // ... and starts again: the icon is added anew
  QTRY_COMPARE_WITH_TIMEOUT(host.shows, 2, 5000);
  QVERIFY(tray.Shown());
}

void DesktopTest::trayIconTurnsWhileABackupRuns() {
  StubTray host;
  ui::TrayIcon tray(host);
  tray.SetAnimated(true);
  QTRY_VERIFY(host.iconChanges >= 3);
  const QImage turning = host.lastIcon;
  tray.SetAnimated(false);
  const int changes = host.iconChanges;
  QTest::qWait(400);
  QCOMPARE(host.iconChanges, changes);  // still, and back to the plain icon
  QVERIFY(host.lastIcon != turning);
}

void DesktopTest::windowStartsInTheTrayOrShownWithout() {
  {
    Program p(true);
    p.shell->Begin(false);
    QVERIFY(p.window->isHidden());
    p.tray.menu->actions().front()->trigger();  // "Open Tallowick Backup!"
    QTRY_VERIFY(p.window->isVisible());
    // Minimised into the tray.
    p.window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(p.window->isHidden());
  }
  {
    Program p(false);
    p.shell->Begin(false);
    QVERIFY(p.window->isVisible());
  }
  {
    Program p(true);
    p.shell->Begin(true);  // an archive was named
    QVERIFY(p.window->isVisible());
  }
}

void DesktopTest::backupFromTheTrayWhileHiddenEndsWithANotice() {
  Program p(true);
  p.BackUpSomething();
  p.shell->Begin(false);
  QVERIFY(p.window->isHidden());
  bool turned = false;
  connect(p.window.get(), &ui::MainWindow::TrayAnimationChanged, [&](bool on) { turned = turned || on; });
  p.shell->Tray().BackupAction()->trigger();
  QVERIFY(p.window->Work().Busy());
  QVERIFY(p.Settle());
  QVERIFY(p.window->isHidden());
  QTRY_VERIFY(turned);
  QTRY_VERIFY(!p.shell->Tray().Animated());
  QCOMPARE(p.tray.notices.size(), std::size_t(1));
  QVERIFY2(!p.tray.notices[0].failure, qPrintable(p.tray.notices[0].text + p.dialogs.All()));
  QVERIFY2(p.tray.notices[0].text.contains(".HKN"), qPrintable(p.tray.notices[0].text));
  // A backup started in the window is watched there: no notice.
  p.window->BackupNow(std::nullopt);
  QVERIFY(p.Settle());
  QCOMPARE(p.tray.notices.size(), std::size_t(1));
  // A failed one says where to look.
  p.Ini().Write(keys::BackupPath, p.home.path() + "/gone/");
  p.shell->Tray().BackupAction()->trigger();
  QVERIFY(p.Settle());
  QTRY_COMPARE(p.tray.notices.size(), std::size_t(2));
  QVERIFY(p.tray.notices[1].failure);
  QVERIFY(p.tray.notices[1].text.contains("System Log"));
}

void DesktopTest::closingWithoutATrayAsksToKeepRunning() {
  Program p(false);
  p.shell->Begin(false);
  p.dialogs.answers = {Answer::Yes};
  QVERIFY(!p.window->close());
  QVERIFY(p.dialogs.Saw(ui::DesktopShell::KeepRunningQuestion));
  QVERIFY(p.window->isHidden());
  // Still running: a backup from a second start's window still works.
  p.shell->OpenWindow();
  QVERIFY(p.window->isVisible());
}

void DesktopTest::exitFromTheTrayEndsTheProgram() {
  Program p(true);
  p.shell->Begin(false);
  p.shell->Tray().ExitAction()->trigger();
  QVERIFY(p.dialogs.shown.empty());  // nothing asked
  // The core has shut down: its closing line is the device log's last.
  QVERIFY(
      QString::fromStdString(p.window->Core().DeviceLog().Lines().back()).startsWith("Tallowick Backup Shutdown at"));
}

void DesktopTest::catchUpAtStartUp() {
  auto schedule = [](settings::TSECURITYINI& ini) {
    ini.Write(keys::Frequency, settings::Frequency::Daily);
    ini.Write(keys::BackupHour, 16);
    ini.Write(keys::BackupMinute, 30);
    const auto lastWeek = platform::EncodeDateTime({2026, 12, 8, 17, 0, 0, 0});
    ini.Write(keys::LastBackupDate, lastWeek);
    ini.Write(keys::LastBackupTime, lastWeek);
  };
  {
    // Hidden in the tray: the run starts by itself and ends with a notice.
    Program p(true, schedule);
    p.BackUpSomething();
    p.now = platform::EncodeDateTime({2026, 12, 15, 18, 0, 0, 0});
    p.shell->Begin(false);
    QTRY_VERIFY(p.window->Work().Busy() || !p.tray.notices.empty());
    QVERIFY(p.Settle());
    QVERIFY(p.dialogs.shown.empty());
    QTRY_COMPARE(p.tray.notices.size(), std::size_t(1));
    QVERIFY2(!p.tray.notices[0].failure, qPrintable(p.tray.notices[0].text + p.dialogs.All()));
    // Caught up once: the run's end is now the last backup.
    QVERIFY(!engine::CatchUpDue(p.Ini(), platform::Now()));
  }
  {
    // In sight: asked first; "No" runs nothing.
    Program p(false, schedule);
    p.now = platform::EncodeDateTime({2026, 12, 15, 18, 0, 0, 0});
    p.window->show();
    p.dialogs.answers = {Answer::No};
    QVERIFY(!p.shell->CatchUp());
    QVERIFY(p.dialogs.Saw(engine::CatchUpQuestion));
    p.dialogs.answers = {Answer::Yes};
    QVERIFY(p.shell->CatchUp());
    QVERIFY(p.Settle());
  }
  {
    // Switched off in the settings.
    Program p(true, [&](settings::TSECURITYINI& ini) {
      schedule(ini);
      ini.Write(keys::CatchUpMissed, false);
    });
    p.now = platform::EncodeDateTime({2026, 12, 15, 18, 0, 0, 0});
    QVERIFY(!p.shell->CatchUp());
  }
}

void DesktopTest::tipsWrapAndStoreTheirKey() {
  testing_support::TempDir dir;
  settings::TSECURITYINI ini(dir / "s.ini", settings::ProgramPassphrases);
  QCOMPARE(ui::TipsDialog::Tips().size(), 14);
  {
    ui::TipsDialog tips(ini, true, nullptr, 13);
    QCOMPARE(tips.windowTitle(), QString("Tips and Tricks"));
    QVERIFY(tips.findChild<QCheckBox*>("ShowTips")->isChecked());  // at start-up
    tips.findChild<QAbstractButton*>("NextTip")->click();
    QCOMPARE(tips.Current(), 0);  // after the last, the first
    QCOMPARE(tips.findChild<QLabel*>("TipText")->text(), ui::TipsDialog::Tips()[0]);
    tips.findChild<QCheckBox*>("ShowTips")->setChecked(false);
    tips.findChild<QAbstractButton*>("CloseTips")->click();
  }
  QCOMPARE(ini.ReadString("Main", "Tipoftheday", "?"), std::string("0"));
  {
    // From the Help menu: the box as last left; closing by Escape stores it too.
    ui::TipsDialog tips(ini, false);
    QVERIFY(!tips.findChild<QCheckBox*>("ShowTips")->isChecked());
    tips.findChild<QCheckBox*>("ShowTips")->setChecked(true);
    tips.reject();
  }
  QCOMPARE(ini.ReadString("Main", "Tipoftheday", "?"), std::string("1"));
  // The first tip is chosen at random.
  QSet<int> firsts;
  for (int i = 0; i < 60; ++i) firsts << ui::TipsDialog(ini, false).Current();
  QVERIFY(firsts.size() > 1);
}

void DesktopTest::tipsShownAtFirstShowingWhenSet() {
  for (bool set : {true, false}) {
    Program p(true, [set](settings::TSECURITYINI& ini) { ini.Write(keys::Tipoftheday, set); });
    p.shell->Begin(false);
    QTest::qWait(50);
    QVERIFY(!p.window->findChild<ui::TipsDialog*>());  // not while in the tray
    p.shell->OpenWindow();
    if (set) {
      QTRY_VERIFY(p.window->findChild<ui::TipsDialog*>());
      auto* tips = p.window->findChild<ui::TipsDialog*>();
      QVERIFY(tips->findChild<QCheckBox*>("ShowTips")->isChecked());
      tips->findChild<QCheckBox*>("ShowTips")->setChecked(false);
      tips->accept();
      QCOMPARE(p.Ini().Read(keys::Tipoftheday), false);  // the next start shows none
    } else {
      QTest::qWait(50);
      QVERIFY(!p.window->findChild<ui::TipsDialog*>());
    }
  }
}

void DesktopTest::helpViewerOpensEveryTopic() {
  ui::HelpViewer viewer;
  const int topics[] = {0, 2, 3, 4, 5, 6, 7, 60, 70, 90, 110, 120, 130, 140, 150, 170, 180, 190, 210, 220};
  QStringList files;
  for (int topic : topics) {
    viewer.ShowTopic(topic);
    const QString page = viewer.CurrentPage();
    QCOMPARE(page, QString(ui::PageOfTopic(topic).file));
    QVERIFY2(topic == 0 || page != "contents.html", qPrintable(QString::number(topic)));
    QVERIFY(!files.contains(page));
    files << page;
    QVERIFY(!viewer.findChild<QTextBrowser*>("HelpBrowser")->toPlainText().isEmpty());
  }
  viewer.ShowTopic(12345);  // no such topic: the contents
  QCOMPARE(viewer.CurrentPage(), QString("contents.html"));
  viewer.ShowIndex();
  QCOMPARE(viewer.CurrentPage(), QString("index.html"));

  // Every page is shipped, reached from the contents, and links only to
  // pages that exist; none speaks of another system's paths.
  QFile contents(ui::HelpFolder() + "contents.html");
  QVERIFY(contents.open(QIODevice::ReadOnly));
  const QStringList fromContents = Links(QString::fromUtf8(contents.readAll()));
  for (const auto& p : ui::HelpPages()) {
    QFile f(ui::HelpFolder() + p.file);
    QVERIFY2(f.open(QIODevice::ReadOnly), p.file);
    const QString html = QString::fromUtf8(f.readAll());
    QVERIFY2(html.contains(QString("<title>") + p.title + "</title>") || QLatin1String(p.file) == "contents.html",
             p.file);
    QVERIFY2(!html.contains("C:\\") && !html.contains("Windows"), p.file);
    for (const auto& link : Links(html)) QVERIFY2(QFile::exists(ui::HelpFolder() + link), qPrintable(link));
    QVERIFY2(QLatin1String(p.file) == "contents.html" || fromContents.contains(p.file) ||
                 QLatin1String(p.file) == "index.html",
             p.file);
  }
  QVERIFY(viewer.Search("proxy").contains("Backing up to an FTP server"));
  QVERIFY(viewer.Search("proxy nosuchwordanywhere").isEmpty());
}

void DesktopTest::f1OpensTheFocusedControlsTopic() {
  Program p(true, [](settings::TSECURITYINI& ini) { ini.Write(keys::Tipoftheday, false); });
  p.shell->Begin(true);
  QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
  struct Case {
    const char* control;
    int topic;
  } cases[] = {{"JObList", 2},      {"BackupNowItem", 3}, {"LoadArchiveItem", 4}, {"BackupCatalogItem", 5},
               {"SchedulerBar", 6}, {"DetailsBar", 7},    {"InfoText", 0}};
  for (const auto& c : cases) {
    auto* w = p.window->findChild<QWidget*>(c.control);
    QVERIFY2(w, c.control);
    QCOMPARE(ui::HelpTopicOf(w), c.topic);
  }
  // The key itself, on the focused control, opens the viewer on its page.
  auto* list = p.window->findChild<QWidget*>("JObList");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F1);
  QTRY_VERIFY(p.shell->Help());
  QCOMPARE(p.shell->Help()->CurrentPage(), QString("my-data.html"));
  // A control without a topic: the contents.
  p.window->findChild<QWidget*>("InfoText")->setFocusPolicy(Qt::StrongFocus);
  p.window->findChild<QWidget*>("InfoText")->setFocus();
  QTest::keyClick(p.window->findChild<QWidget*>("InfoText"), Qt::Key_F1);
  QCOMPARE(p.shell->Help()->CurrentPage(), QString("contents.html"));
  // The settings dialog's F1 and its Help button.
  p.window->OpenSettings();
  auto* settings = p.window->findChild<QDialog*>("TfrmBackupSettings");
  QVERIFY(settings);
  QCOMPARE(ui::HelpTopicOf(settings->findChild<QWidget*>("Frequency")), 150);
  p.shell->ShowHelp(0);
  settings->findChild<QAbstractButton*>("JvXPButton4")->click();
  QCOMPARE(p.shell->Help()->CurrentPage(), QString("settings.html"));
  settings->reject();
  // Help Contents: the contents.
  p.window->ShowHelpTopic(0);
  QCOMPARE(p.shell->Help()->CurrentPage(), QString("contents.html"));
}

void DesktopTest::secondStartBringsTheFirstToTheFront() {
  Program p(true);
  p.shell->Begin(false);
  const QString name = ui::InstanceSocketName(p.home.WorkingFolder()) + "-test";
  QVERIFY(p.shell->Listen(name));
  QVERIFY(p.window->isHidden());
  // The second start asks from a process of its own; here from a thread,
  // so this one's loop can answer.
  std::atomic<int> answered = -1;
  std::thread second([&] { answered = ui::ShowRunningInstance(name) ? 1 : 0; });
  QTRY_VERIFY(answered != -1);
  second.join();
  QCOMPARE(int(answered), 1);
  QTRY_VERIFY(p.window->isVisible());
  QVERIFY(!ui::ShowRunningInstance(name + "-nobody"));
}

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
