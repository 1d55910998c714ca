// The main window over the real core on a home of its own: its areas and
// names, the section switches, the monitor dialog's checks, a backup on the
// worker while the window answers, the catalog, restore and repair paths,
// the schedule and the system log.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/Operation.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"
#include "support/TempDir.h"
#include "ui/CommandBar.h"
#include "ui/MainWindow.h"
#include "ui/MonitorDialog.h"
#include "ui/RepairDialog.h"

namespace fs = std::filesystem;
using platform::Answer;

namespace {

using ui_test::Program;
using ui_test::ReadFile;
using ui_test::WriteFile;

// Where a restore put a file called name under folder, or empty.
fs::path FindUnder(const std::string& folder, const std::string& name) {
  // Searches the whole tree because a restore can recreate the file's source folders beneath the
  // target, so the file's depth is not fixed. The first match in iteration order is returned. A
  // folder that does not exist makes the iterator constructor throw rather than yield an empty
  // result.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename() == name) return e.path();
  // An empty path means no file of that name was found; callers test it with empty().
  return {};
}

// Copies the item texts in row order, so a test can join them and search the whole list as one
// string.
QStringList Lines(QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

}  // namespace

// Each slot constructs its own Program rather than sharing one, so a slot starts from the window's
// first-start state and not from what an earlier slot left behind.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowHasItsAreasAndNames();
  // The _data slot only declares columns and rows; Qt Test then runs sectionSwitchesShowTheirPage
  // once per row, fetching that row's values.
  void sectionSwitchesShowTheirPage_data();
  void sectionSwitchesShowTheirPage();
  void archiveArgumentOpensTheRestorePage();
  void monitorDialogChecksAndSaves();
  void deleteCopyAndPasteMonitors();
  void backupRunsOnTheWorkerAndReachesCatalogAndRestore();
  void encryptedRestoreAsksOnTheGuiThreadAndRestartsByItself();
  void stopEndsARunningBackup();
  void repairRunsFromTheMenu();
  void schedulerApplyStoresTheChoice();
  void clearLogStartsTheLogAgain();
  void networkServerDialogSetsTheServerLine();
};

void MainWindowTest::windowHasItsAreasAndNames() {
  Program p;
  // The window's fixed title and its starting size of 788 by 588 are both part of what is checked.
  QCOMPARE(p.window->windowTitle(), QString("Tallowick Backup! 5.1"));
  QCOMPARE(p.window->size(), QSize(788, 588));
  // Find looks the name up among the window's children, and QVERIFY2 prints the missing name when
  // a lookup comes back null.
  for (const char* name : {"Panel1",          "InfoText",         "Panel5",           "JvPanel1",     "Panel3",
                           "Label6",          "MenuPic",          "Image17",          "SectionInfo",  "JvPageList2",
                           "JvPanel5",        "progressbar1",     "activeled",        "Timer",        "DetailPageList",
                           "pgBackupDetails", "pgRestoreDetails", "pgCatalogDetails", "pgLogSummary", "pgAssistDetails",
                           "JObList",         "labelsnapshot",    "lableemail",       "Label33",      "LogList",
                           "Edit2",           "ViewLog",          "JvTabBar3",        "Edit13",       "meFiles",
                           "rgRestoreMode",   "JvStandardPage1",  "JvStandardPage2",  "edPath",       "snapshotfiles",
                           "Label9",          "Label7",           "Label11",          "Label4",       "Frequency",
                           "BackupDay",       "BackupHour",       "BackupMinute",     "JvXPButton11"})
    QVERIFY2(p.Find(name), name);
  // The page order is checked by index, not just by presence, so moving a page in the stack fails
  // here.
  auto* pages = p.Find<QStackedWidget>("JvPageList2");
  const QStringList order{"pgBackup", "pgRestore", "pgCatalog", "pgSystemLog", "pgAssist"};
  // The count is compared first, so the loop below never indexes past the last page.
  QCOMPARE(pages->count(), order.size());
  for (int i = 0; i < order.size(); ++i) QCOMPARE(pages->widget(i)->objectName(), order[i]);
  QStringList bars;
  // The header texts are compared as an ordered list, so the check depends on the order in which
  // findChildren yields the bars.
  for (auto* bar : p.window->findChildren<ui::CommandBar*>()) bars << bar->Header()->text();
  QCOMPARE(bars, (QStringList{"Details", "Backup", "Catalog", "Restore", "Scheduler"}));
  QCOMPARE(p.Find<QWidget>("progressbar1")->toolTip(), QString("Shows Progess"));

  // The main menu's entries with their keys.
  QMap<QString, QString> keys;
  // Each top-level menu action is expected to carry a submenu. An entry whose text repeats in a
  // later menu overwrites the earlier one in the map.
  for (QAction* menu : p.window->menuBar()->actions())
    for (QAction* item : menu->menu()->actions()) keys[item->text()] = item->shortcut().toString();
  QCOMPARE(keys.value("Copy Monitor"), QString("Ctrl+C"));
  QCOMPARE(keys.value("Paste Monitor"), QString("Ctrl+V"));
  QCOMPARE(keys.value("Delete Monitor"), QString("Ctrl+D"));
  // These entries are only checked for presence; an entry without a key maps to an empty string
  // and still passes.
  for (const char* item : {"Mimimize to Tray", "Settings...", "Repair a Damaged Archive",
                           "Current CD/DVD Information....", "Quick Format CD/DVD (RW)", "Full Format CD/DVD (RW)",
                           "Tip of the Day", "Help Contents", "About Tallowick Backup!"})
    QVERIFY2(keys.contains(item), item);

  // Hiding keeps the program; the Backup bar opens on every showing.
  p.window->Bar("BackupBar")->SetExpanded(false);
  // Hide, then show again: the bar was collapsed just before, so finding it expanded afterwards
  // shows the showing itself reopened it.
  p.window->hide();
  p.window->show();
  QVERIFY(p.window->Bar("BackupBar")->Expanded());
}

void MainWindowTest::sectionSwitchesShowTheirPage_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("details");
  QTest::addColumn<QString>("title");
  // Each row pairs a command's object name with the main page, the detail page and the title label
  // text it must bring up.
  QTest::newRow("Restore bar") << "JvXPBar4"
                               << "pgRestore"
                               << "pgRestoreDetails"
                               << "Restore";
  QTest::newRow("Catalog bar") << "CatalogBar"
                               << "pgCatalog"
                               << "pgCatalogDetails"
                               << "Backup Catalog";
  QTest::newRow("Backup Catalog") << "BackupCatalogItem"
                                  << "pgCatalog"
                                  << "pgCatalogDetails"
                                  << "Backup Catalog";
  QTest::newRow("View System Log") << "ViewSystemLogItem"
                                   << "pgSystemLog"
                                   << "pgLogSummary"
                                   << "System Log";
  QTest::newRow("What to Backup") << "WhatToBackupItem"
                                  << "pgAssist"
                                  << "pgAssistDetails"
                                  << "What to Back up";
  QTest::newRow("Folder Monitors") << "FolderMonitorsItem"
                                   << "pgBackup"
                                   << "pgBackupDetails"
                                   << "Folder Monitors";
  // The Backup bar and the "Folder Monitors" item lead to the same pair of pages and the same
  // title.
  QTest::newRow("Backup bar") << "BackupBar"
                              << "pgBackup"
                              << "pgBackupDetails"
                              << "Folder Monitors";
}

void MainWindowTest::sectionSwitchesShowTheirPage() {
  QFETCH(QString, command);
  QFETCH(QString, page);
  QFETCH(QString, details);
  QFETCH(QString, title);
  Program p;
  // Start elsewhere, so each switch has something to change.
  p.window->ShowSection(command == "pgBackup" ? ui::Section::Restore : ui::Section::Assist);
  // Bars are switched by clicking their header button. Any other command name is taken as a
  // clickable item and goes through p.Click.
  if (auto* bar = p.window->findChild<ui::CommandBar*>(command))
    bar->Header()->click();
  else
    p.Click(command.toLatin1().constData());
  // Both stacks must move together; a switch that changed only the main page would fail on the
  // details stack.
  QCOMPARE(p.Find<QStackedWidget>("JvPageList2")->currentWidget()->objectName(), page);
  QCOMPARE(p.Find<QStackedWidget>("DetailPageList")->currentWidget()->objectName(), details);
  QCOMPARE(p.Find<QLabel>("Label6")->text(), title);
}

void MainWindowTest::archiveArgumentOpensTheRestorePage() {
  // An argument ending in upper-case ".HKN" opens the Restore page, even though no archive exists
  // at that path.
  Program p({"/nowhere/BACKUP-FULL-000001.HKN"});
  QCOMPARE(p.window->CurrentSection(), ui::Section::Restore);
  QCOMPARE(p.Find<QLabel>("Label6")->text(), QString("Restore"));
  QVERIFY(p.window->Bar("JvXPBar4")->Expanded());
  // Only the page: the archive waits for "Load Archive".
  QCOMPARE(p.Find<QListWidget>("meFiles")->count(), 0);

  // The same kind of path with a lower-case ".hkn" leaves the window on the Backup section, so the
  // extension match is case-sensitive.
  Program lower({"/nowhere/backup.hkn"});
  QCOMPARE(lower.window->CurrentSection(), ui::Section::Backup);
}

void MainWindowTest::monitorDialogChecksAndSaves() {
  Program p;
  const std::string data = p.home.path() + "/data";
  WriteFile(data + "/a.txt", "a");
  WriteFile(data + "/sub/b.txt", "b");
  auto* list = p.Find<QTableWidget>("JObList");
  // The first start already adds a monitor of its own, so the new row is counted from this
  // starting row count.
  const int before = list->rowCount();

  p.Click("AddButton");
  // QPointer becomes null once the dialog object is deleted, which is what the later
  // QTRY_VERIFY(!dialog) waits for.
  QPointer<ui::MonitorDialog> dialog = p.window->findChild<ui::MonitorDialog*>();
  QVERIFY(dialog);
  // A standard folder replaces a typed description by its name.
  dialog->findChild<QLineEdit*>("Edit1")->setText("typed");
  // Row 7 of the standard-folder list is the one whose name, "My Documents", overwrites the typed
  // description.
  dialog->findChild<QListWidget*>("Folderlist")->setCurrentRow(7);
  QCOMPARE(dialog->findChild<QLineEdit*>("Edit1")->text(), QString("My Documents"));

  // An empty description is refused with a message, and the dialog must stay open and alive
  // afterwards.
  dialog->findChild<QLineEdit*>("Edit1")->clear();
  dialog->findChild<QAbstractButton*>("SaveButton")->click();
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw("Please enter a Job description"));
  QVERIFY(dialog && dialog->isVisible());

  // FolderType1 switches to a folder of the user's own choosing: the standard list turns off and
  // the browse button turns on.
  dialog->findChild<QAbstractButton*>("FolderType1")->click();
  QVERIFY(!dialog->findChild<QListWidget*>("Folderlist")->isEnabled());
  QVERIFY(dialog->findChild<QAbstractButton*>("FolderButton")->isEnabled());
  dialog->findChild<QLineEdit*>("Edit1")->setText("Data");
  // With a description but an empty folder name, the second refusal message is shown instead.
  dialog->findChild<QLineEdit*>("FoldernameEdit")->clear();
  dialog->findChild<QAbstractButton*>("SaveButton")->click();
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw("The Folder to backup has not been selected. Please select a folder"));

  // The folder browser fills the field.
  p.dialogs.folder = QString::fromStdString(data);
  // The scripted folder browser returns p.dialogs.folder, which the dialog copies into
  // FoldernameEdit.
  dialog->findChild<QAbstractButton*>("FolderButton")->click();
  QCOMPARE(dialog->findChild<QLineEdit*>("FoldernameEdit")->text(), QString::fromStdString(data));
  dialog->findChild<QAbstractButton*>("SaveButton")->click();
  // A successful save deletes the dialog, so the guarded pointer turns null.
  QTRY_VERIFY(!dialog);
  QVERIFY(p.Settle());
  QCOMPARE(list->rowCount(), before + 1);
  QCOMPARE(list->item(before, 0)->text(), QString("Data"));
  // Column 1 counts the files found: a.txt and sub/b.txt give 2, so files in subfolders are
  // counted too.
  QCOMPARE(list->item(before, 1)->text(), QString("2"));
  // The first start's own monitor is still there: the total is over both.
  int total = 0;
  // The total label sums column 1 over every row, including the first start's own monitor.
  for (int r = 0; r < list->rowCount(); ++r) total += list->item(r, 1)->text().toInt();
  QCOMPARE(p.Find<QLabel>("TotalFilesFound")->text(), QString::number(total));

  // The same folder again is refused, naming the monitor that has it.
  p.Click("AddButton");
  // The pointer is reassigned because the earlier dialog was deleted; each Add opens a new one.
  dialog = p.window->findChild<ui::MonitorDialog*>();
  dialog->findChild<QAbstractButton*>("FolderType1")->click();
  dialog->findChild<QLineEdit*>("Edit1")->setText("Again");
  dialog->findChild<QLineEdit*>("FoldernameEdit")->setText(QString::fromStdString(data));
  dialog->findChild<QAbstractButton*>("SaveButton")->click();
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw(
      "You are already backing up this folder under the \"Data\" Monitor. Please cancel or select another folder"));
  // reject() closes the dialog without saving, and it is deleted just as after a save.
  dialog->reject();
  QTRY_VERIFY(!dialog);

  // Edit loads the record of the selected row.
  list->selectRow(before);
  // EditButton opens the dialog filled from the selected row, here the row just added.
  p.Click("EditButton");
  dialog = p.window->findChild<ui::MonitorDialog*>();
  QCOMPARE(dialog->findChild<QLineEdit*>("Edit1")->text(), QString("Data"));
  // The saved record keeps the custom-folder choice, so the radio button comes back checked.
  QVERIFY(dialog->findChild<QAbstractButton*>("FolderType1")->isChecked());
  dialog->reject();
  QTRY_VERIFY(!dialog);
}

void MainWindowTest::deleteCopyAndPasteMonitors() {
  Program p;
  // Three monitors fill indexes 0, 1 and 2; RecountMonitors then rebuilds the list, and Settle
  // waits for that to finish.
  p.Monitor(0, "Zero", p.home.path() + "/zero");
  p.Monitor(1, "One", p.home.path() + "/one");
  p.Monitor(2, "Two", p.home.path() + "/two");
  p.window->RecountMonitors();
  QVERIFY(p.Settle());
  auto* list = p.Find<QTableWidget>("JObList");
  QCOMPARE(list->rowCount(), 3);

  // Cancel keeps it; OK moves the last monitor into the deleted one's place.
  list->selectRow(0);
  p.Click("DeleteButton");
  QVERIFY(p.dialogs.Saw("You are about to delete this Monitor. Are you sure that you want to do this?"));
  QVERIFY(p.Settle());
  QCOMPARE(list->rowCount(), 3);
  // The scripted Ok confirms the second delete; without a scripted answer the first delete was
  // cancelled.
  p.dialogs.answers = {Answer::Ok};
  list->selectRow(0);
  p.Click("DeleteButton");
  QVERIFY(p.Settle());
  QCOMPARE(list->rowCount(), 2);
  // Deleting index 0 of Zero, One, Two moves Two into slot 0, so the rows read Two, One and the
  // count drops from 3 to 2.
  QCOMPARE(list->item(0, 0)->text(), QString("Two"));
  QCOMPARE(list->item(1, 0)->text(), QString("One"));

  // Paste stays disabled until something has been copied.
  QVERIFY(!p.Find<QAbstractButton>("PasteButton")->isEnabled());
  list->selectRow(1);
  p.Click("CopyButton");
  p.Click("PasteButton");
  QVERIFY(p.Settle());
  QCOMPARE(list->rowCount(), 3);
  // The pasted copy is appended as the third row, with "Copy of " prefixed to the name.
  QCOMPARE(list->item(2, 0)->text(), QString("Copy of One"));
  // After the delete and the paste, indexes 0 to 2 are in use again, so the highest monitor index
  // is 2.
  QCOMPARE(settings::HighestMonitor(p.Ini()), 2);
}

void MainWindowTest::backupRunsOnTheWorkerAndReachesCatalogAndRestore() {
  Program p;
  const std::string data = p.home.path() + "/data", dest = p.home.path() + "/archives";
  // Forty files of 20,000 bytes each plus note.txt make the 41 files counted in the catalog and
  // archive checks below.
  for (int i = 0; i < 40; ++i)
    WriteFile(data + "/f" + std::to_string(i) + ".txt", std::string(20'000, char('a' + i % 26)));
  WriteFile(data + "/note.txt", "remember the milk");
  p.BackUpInto(dest);
  p.Monitor(0, "Data", data);

  // The command returns at once; the run is on the worker and the window
  // goes on answering (a timer fires, the clock ticks) while it runs.
  bool answered = false;
  // These checks run right after the click, before any Settle, so they see the state while the run
  // is still going.
  p.Click("FullBackupNowItem");
  QVERIFY(p.window->Work().Busy());
  QCOMPARE(p.window->Work().Name(), std::string(engine::Operation::Backup));
  QVERIFY(p.Find<QAbstractButton>("StopButton")->isEnabled());
  QVERIFY(!p.Find<QAbstractButton>("BackupNowItem")->isEnabled());
  // A zero-delay timer can only fire if the event loop runs; QTRY_VERIFY spins the loop while the
  // worker is still busy.
  QTimer::singleShot(0, [&] { answered = true; });
  QTRY_VERIFY(answered);
  QVERIFY(p.Settle());
  // No message box whose text starts with "WARNING" may appear during the run.
  QVERIFY2(!p.dialogs.SawStart("WARNING"), qPrintable(p.dialogs.All()));
  QVERIFY(p.Find<QLabel>("InfoText")->text().startsWith("Last Backup on: "));

  // The catalog holds the run; its item names the archive to restore.
  p.window->Bar("CatalogBar")->Header()->click();
  auto* items = p.Find<QListWidget>("LogList");
  QCOMPARE(items->count(), 1);
  // Restore from the catalog stays disabled until an item has been clicked.
  QVERIFY(!p.Find<QAbstractButton>("CatalogRestoreItem")->isEnabled());
  // The signal is emitted directly, standing in for a mouse click on the first catalog entry.
  emit items->itemClicked(items->item(0));
  // 41 is the forty generated files plus note.txt.
  QVERIFY(Lines(p.Find<QListWidget>("GeneralList")).join('\n').contains("Files Found : 41"));
  QCOMPARE(p.Find<QListWidget>("FilesArchivedList")->count(), 41);
  QCOMPARE(p.Find<QLabel>("CatalogFiles")->text(), QString("Files in archive : 41"));

  // Restore Archive lists it on the Restore page; one file is restored
  // into a folder of the user's choice.
  p.Click("CatalogRestoreItem");
  QCOMPARE(p.window->CurrentSection(), ui::Section::Restore);
  // The archive is read on the worker.
  QCOMPARE(p.window->Work().Name(), std::string("Opening an archive"));
  QVERIFY(p.Settle());
  auto* files = p.Find<QListWidget>("meFiles");
  QCOMPARE(files->count(), 41);
  QCOMPARE(p.Find<QLabel>("Label9")->text(), QString("41"));
  QVERIFY(p.Find<QWidget>("JvStandardPage1")->isVisible());
  // Deselect All brings the selected count to 0. Checking only note.txt then gives 1 file and 17
  // bytes, which is the length of "remember the milk".
  p.Click("DeselectAllButton");
  QCOMPARE(p.Find<QLabel>("Label11")->text(), QString("0"));
  for (int i = 0; i < files->count(); ++i)
    if (files->item(i)->text().contains("note.txt")) files->item(i)->setCheckState(Qt::Checked);
  QCOMPARE(p.Find<QLabel>("Label11")->text(), QString("1"));
  QCOMPARE(p.Find<QLabel>("Label4")->text(), QString("17 bytes"));

  const std::string target = p.home.path() + "/restored";
  fs::create_directories(target);
  p.Find<QLineEdit>("edPath")->setText(QString::fromStdString(target));
  p.Click("RestoreArchiveItem");
  QVERIFY(p.window->Work().Busy());
  QVERIFY(p.Settle());
  QCOMPARE(p.Find<QLabel>("InfoText")->text(), QString("Restore Complete."));
  const fs::path restored = FindUnder(target, "note.txt");
  QVERIFY(!restored.empty());
  QCOMPARE(ReadFile(restored), std::string("remember the milk"));
  // f1.txt is missing from the target, so only the checked file was restored.
  QVERIFY(FindUnder(target, "f1.txt").empty());

  // Close Archive empties the page and turns its commands off again.
  p.Click("CloseArchiveItem");
  // Closing the archive empties the list and turns Restore off again.
  QCOMPARE(files->count(), 0);
  QVERIFY(!p.Find<QAbstractButton>("RestoreArchiveItem")->isEnabled());
}

void MainWindowTest::encryptedRestoreAsksOnTheGuiThreadAndRestartsByItself() {
  Program p;
  const std::string data = p.home.path() + "/data", dest = p.home.path() + "/archives";
  WriteFile(data + "/secret.txt", "only for me");
  // This run's archive is the one later restored with the password answer "secret".
  p.BackUpInto(dest, true);
  p.Monitor(0, "Data", data);
  p.window->BackupNow(0);
  QVERIFY(p.Settle());
  const auto items = engine::CatalogItems(p.window->Core().Catalog());
  QCOMPARE(items.size(), std::size_t(1));
  // The archive path drops the catalog item's last four characters and appends ".HKN", so the
  // catalog item and the archive share a stem.
  const std::string archive = dest + "/" + items[0].substr(0, items[0].size() - 4) + ".HKN";
  QVERIFY(fs::exists(archive));

  // With another password saved, the listed archive needs the dialog.
  p.Ini().Write(settings::keys::Password, "other");
  p.dialogs.archive = QString::fromStdString(archive);
  p.window->ShowSection(ui::Section::Restore);
  p.Click("LoadArchiveItem");
  // The open-file dialog starts in the backup destination, with a trailing slash.
  QCOMPARE(p.dialogs.openFolders.back(), QString::fromStdString(dest + "/"));
  QVERIFY(p.Settle());
  QCOMPARE(p.Find<QListWidget>("meFiles")->count(), 1);
  const std::string target = p.home.path() + "/restored";
  fs::create_directories(target);
  p.Find<QLineEdit>("edPath")->setText(QString::fromStdString(target));
  bool workerWaited = false;
  // The hook runs while the password prompt is up and records whether the worker is still busy,
  // showing that the worker waits for the answer.
  p.dialogs.whilePasswordAsked = [&] { workerWaited = p.window->Work().Busy(); };
  // Answers are used in order: "wrong" draws the invalid-password message, then "secret" is
  // offered.
  p.dialogs.passwords = {std::string("wrong"), std::string("secret")};
  p.Click("RestoreArchiveItem");
  QVERIFY(p.Settle());
  QVERIFY(p.dialogs.Saw("The password you entered is invalid. Please re-enter."));
  QVERIFY(workerWaited);
  // Every dialog shown during the restore, password prompts included, must have been shown on the
  // GUI thread.
  for (const auto& s : p.dialogs.shown) QVERIFY2(s.onGuiThread, qPrintable(s.text));
  // The restore starts again by itself a few seconds after the dialog.
  QTRY_VERIFY_WITH_TIMEOUT(p.window->Work().Busy() || !FindUnder(target, "secret.txt").empty(), 10'000);
  QVERIFY(p.Settle());
  QCOMPARE(ReadFile(FindUnder(target, "secret.txt")), std::string("only for me"));
}

void MainWindowTest::stopEndsARunningBackup() {
  Program p;
  const std::string data = p.home.path() + "/data";
  // 400 files of 8,000 bytes, spread over folders d0 to d9, make the run long enough for Stop to
  // arrive while it is still going.
  for (int i = 0; i < 400; ++i)
    WriteFile(data + "/d" + std::to_string(i % 10) + "/f" + std::to_string(i), std::string(8'000, 'x'));
  p.BackUpInto(p.home.path() + "/archives");
  p.Monitor(0, "Data", data);
  p.window->BackupNow(0);
  // Stop is clicked straight after the start, without settling first.
  p.Click("StopButton");
  QVERIFY(p.Settle());
  QVERIFY2(p.dialogs.Saw(engine::TBackupRun::StoppedText), qPrintable(p.dialogs.All()));
  // A stopped run adds nothing to the catalog.
  QVERIFY(engine::CatalogItems(p.window->Core().Catalog()).empty());
  QVERIFY(p.Find<QAbstractButton>("BackupNowItem")->isEnabled());
  QVERIFY(!p.Find<QAbstractButton>("StopButton")->isEnabled());
}

void MainWindowTest::repairRunsFromTheMenu() {
  Program p;
  const std::string data = p.home.path() + "/data", dest = p.home.path() + "/archives";
  WriteFile(data + "/a.txt", "aaa");
  p.BackUpInto(dest);
  p.Monitor(0, "Data", data);
  p.window->BackupNow(0);
  QVERIFY(p.Settle());
  std::string archive;
  // If several archives exist, the last .HKN in iteration order is kept; a single run leaves just
  // one.
  for (const auto& e : fs::directory_iterator(dest))
    if (e.path().extension() == ".HKN") archive = e.path().string();
  QVERIFY(!archive.empty());

  QAction* repair = nullptr;
  for (QAction* menu : p.window->menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (item->text() == "Repair a Damaged Archive") repair = item;
  repair->trigger();
  QPointer<ui::RepairDialog> dialog = p.window->findChild<ui::RepairDialog*>();
  QVERIFY(dialog);
  // Repair stays disabled until a valid archive has been chosen.
  QVERIFY(!dialog->findChild<QAbstractButton*>("RepairButton")->isEnabled());
  // A path that is not an archive is refused with a message.
  p.dialogs.archive = QString::fromStdString(dest + "/notes.txt");
  dialog->findChild<QAbstractButton*>("FolderButton")->click();
  QVERIFY(p.dialogs.Saw("This is not a valid Tallowick Backup! Archive. Please select a valid archive."));
  p.dialogs.archive = QString::fromStdString(archive);
  dialog->findChild<QAbstractButton*>("FolderButton")->click();
  dialog->findChild<QAbstractButton*>("RepairButton")->click();
  // The repair runs on the worker, and Close is disabled until it ends.
  QVERIFY(p.window->Work().Busy());
  QVERIFY(!dialog->findChild<QAbstractButton*>("CloseButton")->isEnabled());
  QVERIFY(p.Settle());
  // Either result is accepted, since a freshly written archive may simply report no errors.
  QVERIFY2(p.dialogs.Saw(restore::TRepairForm::NoErrors) || p.dialogs.Saw(restore::TRepairForm::Repaired),
           qPrintable(p.dialogs.All()));
  dialog->findChild<QAbstractButton*>("CloseButton")->click();
  QTRY_VERIFY(!dialog);
}

void MainWindowTest::schedulerApplyStoresTheChoice() {
  Program p;
  auto* frequency = p.Find<QComboBox>("Frequency");
  // Index 2, weekly, shows both the day and the time controls. Index 0, hourly, hides both. Index
  // 3 is stored as Manual, as the check below shows.
  frequency->setCurrentIndex(2);  // weekly: the day and the time
  QVERIFY(!p.Find<QWidget>("BackupDay")->isHidden());
  QVERIFY(!p.Find<QWidget>("BackupHour")->isHidden());
  frequency->setCurrentIndex(0);  // hourly: neither
  QVERIFY(p.Find<QWidget>("BackupDay")->isHidden());
  QVERIFY(p.Find<QWidget>("BackupHour")->isHidden());
  frequency->setCurrentIndex(3);
  // JvXPButton11 applies the scheduler choice, writes it to the settings and updates the
  // next-backup line.
  p.Click("JvXPButton11");
  QVERIFY(p.dialogs.Saw("Scheduler Program Updated."));
  QCOMPARE(p.Ini().Read(settings::keys::Frequency), settings::Frequency::Manual);
  QCOMPARE(p.Find<QLabel>("NextBackup")->text(),
           QString(" Manual Backup Enabled. Click \"Backup Now\" to perform backup."));
}

void MainWindowTest::clearLogStartsTheLogAgain() {
  Program p;
  p.Click("ViewSystemLogItem");
  auto* log = p.Find<QListWidget>("ViewLog");
  QVERIFY(Lines(log).join('\n').contains("Tallowick Backup! Started at : "));
  p.Click("ClearLogButton");  // Cancel
  // The cancelled clear leaves more than the two lines that a fresh log holds.
  QVERIFY(log->count() > 2);
  p.dialogs.answers = {Answer::Ok};
  p.Click("ClearLogButton");
  QVERIFY(p.dialogs.Saw("You are about to Clear the Log. Are you sure that you want to do this?"));
  // A cleared log restarts with exactly two lines, the first being the re-initialised header.
  QCOMPARE(log->count(), 2);
  QVERIFY(log->item(0)->text().startsWith("Tallowick Backup! Log Re-Initialised at : "));
}

void MainWindowTest::networkServerDialogSetsTheServerLine() {
  Program p;
  auto* line = p.Find<QLabel>("Label33");
  QCOMPARE(line->text(), QString("This Computer is not a Backup Server"));
  // Clicking the server line opens the network dialog.
  QTest::mouseClick(line, Qt::LeftButton);
  QPointer<QDialog> dialog = p.window->findChild<QDialog*>("NetworkForm");
  QVERIFY(dialog);
  auto* box = dialog->findChild<QAbstractButton*>("IsNetworkServer");
  // The path field stays disabled until the server box is checked.
  QVERIFY(!dialog->findChild<QWidget*>("BackupPath")->isEnabled());
  box->click();
  QVERIFY(dialog->findChild<QWidget*>("BackupPath")->isEnabled());
  dialog->findChild<QLineEdit*>("BackupPath")->setText(QString::fromStdString(p.home.path()));
  // JvXPButton1 saves the network settings, shows the confirmation and rewrites the server line in
  // red.
  dialog->findChild<QAbstractButton*>("JvXPButton1")->click();
  QVERIFY(p.dialogs.Saw("Network Server Backup Enabled"));
  QCOMPARE(line->text(), QString("This Computer is a Backup Server"));
  QVERIFY(line->styleSheet().contains("#c0392b"));
  QVERIFY(p.Ini().Read(settings::keys::networkserver::Enabled));
  // After the dialog the other lines are set again, "Disabled" now in red.
  QTRY_VERIFY(p.Find<QLabel>("labelsnapshot")->styleSheet().contains("#c0392b"));
}

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
