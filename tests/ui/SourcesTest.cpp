// The backup sources in the window over the real core on a home of its own:
// the assistant's lists and "Apply", the application folder, e-mail and
// snapshot dialogs, the snapshot hand-over of the restore page; and the
// window's own behaviour around its worker: the scheduler's alarm, a
// refused Delete, a termination signal.

#include <signal.h>

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "engine/Catalog.h"
#include "platform/InstanceLock.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"
#include "sources/SystemSnapshot.h"
#include "support/TempDir.h"
#include "ui/AppFolderDialog.h"
#include "ui/MainWindow.h"
#include "ui/SignalShutdown.h"

namespace fs = std::filesystem;

namespace {

using ui_test::ReadFile;
using ui_test::WriteFile;

// Adds helpers to the shared test program: the window, home folder, scripted dialogs, Find, Click,
// Settle and Ini all come from ui_test::Program.
struct Program : ui_test::Program {
  // A status line's caption, which opens its dialog.
  void ClickCaption(const QString& caption) const {
    for (auto* b : window->findChildren<QPushButton*>())
      if (b->text() == caption) {
        b->click();
        return;
      }
    QFAIL(qPrintable(caption));
  }
  // The monitor rows' descriptions.
  QStringList Rows() const {
    QStringList rows;
    auto* list = Find<QTableWidget>("JObList");
    for (int r = 0; r < list->rowCount(); ++r) rows << list->item(r, 0)->text();
    return rows;
  }
  // The monitor whose description is given, or nullopt.
  std::optional<settings::MonitorRecord> MonitorNamed(const std::string& description) {
    // Scans every monitor number from 0 up to and including HighestMonitor, reading each with
    // EditDefaults. It returns the first one whose description matches exactly.
    for (int n = 0; n <= settings::HighestMonitor(Ini()); ++n) {
      auto m = settings::ReadMonitor(Ini(), n, settings::EditDefaults);
      if (m.description == description) return m;
    }
    return std::nullopt;
  }
};

// Holds the worker with work of the test's own until released.
struct BlockingWork {
  explicit BlockingWork(ui::MainWindow& window) : window_(window) {
    window_.Work().Start("A test", [this](std::stop_token) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  // Sets release, then waits up to 10 seconds for the worker to go idle. A timeout only warns, so
  // a stuck worker is reported without failing here.
  ~BlockingWork() {
    release = true;
    if (!QTest::qWaitFor([&] { return !window_.Work().Busy(); }, 10'000)) qWarning("the worker did not end");
  }
  ui::MainWindow& window_;
  // Atomic because the worker thread polls it while the GUI thread sets it.
  std::atomic<bool> release{false};
};

}  // namespace

class SourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void assistantApplyAddsEachFolderOnceAndKeepsTheTicks();
  void applicationFolderDialogsAddTheChosenFolder();
  void emailDialogAddsTheMailFoldersAndSetsTheLine();
  void snapshotSetupFromTheStatusLine();
  void snapshotNowAndItsRestoreIntoAChosenFolder();
  void schedulerAlarmStartsABackup();
  void busyWorkerRefusesWithAReason();
  void terminationSignalShutsDownAndReleasesTheLock();
};

void SourcesTest::assistantApplyAddsEachFolderOnceAndKeepsTheTicks() {
  Program p;
  // The Desktop folder is created so that the assistant can add "My Desktop" as a row.
  fs::create_directories(p.home.path() + "/Desktop");
  p.Click("WhatToBackupItem");
  QCOMPARE(p.window->CurrentSection(), ui::Section::Assist);
  auto* myData = p.Find<QListWidget>("MyData");
  // The test expects 18 personal entries, 12 system entries, and "Application Data" as the third
  // tab.
  QCOMPARE(myData->count(), 18);
  QCOMPARE(p.Find<QListWidget>("MySystemData")->count(), 12);
  QCOMPARE(p.Find<QTabWidget>("JvTabBar2")->tabText(2), QString("Application Data"));

  // A click shows the entry's label and hint.
  myData->setCurrentRow(3);
  QCOMPARE(p.Find<QLabel>("myDataLabel")->text(), QString("     My Internet Favorites"));
  QCOMPARE(p.Find<QLabel>("MyDataHint")->text(), QString("Backup My Internet Favourites (Bookmarks)."));
  // "My Printers" has no folder on a Linux desktop: shown as unavailable.
  QVERIFY(myData->item(5)->toolTip().startsWith("Not on this computer"));
  QCOMPARE(myData->item(17)->toolTip(), QString::fromStdString(p.home.path() + "/Documents"));

  // Ticks three entries, one of which (index 5) has no folder. Apply then names that entry in a
  // message and adds rows only for the others.
  for (int i : {2, 5, 17}) myData->item(i)->setCheckState(Qt::Checked);
  p.Click("JvXPButton15");
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.All().contains("My Printers"));
  QVERIFY(p.Rows().contains("My Desktop"));
  QVERIFY(p.Rows().contains("My Documents"));
  const auto rows = p.Rows().size();
  // The ticks are saved to assist.dat, one line per personal entry, so 18 line breaks are
  // expected.
  const std::string ticks = ReadFile(p.home.WorkingFolder() + "assist.dat");
  QCOMPARE(std::count(ticks.begin(), ticks.end(), '\n'), 18);

  // Apply again adds nothing; the ticks come back at the next start.
  p.Click("JvXPButton15");
  QVERIFY(p.Settle());
  QCOMPARE(p.Rows().size(), rows);
  // Refresh reloads the ticks from the file, and the short wait lets queued work run.
  p.window->Refresh(platform::View::Assistant);
  QTest::qWait(20);
  QCOMPARE(myData->item(2)->checkState(), Qt::Checked);
  QCOMPARE(myData->item(3)->checkState(), Qt::Unchecked);
}

void SourcesTest::applicationFolderDialogsAddTheChosenFolder() {
  Program p;
  // Automatic: the tree where applications keep their settings.
  const std::string settingsFolder = p.home.path() + "/.config/quillpad";
  WriteFile(settingsFolder + "/sub/prefs.ini", "x");
  p.window->ShowSection(ui::Section::Assist);
  // The automatic dialog opens at ~/.config. Choosing the quillpad folder and unticking
  // JvXPCheckbox1 saves the monitor with includeSubdirectories 0.
  p.Click("AutoFoldersButton");
  // QPointer becomes null when the dialog is deleted, so QTRY_VERIFY(!dialog) waits for the close
  // to complete.
  QPointer<ui::AppFolderDialog> dialog = p.window->findChild<ui::AppFolderDialog*>("AppFolderForm");
  QVERIFY(dialog);
  QCOMPARE(dialog->windowTitle(), QString("Select Application Data folders to Backup"));
  QCOMPARE(dialog->Folder(), QString::fromStdString(p.home.path() + "/.config"));
  dialog->ChooseFolder(QString::fromStdString(settingsFolder));
  dialog->findChild<QAbstractButton*>("JvXPCheckbox1")->setChecked(false);
  dialog->findChild<QAbstractButton*>("JvXPButton14")->click();
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw("quillpad Application folder ADDED FOR BACKUP"));
  auto m = p.MonitorNamed("quillpad Application folder");
  QVERIFY(m);
  QCOMPARE(m->includeSubdirectories, 0);
  QVERIFY(p.Rows().contains("quillpad Application folder"));
  // Adding the same folder again is refused with a message and no second monitor.
  dialog->findChild<QAbstractButton*>("JvXPButton14")->click();
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw("The Selected Folder has already been included for backup."));
  dialog->findChild<QAbstractButton*>("JvXPButton3")->click();
  QTRY_VERIFY(!dialog);

  // Manual: an installed application and the folder it keeps data in.
  WriteFile(p.home.path() + "/.local/share/applications/org.example.Inkwell.desktop",
            "[Desktop Entry]\nType=Application\nName=Inkwell Notes\nExec=inkwell %U\n");
  // The manual dialog lists applications from desktop entries by their Name. For Inkwell Notes,
  // the test expects the folder under ~/.local/share named after its Exec command.
  fs::create_directories(p.home.path() + "/.local/share/inkwell/notebooks");
  p.Click("ManualFoldersButton");
  dialog = p.window->findChild<ui::AppFolderDialog*>("SelectFolderForm");
  QVERIFY(dialog);
  auto* apps = dialog->findChild<QListWidget*>("Applist");
  const auto found = apps->findItems("Inkwell Notes", Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  apps->setCurrentItem(found[0]);
  QCOMPARE(dialog->Folder(), QString::fromStdString(p.home.path() + "/.local/share/inkwell"));
  dialog->findChild<QAbstractButton*>("JvXPButton14")->click();
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw("Inkwell Notes - inkwell folder ADDED FOR BACKUP"));
  // Here the subfolder box was left as it was, so the monitor includes subdirectories.
  QCOMPARE(p.MonitorNamed("Inkwell Notes - inkwell folder")->includeSubdirectories, 1);
  dialog->reject();
  QTRY_VERIFY(!dialog);
}

void SourcesTest::emailDialogAddsTheMailFoldersAndSetsTheLine() {
  Program p;
  // A Maildir with cur, new and tmp folders and one message lets the home-folder client be found.
  for (const char* f : {"cur", "new", "tmp"}) fs::create_directories(p.home.path() + "/Maildir/" + f);
  WriteFile(p.home.path() + "/Maildir/cur/1.eml", "Subject: hi\n");
  auto* line = p.Find<QLabel>("lableemail");
  QCOMPARE(line->text(), QString("Disabled"));
  p.ClickCaption("Email Backup :");
  QPointer<QDialog> dialog = p.window->findChild<QDialog*>("Emailform");
  QVERIFY(dialog);
  auto* next = dialog->findChild<QAbstractButton*>("JvXPButton1");
  auto* back = dialog->findChild<QAbstractButton*>("JvXPButton2");
  QVERIFY(!back->isEnabled());
  // Next leaves the first page and stays disabled until a client is ticked.
  next->click();
  QVERIFY(!next->isEnabled());
  QVERIFY(back->isEnabled());
  dialog->findChild<QAbstractButton*>("JvXPButton4")->click();  // Locate
  auto* clients = dialog->findChild<QListWidget*>("ClientList");
  const auto home = clients->findItems("Mail folders in my home (Maildir, mbox)", Qt::MatchExactly);
  QCOMPARE(home.size(), 1);
  home[0]->setCheckState(Qt::Checked);
  QVERIFY(next->isEnabled());
  next->click();
  QCOMPARE(next->text(), QString("Done"));
  QCOMPARE(dialog->findChild<QLabel*>("FinalText")->text(),
           QString("Mail from  my home mail folders, will be backed up."));
  // Back and forth keeps the choice.
  back->click();
  QCOMPARE(next->text(), QString("Next >"));
  // The first click returns to the final page, and the second, now "Done", closes the dialog and
  // adds the monitor.
  next->click();
  next->click();
  QVERIFY(p.Settle());
  QTRY_VERIFY(!dialog);
  QVERIFY(p.Rows().contains("Maildir Email Backup"));
  QCOMPARE(p.MonitorNamed("Maildir Email Backup")->backupPath, p.home.path() + "/Maildir");
  // BackupEmail is set, and the status line reads "Enabled".
  QVERIFY(p.Ini().Read(settings::keys::BackupEmail));
  QCOMPARE(line->text(), QString("Enabled"));
}

void SourcesTest::snapshotSetupFromTheStatusLine() {
  // Snapshots need tar, so both snapshot tests skip without it.
  if (!sources::SnapshotsAvailable()) QSKIP("tar is not installed");
  Program p;
  p.ClickCaption("System Snapshot Backup :");
  QPointer<QDialog> dialog = p.window->findChild<QDialog*>("RegistryForm");
  QVERIFY(dialog);
  auto* box = dialog->findChild<QAbstractButton*>("BackupReg");
  auto* keep = dialog->findChild<QAbstractButton*>("KeepChoice");
  auto* days = dialog->findChild<QSpinBox*>("Days");
  QVERIFY(!box->isChecked());
  QVERIFY(!keep->isEnabled());
  // Ticking BackupReg enables KeepChoice, and ticking KeepChoice enables Days.
  box->click();
  QVERIFY(keep->isEnabled());
  QVERIFY(!days->isEnabled());
  keep->click();
  QVERIFY(days->isEnabled());
  days->setValue(5);
  dialog->findChild<QAbstractButton*>("DoneButton")->click();
  QTRY_VERIFY(!dialog);
  QVERIFY(p.dialogs.Saw("System State Backup Enabled"));
  QVERIFY(p.Ini().Read(settings::keys::systemstate::BackupSystemState));
  QCOMPARE(p.Ini().Read(settings::keys::systemstate::Keepfiles), 1);
  QCOMPARE(p.Ini().Read(settings::keys::systemstate::Days), 5);
  // After the dialog "Enabled" is black.
  QCOMPARE(p.Find<QLabel>("labelsnapshot")->text(), QString("Enabled"));
  QVERIFY(!p.Find<QLabel>("labelsnapshot")->styleSheet().contains("#c0392b"));

  // Cancel writes nothing.
  p.window->ShowSection(ui::Section::Assist);
  p.Click("SnapshotSetupButton");
  dialog = p.window->findChild<QDialog*>("RegistryForm");
  dialog->findChild<QAbstractButton*>("BackupReg")->click();
  dialog->findChild<QAbstractButton*>("CancelButton")->click();
  QTRY_VERIFY(!dialog);
  // Cancel left the earlier saved setting on, although the box was toggled.
  QVERIFY(p.Ini().Read(settings::keys::systemstate::BackupSystemState));
}

void SourcesTest::snapshotNowAndItsRestoreIntoAChosenFolder() {
  if (!sources::SnapshotsAvailable()) QSKIP("tar is not installed");
  Program p;
  const std::string folder = p.home.WorkingFolder() + sources::SnapshotFolderName;
  p.Click("SnapshotNowItem");
  // The snapshot runs as a worker job named "A system snapshot", and its file is listed in the
  // snapshot list.
  QCOMPARE(p.window->Work().Name(), std::string("A system snapshot"));
  QVERIFY(p.Settle());
  const std::string list = ReadFile(folder + sources::SnapshotListName);
  QVERIFY2(list.find("SystemStateBackup-") != std::string::npos, qPrintable(p.dialogs.All()));

  // A kept snapshot of our own, handed to the unpacker into a chosen folder.
  const std::string made = p.home.path() + "/made";
  WriteFile(made + "/etc/hostname", "inkwell\n");
  WriteFile(made + "/snapshot/MANIFEST.txt", "etc: the configuration folder\n");
  const std::string file = folder + "SystemStateBackup-1-2-2026-3-4-5.bkf";
  // Builds a tar.gz archive named like a kept snapshot inside the snapshot folder, by running tar
  // through the shell with single-quoted paths.
  QCOMPARE(std::system(("tar -czf '" + file + "' -C '" + made + "' etc snapshot").c_str()), 0);
  const std::string target = p.home.path() + "/unpacked";
  // This is the folder the scripted folder chooser returns for the unpack target.
  p.dialogs.folder = QString::fromStdString(target);
  p.window->ShowSection(ui::Section::Restore);
  auto* tabs = p.window->findChild<QTabWidget*>("JvTabBar3");
  tabs->setCurrentIndex(1);
  QCOMPARE(tabs->currentIndex(), 1);
  auto* files = p.Find<QListWidget>("snapshotfiles");
  const auto ours = files->findItems("SystemStateBackup-1-2-2026-3-4-5.bkf", Qt::MatchContains);
  QCOMPARE(ours.size(), 1);
  files->setCurrentItem(ours[0]);
  p.dialogs.answers = {platform::Answer::Yes};  // the warning before the hand-over
  p.Click("RestoreSnapshotButton");
  QVERIFY(p.Settle());
  QVERIFY2(fs::exists(target + "/etc/hostname"), qPrintable(p.dialogs.All()));
  QCOMPARE(ReadFile(target + "/etc/hostname"), std::string("inkwell\n"));
  QVERIFY2(p.dialogs.All().contains("The snapshot was unpacked into " + QString::fromStdString(target)),
           qPrintable(p.dialogs.All()));
  // Every message was shown on the GUI thread, although the unpacking ran on the worker.
  for (const auto& s : p.dialogs.shown) QVERIFY2(s.onGuiThread, qPrintable(s.text));
}

// Sets a daily 10:00 backup of one folder into a local archive folder, with encryption off.
void SourcesTest::schedulerAlarmStartsABackup() {
  Program p;
  const std::string data = p.home.path() + "/data", dest = p.home.path() + "/archives";
  WriteFile(data + "/a.txt", "a");
  fs::create_directories(dest);
  p.Ini().Write(settings::keys::BackupPath, dest + "/");
  p.Ini().Write(settings::keys::Backupto, settings::Destination::Folder);
  p.Ini().Write(settings::keys::UseEncryption, false);
  settings::MonitorRecord r;
  r.description = "Data";
  r.jobType = 1;
  r.backupPath = data;
  r.includeSubdirectories = 1;
  settings::WriteMonitor(p.Ini(), 0, r, true);
  p.Ini().Write(settings::keys::Frequency, settings::Frequency::Daily);
  p.Ini().Write(settings::keys::BackupHour, 10);
  p.Ini().Write(settings::keys::BackupMinute, 0);

  // A second before the alarm, then the alarm's second: the clock timer's
  // next tick starts the backup.
  auto now = std::make_shared<std::atomic<double>>(platform::EncodeDateTime({2026, 3, 2, 9, 59, 59}).value);
  p.window->SetSchedulerClock([now] { return platform::TDateTime{*now}; });
  QTest::qWait(1000);
  // A full second at 9:59:59 starts nothing.
  QVERIFY(engine::CatalogItems(p.window->Core().Catalog()).empty());
  *now = platform::EncodeDateTime({2026, 3, 2, 10, 0, 0}).value;
  // Passes once the backup job is running or has already filled the catalog, within 5 seconds.
  QTRY_VERIFY_WITH_TIMEOUT(
      p.window->Work().Name() == "A backup" || !engine::CatalogItems(p.window->Core().Catalog()).empty(), 5000);
  QVERIFY(p.Settle());
  QCOMPARE(engine::CatalogItems(p.window->Core().Catalog()).size(), std::size_t(1));
}

void SourcesTest::busyWorkerRefusesWithAReason() {
  Program p;
  fs::create_directories(p.home.path() + "/one");
  settings::MonitorRecord r;
  r.description = "One";
  r.jobType = 1;
  r.backupPath = p.home.path() + "/one";
  settings::WriteMonitor(p.Ini(), 0, r, true);
  // Recounting and settling make the monitor's row exist before it is selected.
  p.window->RecountMonitors();
  QVERIFY(p.Settle());
  p.Find<QTableWidget>("JObList")->selectRow(0);
  {
    BlockingWork busy(*p.window);
    // While "A test" holds the worker, Delete and Paste are refused with messages naming that job.
    p.window->DeleteMonitor();
    QVERIFY(p.dialogs.Saw("A test is running. Monitors can be deleted when it has finished."));
    p.window->CopyMonitor();
    p.window->PasteMonitor();
    QVERIFY(p.dialogs.Saw("A test is already running. Please wait until it has finished."));
  }
  QVERIFY(p.Settle());
  // Once the worker is released, the monitor is still there, unchanged.
  QCOMPARE(p.Rows(), QStringList{"One"});
}

void SourcesTest::terminationSignalShutsDownAndReleasesTheLock() {
  Program p;
  const std::string working = p.home.WorkingFolder();
  // A second lock on the same working folder cannot own it while the program holds it.
  QVERIFY(!platform::InstanceLock(working).Owns());
  bool quit = false;
  // On a signal, the handler closes the window, and the quit callback runs only after that.
  ui::SignalShutdown onSignals([&] { ui::CloseThenQuit(*p.window, [&] { quit = true; }); });
  // With work running the program waits for it to stop, then ends.
  auto busy = std::make_unique<BlockingWork>(*p.window);
  ::raise(SIGTERM);
  // The wait lets the signal reach the event loop. The program then asks the work to stop but does
  // not quit while the work is still running.
  QTest::qWait(100);
  QVERIFY(!quit);
  QVERIFY(p.window->Work().StopRequested());
  busy.reset();
  QTRY_VERIFY(quit);
  QVERIFY(!p.window->isVisible());
  // After the program ends, the lock can be taken again.
  QVERIFY(platform::InstanceLock(working).Owns());
}

QTEST_MAIN(SourcesTest)
#include "SourcesTest.moc"
