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
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ScriptedDialogs.h"
#include "disc/BurnerModule.h"
#include "engine/Catalog.h"
#include "engine/CatchUp.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"
#include "settings/Passphrases.h"
#include "support/TempDir.h"
#include "ui/CatalogPage.h"
#include "ui/DesktopShell.h"
#include "ui/DiscInfoDialog.h"
#include "ui/HelpTopics.h"
#include "ui/HelpViewer.h"
#include "ui/MainWindow.h"
#include "ui/PasswordDialog.h"
#include "ui/RestorePageWidget.h"
#include "ui/SingleInstance.h"
#include "ui/SnapshotDialog.h"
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
  // home: shared by programs started one after the other on the same
  // settings; a home of its own when none is given.
  explicit Program(bool trayThere, std::function<void(settings::TSECURITYINI&)> before = {},
                   std::shared_ptr<testing_support::TempHome> sharedHome = {})
      : homeOwner(sharedHome ? std::move(sharedHome) : std::make_shared<testing_support::TempHome>()),
        home(*homeOwner) {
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

  std::shared_ptr<testing_support::TempHome> homeOwner;
  testing_support::TempHome& home;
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
  void restartBringsTheIconBackCatchesUpOnceAndKeepsTheSchedule();
  void noticesWithoutATrayReachTheWindow();
  void tipsWrapAndStoreTheirKey();
  void tipsShownAtFirstShowingWhenSet();
  void helpViewerOpensEveryTopic();
  void f1OpensTheFocusedControlsTopic();
  void f1InEveryWindowOpensItsTopic();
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

void DesktopTest::restartBringsTheIconBackCatchesUpOnceAndKeepsTheSchedule() {
  // The daily time passed two minutes ago; the last backup was three days
  // ago. The clocks are the test's, starting from the real time, because
  // the run records its end on the real clock.
  const platform::TDateTime base = platform::Now();
  const auto c = platform::DecodeDateTime(base);
  int minutes = (c.hour * 60 + c.minute - 2 + 24 * 60) % (24 * 60);
  if (minutes == 0) minutes = 24 * 60 - 1;  // midnight would arm at any time
  const int hour = minutes / 60, minute = minutes % 60;
  const auto lastScheduled = engine::LastScheduledTime;
  auto home = std::make_shared<testing_support::TempHome>();
  {
    // The first life: set up, then ended without a backup.
    Program first(true, {}, home);
    first.BackUpSomething();
    first.Ini().Write(keys::Frequency, settings::Frequency::Daily);
    first.Ini().Write(keys::BackupHour, hour);
    first.Ini().Write(keys::BackupMinute, minute);
    const platform::TDateTime threeDaysAgo{base.value - 3};
    first.Ini().Write(keys::LastBackupDate, threeDaysAgo);
    first.Ini().Write(keys::LastBackupTime, threeDaysAgo);
    QVERIFY(first.tray.shows == 1);
  }
  auto catalogued = [](Program& p) { return engine::CatalogItems(p.window->Core().Catalog()).size(); };
  const QString next = QString("Next Daily Backup due at: %1:%2").arg(hour).arg(minute, 2, 10, QChar('0'));
  auto clock = std::make_shared<std::atomic<double>>(base.value);
  {
    // Started again: the icon is back, the window stays in the tray, and
    // the missed run is made up by itself, with a notice at the end.
    Program second(true, {}, home);
    second.now = base;
    second.window->SetSchedulerClock([clock] { return platform::TDateTime{*clock}; });
    second.shell->Begin(false);
    QVERIFY(second.shell->Tray().Shown());
    QCOMPARE(second.tray.shows, 1);
    QVERIFY(second.window->isHidden());
    QTRY_VERIFY(second.window->Work().Busy() || catalogued(second) == 1);
    QVERIFY(second.Settle());
    QCOMPARE(catalogued(second), std::size_t(1));
    QTRY_COMPARE(second.tray.notices.size(), std::size_t(1));
    QVERIFY2(!second.tray.notices[0].failure, qPrintable(second.tray.notices[0].text + second.dialogs.All()));
    QCOMPARE(second.window->findChild<QLabel*>("NextBackup")->text(), next);
  }
  {
    // A third start the same day finds nothing missed ...
    Program third(true, {}, home);
    third.now = platform::TDateTime{base.value + 1.0 / 24 / 60};
    *clock = third.now.value;
    third.window->SetSchedulerClock([clock] { return platform::TDateTime{*clock}; });
    third.shell->Begin(false);
    QVERIFY(third.shell->Tray().Shown());
    QTest::qWait(300);
    QVERIFY(!third.window->Work().Busy());
    QCOMPARE(catalogued(third), std::size_t(1));
    QVERIFY(third.tray.notices.empty());
    // ... and the schedule's next run comes the next day at its time: not a
    // second before, and then by itself.
    const double due = lastScheduled(third.Ini(), third.now)->value + 1;
    *clock = due - 1.0 / 86400;
    QTest::qWait(1000);
    QCOMPARE(catalogued(third), std::size_t(1));
    *clock = due;
    QTRY_VERIFY_WITH_TIMEOUT(third.window->Work().Busy() || catalogued(third) == 2, 5000);
    QVERIFY(third.Settle());
    QCOMPARE(catalogued(third), std::size_t(2));
    QTRY_COMPARE(third.tray.notices.size(), std::size_t(1));
  }
}

void DesktopTest::noticesWithoutATrayReachTheWindow() {
  Program p(false);
  p.BackUpSomething();
  p.shell->Begin(false);
  // No tray: the user kept the program running with its window hidden.
  p.dialogs.answers = {Answer::Yes};
  QVERIFY(!p.window->close());
  QVERIFY(p.window->isHidden());
  // A backup the user did not start in the window ends with a notice the
  // user can see: a box that waits for nobody.
  emit p.window->ScheduledBackupStarting();
  p.window->BackupNow(std::nullopt);
  QVERIFY(p.Settle());
  QTRY_VERIFY(p.shell->NoticeBox());
  QMessageBox* box = p.shell->NoticeBox();
  QVERIFY(box->isVisible());
  QCOMPARE(box->windowModality(), Qt::NonModal);
  QCOMPARE(box->windowTitle(), QString("Backup complete"));
  QVERIFY2(box->informativeText().contains(".HKN"), qPrintable(box->informativeText()));
  QVERIFY(p.tray.notices.empty());
  // The program goes on while the box is open; a failed run's notice
  // takes the same box's place.
  p.Ini().Write(keys::BackupPath, p.home.path() + "/gone/");
  p.shell->BackupFromTray();
  QVERIFY(p.Settle());
  QTRY_COMPARE(box->windowTitle(), QString("Backup not complete"));
  QCOMPARE(box->icon(), QMessageBox::Warning);
  QCOMPARE(p.window->findChildren<QMessageBox*>("NoticeBox").size(), 1);
  box->close();
  QTRY_VERIFY(!p.shell->NoticeBox());
  // Once a tray host is there, notices go to the icon again.
  p.tray.available = true;
  p.shell->Tray().Recheck();
  p.Ini().Write(keys::BackupPath, p.home.path() + "/archives/");
  p.shell->BackupFromTray();
  QVERIFY(p.Settle());
  QTRY_COMPARE(p.tray.notices.size(), std::size_t(1));
  QVERIFY(!p.shell->NoticeBox());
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
  const int topics[] = {0, 2, 3, 4, 5, 6, 7, 60, 70, 80, 90, 110, 120, 130, 140, 150, 170, 180, 190, 210, 220};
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

void DesktopTest::f1InEveryWindowOpensItsTopic() {
  Program p(true, [](settings::TSECURITYINI& ini) { ini.Write(keys::Tipoftheday, false); });
  p.shell->Begin(true);
  QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
  auto& w = *p.window;
  auto inWindow = [&w](const char* name) { return w.findChild<QWidget*>(name); };
  // Opens the window or dialog, and returns the control F1 is pressed on.
  struct Case {
    const char* what;
    std::function<QWidget*()> open;
    int topic;
  };
  std::unique_ptr<QDialog> own;  // a dialog the program shows by exec()
  auto dialogControl = [&w](const char* dialog, const char* control) -> QWidget* {
    auto* d = w.findChild<QDialog*>(dialog);
    return d ? (control ? d->findChild<QWidget*>(control) : d) : nullptr;
  };
  auto settingsTab = [&](int tab, const char* control) -> QWidget* {
    w.OpenSettings();
    auto* d = w.findChild<QDialog*>("TfrmBackupSettings");
    if (!d) return nullptr;
    d->findChild<QTabBar*>("JvTabBar1")->setCurrentIndex(tab);
    return d->findChild<QWidget*>(control);
  };
  auto click = [&](const char* name) {
    w.ShowSection(ui::Section::Assist);
    if (auto* b = w.findChild<QAbstractButton*>(name)) b->click();
  };
  const Case cases[] = {
      {"monitor list",
       [&] {
         w.ShowSection(ui::Section::Backup);
         return inWindow("JObList");
       },
       2},
      {"Backup bar", [&] { return inWindow("BackupNowItem"); }, 3},
      {"Restore bar", [&] { return inWindow("LoadArchiveItem"); }, 4},
      {"Catalog bar", [&] { return inWindow("BackupCatalogItem"); }, 5},
      {"Scheduler bar", [&] { return inWindow("SchedulerBar"); }, 6},
      {"Details bar", [&] { return inWindow("DetailsBar"); }, 7},
      {"restore page",
       [&] {
         w.ShowSection(ui::Section::Restore);
         return static_cast<QWidget*>(w.RestoreView());
       },
       0},
      {"catalog page",
       [&] {
         w.OpenCatalog(true);
         return static_cast<QWidget*>(w.Catalog());
       },
       0},
      {"system log page",
       [&] {
         w.ViewSystemLog();
         return inWindow("ViewLog");
       },
       0},
      {"assistant: My Data",
       [&] {
         w.ShowSection(ui::Section::Assist);
         return inWindow("MyData");
       },
       2},
      {"assistant: snapshots", [&] { return inWindow("SnapshotSetupButton"); }, 110},
      {"assistant: e-mail", [&] { return inWindow("EmailButton"); }, 120},
      {"assistant: manual folders", [&] { return inWindow("ManualFoldersButton"); }, 130},
      {"assistant: automatic folders", [&] { return inWindow("AutoFoldersButton"); }, 140},
      {"settings: General", [&] { return settingsTab(0, "Frequency"); }, 150},
      {"settings: Encryption", [&] { return settingsTab(1, "Edit1"); }, 150},
      {"settings: Backup To", [&] { return settingsTab(2, "backupto"); }, 150},
      {"settings: Don't Compress", [&] { return settingsTab(3, "pgCompress"); }, 150},
      {"settings: Exclude Files", [&] { return settingsTab(4, "ExcludeMemo"); }, 150},
      {"monitor dialog",
       [&] {
         w.AddMonitor();
         return dialogControl("JobForm", "Edit1");
       },
       0},
      {"repair",
       [&] {
         w.OpenRepair();
         return dialogControl("RepairForm", "RepairButton");
       },
       90},
      {"network server",
       [&] {
         w.OpenNetworkServer();
         return dialogControl("NetworkForm", "IsNetworkServer");
       },
       70},
      {"e-mail",
       [&] {
         click("EmailButton");
         return dialogControl("Emailform", "ClientList");
       },
       120},
      {"manual folders",
       [&] {
         click("ManualFoldersButton");
         return dialogControl("SelectFolderForm", "Applist");
       },
       130},
      {"automatic folders",
       [&] {
         click("AutoFoldersButton");
         return dialogControl("AppFolderForm", "ShellTreeView1");
       },
       140},
      {"system snapshot",
       [&] {
         own = std::make_unique<ui::SnapshotDialog>(p.Ini(), p.dialogs, &w);
         own->show();
         return own->findChild<QWidget*>("BackupReg");
       },
       3},
      {"disc information",
       [&] {
         own = std::make_unique<ui::DiscInfoDialog>(disc::DiscInfoView{}, &w);
         own->show();
         return own->findChild<QWidget*>("lb");
       },
       3},
      {"password",
       [&] {
         own = std::make_unique<ui::PasswordDialog>("Encrypted Archive",
                                                    "Please enter Archive Password to decrypt :", &w);
         own->show();
         return own->findChild<QWidget*>("Password");
       },
       0},
      {"tips",
       [&] {
         p.shell->ShowTips(false);
         return dialogControl("TipofTheDay", "NextTip");
       },
       0},
      {"about",
       [&] {
         w.ShowAbout();
         return dialogControl("AboutBox", nullptr);
       },
       0},
      {"help viewer",
       [&] {
         p.shell->ShowHelp(150);
         return p.shell->Help()->findChild<QWidget*>("HelpBrowser");
       },
       0},
  };
  for (const auto& c : cases) {
    QWidget* control = c.open();
    QVERIFY2(control, c.what);
    QVERIFY2(control->window()->isVisible(), c.what);
    // The viewer on another page first, so each key is seen to move it.
    p.shell->ShowHelp(c.topic == 60 ? 70 : 60);
    QTest::keyClick(control, Qt::Key_F1);
    QVERIFY2(p.shell->Help(), c.what);
    QVERIFY2(p.shell->Help()->CurrentPage() == ui::PageOfTopic(c.topic).file,
             qPrintable(QString("%1: %2").arg(c.what, p.shell->Help()->CurrentPage())));
    // Each dialog closed before the next, as the user would.
    QWidget* top = control->window();
    if (top != p.window.get() && top != p.shell->Help()) {
      if (auto* d = qobject_cast<QDialog*>(top)) d->reject();
      own.reset();
      QTest::qWait(10);
    }
  }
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
