// Walks the desktop program through its pages and dialogs on the home it is
// given (HOME), with monitors and a few catalogued backups made on the way,
// and saves a picture of each into the folder named by its argument.
// scripts/screenshots.sh runs it under Xvfb.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "ScriptedDialogs.h"
#include "engine/Catalog.h"
#include "restore/PointInTime.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"
#include "ui/AppFolderDialog.h"
#include "ui/BackupSources.h"
#include "ui/CommandBar.h"
#include "ui/DesktopShell.h"
#include "ui/HelpViewer.h"
#include "ui/MainWindow.h"
#include "ui/MomentDialog.h"
#include "ui/MonitorDialog.h"
#include "ui/NetworkDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/RepairDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/TipsDialog.h"
#include "ui/TrayIcon.h"

namespace fs = std::filesystem;

namespace {

// Makes the parent folders, then writes size copies of fill; the stream is a temporary, so the
// file is flushed and closed before the function returns.
void WriteFile(const fs::path& path, std::size_t size, char fill) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// Waits three times for the worker to be idle, up to 120 seconds each, with a 50 ms pause after
// each wait so work queued just as earlier work ended is still waited for. It returns false only
// when a wait times out, and true once all three succeed, without checking again after the last
// pause.
bool Idle(ui::MainWindow& window) {
  for (int i = 0; i < 3; ++i) {
    if (!QTest::qWaitFor([&] { return !window.Work().Busy(); }, 120'000)) return false;
    QTest::qWait(50);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // QApplication is made first because it takes its own options out of argc and argv, so a Qt
  // option such as a platform choice can be passed alongside the one folder argument.
  if (argc != 2) {
    std::cerr << "usage: ui_screenshots FOLDER\n";
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::string home = qEnvironmentVariable("HOME").toStdString();
  int saved = 0;
  // The 150 ms wait lets pending paints finish. The widget's own rendering is then saved as
  // name.png in the output folder, and saved counts the pictures for the summary line.
  auto save = [&](QWidget* widget, const char* name) {
    QTest::qWait(150);
    widget->grab().save(out + "/" + name + ".png");
    ++saved;
  };

  // Folders to watch, with a little in each.
  const std::string data = home + "/Data";
  // Folder f gets 6 + 5 * f files: 6, 11, 16 and 21. File i is 3000 + 700 * i bytes of the letter
  // 'a' + i, so item3 in any folder is 5100 bytes of 'd'.
  const char* folders[] = {"Projects", "Photos", "Letters", "Accounts"};
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 6 + 5 * f; ++i)
      WriteFile(data + "/" + folders[f] + "/item" + std::to_string(i) + ".dat", 3000 + 700 * i, char('a' + i));

  // No answers or passwords are queued, so any question is answered Cancel and any password prompt
  // gets no password.
  ui_test::ScriptedDialogs dialogs;
  ui::MainWindow window({}, dialogs);
  window.Start();
  auto& ini = window.Core().Settings();
  const std::string archives = home + "/Backups";
  fs::create_directories(archives);
  ini.Write(settings::keys::BackupPath, archives + "/");
  ini.Write(settings::keys::Method, settings::Method::FullPathWithoutDrive);
  // Archives are not encrypted, so the runs below ask for no password.
  ini.Write(settings::keys::UseEncryption, false);
  for (int f = 0; f < 4; ++f) {
    settings::MonitorRecord r;
    r.description = std::string(folders[f]);
    r.jobType = 1;
    r.backupPath = data + "/" + folders[f];
    r.includeSubdirectories = 1;
    settings::WriteMonitor(ini, f, r, true);
  }
  // As in the fixture, Jobs holds the highest monitor index, which is 3 for the four records
  // written at 0 to 3.
  ini.Write(settings::keys::Jobs, 3);
  window.show();
  window.RecountMonitors();
  // The settings are written before the first wait, so the recount and whatever it queued finish
  // before any run starts.
  if (!Idle(window)) return 1;

  // Two full runs and a changed-files run for the catalog. Changes are
  // judged to two seconds, so files made just before the first run would
  // all count as changed again; the pictures show a changed-files run that
  // holds only what changed.
  QTest::qWait(2100);
  // Monitor 0 makes an all-files run and monitor 1 a changed-files run. The letter written in
  // between gives the changed-files run something to hold.
  window.BackupNow(0);
  Idle(window);
  WriteFile(data + "/Letters/new-letter.txt", 1200, 'n');
  window.BackupNow(1);
  Idle(window);
  // Runs are named to the second: the moment of the changed-files run
  // must not take in the full run after it.
  QTest::qWait(1100);
  window.BackupNow(0);
  Idle(window);
  // Recounting after the runs lets the main window's figures take in the three new archives.
  window.RecountMonitors();
  Idle(window);

  window.ShowSection(ui::Section::Backup);
  window.findChild<QTableWidget*>("JObList")->selectRow(1);
  save(&window, "main-window");

  window.OpenCatalog(true);
  auto* items = window.findChild<QListWidget*>("LogList");
  // With an empty catalog nothing is selected. setCurrentRow does not emit itemClicked, so the
  // signal is emitted by hand to make the page show the entry as if it had been clicked.
  if (items->count() > 0) {
    items->setCurrentRow(0);
    emit items->itemClicked(items->item(0));
  }
  save(&window, "catalog");

  window.ViewSystemLog();
  save(&window, "system-log");

  window.RestoreFromCatalog();
  // The restore page is pictured with a destination path filled in.
  window.findChild<QLineEdit*>("edPath")->setText(QString::fromStdString(home + "/Restored"));
  save(&window, "restore");

  // The assistant's three tabs, with an entry chosen and a few ticked.
  fs::create_directories(home + "/Desktop");
  fs::create_directories(home + "/.config/quillpad/themes");
  fs::create_directories(home + "/.local/share/inkwell/notebooks");
  fs::create_directories(home + "/.local/share/applications");
  std::ofstream(home + "/.local/share/applications/org.example.Inkwell.desktop")
      << "[Desktop Entry]\nType=Application\nName=Inkwell Notes\nExec=inkwell %U\nIcon=accessories-text-editor\n";
  // The folders and the application entry above are made before the Assist page is shown, so its
  // lists have entries to tick and choose.
  window.ShowSection(ui::Section::Assist);
  auto* tabs = window.findChild<QTabWidget*>("JvTabBar2");
  auto* myData = window.findChild<QListWidget*>("MyData");
  for (int i : {2, 12, 17}) myData->item(i)->setCheckState(Qt::Checked);
  myData->setCurrentRow(12);
  save(&window, "assistant");
  tabs->setCurrentIndex(1);
  window.findChild<QListWidget*>("MySystemData")->setCurrentRow(9);
  save(&window, "assistant-system-folders");
  tabs->setCurrentIndex(2);
  save(&window, "assistant-application-data");
  tabs->setCurrentIndex(0);

  // The restore page's snapshot tab, with a kept snapshot listed.
  WriteFile(window.Core().WorkingFolder() + "System State backups/SystemStateBackup-2-3-2026-10-0-4.bkf", 100, 's');
  window.ShowSection(ui::Section::Restore);
  window.findChild<QTabWidget*>("JvTabBar3")->setCurrentIndex(1);
  save(&window, "restore-snapshot");
  // Tab 0 is chosen again so later visits to the Restore page start on it.
  window.findChild<QTabWidget*>("JvTabBar3")->setCurrentIndex(0);

  // The dialogs, each over the window as the user meets it.
  window.ShowSection(ui::Section::Backup);
  window.EditMonitor();
  // Each dialog is looked up after it is opened. If none is found, its picture is skipped, and
  // reject closes it without keeping anything.
  if (auto* dialog = window.findChild<ui::MonitorDialog*>()) {
    save(dialog, "monitor-dialog");
    dialog->reject();
  }
  window.OpenRepair();
  if (auto* dialog = window.findChild<ui::RepairDialog*>()) {
    const auto runs = engine::CatalogItems(window.Core().Catalog());
    if (!runs.empty())
      dialog->Choose(QString::fromStdString(archives + "/" + runs.back().substr(0, runs.back().size() - 4) + ".HKN"));
    save(dialog, "repair-dialog");
    dialog->reject();
  }
  // Restore a Moment, with the chain of the changed-files run found.
  window.OpenMomentRestore();
  if (auto* dialog = window.findChild<ui::MomentDialog*>()) {
    const auto runs = restore::RunsFromCatalog(window.Core().Catalog());
    // The moment is set to the first changed-files run, to the second. With no such run, the
    // dialog keeps its starting choice. FindMoment is then awaited with Idle, so the chain is in
    // the picture.
    const auto changed = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.incremental; });
    if (changed != runs.end()) {
      const auto c = platform::DecodeDateTime(changed->when);
      dialog->findChild<QAbstractButton*>("MomentAt")->click();
      dialog->findChild<QDateTimeEdit*>("MomentWhen")
          ->setDateTime(QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second)));
    }
    dialog->findChild<QAbstractButton*>("MomentToFolder")->click();
    dialog->findChild<QLineEdit*>("MomentPath")->setText(QString::fromStdString(home + "/Restored"));
    window.FindMoment();
    Idle(window);
    save(dialog, "moment-dialog");
    dialog->reject();
  }
  window.Sources()->OpenAppFolders(false);
  // The two calls open dialogs with different object names, so each is found by its own name.
  if (auto* dialog = window.findChild<ui::AppFolderDialog*>("AppFolderForm")) {
    dialog->ChooseFolder(QString::fromStdString(home + "/.config/quillpad"));
    save(dialog, "application-folders-automatic");
    dialog->reject();
  }
  window.Sources()->OpenAppFolders(true);
  if (auto* dialog = window.findChild<ui::AppFolderDialog*>("SelectFolderForm")) {
    auto* apps = dialog->findChild<QListWidget*>("Applist");
    const auto found = apps->findItems("Inkwell Notes", Qt::MatchExactly);
    if (!found.isEmpty()) apps->setCurrentItem(found[0]);
    save(dialog, "application-folders-manual");
    dialog->reject();
  }
  // The folders are made before the e-mail dialog opens, so it has something under Maildir to
  // find. Pictures are taken between the button clicks to show each page reached.
  for (const char* f : {"cur", "new", "tmp"}) fs::create_directories(home + "/Maildir/" + f);
  window.Sources()->OpenEmail();
  if (auto* dialog = window.findChild<QDialog*>("Emailform")) {
    save(dialog, "email-introduction");
    dialog->findChild<QAbstractButton*>("JvXPButton1")->click();
    dialog->findChild<QAbstractButton*>("JvXPButton4")->click();
    auto* clients = dialog->findChild<QListWidget*>("ClientList");
    if (clients->count() > 0) clients->item(0)->setCheckState(Qt::Checked);
    save(dialog, "email-clients");
    dialog->findChild<QAbstractButton*>("JvXPButton1")->click();
    save(dialog, "email-final");
    dialog->reject();
  }
  window.Sources()->OpenSnapshotSetup();
  if (auto* dialog = window.findChild<QDialog*>("RegistryForm")) {
    dialog->findChild<QAbstractButton*>("BackupReg")->click();
    dialog->findChild<QAbstractButton*>("KeepChoice")->click();
    save(dialog, "snapshot-setup");
    dialog->reject();
  }
  window.OpenNetworkServer();
  if (auto* dialog = window.findChild<ui::NetworkDialog*>()) {
    save(dialog, "network-server-dialog");
    dialog->reject();
  }
  {
    // Made on the stack and shown without exec, so the grab does not block; it is destroyed at the
    // end of the block.
    ui::PasswordDialog dialog("Encrypted Archive", "Please enter Archive Password to decrypt :", &window);
    dialog.show();
    save(&dialog, "password-dialog");
  }
  window.ShowAbout();
  if (auto* box = window.findChild<QMessageBox*>("AboutBox")) {
    save(box, "about");
    box->reject();
  }
  // The settings, page by page, as a user who backs up to an FTP server
  // through a proxy would see them.
  ini.Write(settings::keys::ftp::Server, "ftp.example.net");
  ini.Write(settings::keys::ftp::User, "backup");
  ini.Write(settings::keys::ftp::UseProxy, true);
  ini.Write(settings::keys::proxy::Server, "proxy.example.net");
  window.OpenSettings();
  if (auto* dialog = window.findChild<ui::SettingsDialog*>()) {
    auto* tabs = dialog->findChild<QTabBar*>("JvTabBar1");
    const char* names[] = {"settings-general", "settings-encryption", "settings-backup-to", "settings-dont-compress",
                           "settings-exclude"};
    for (int i = 0; i < 5; ++i) {
      tabs->setCurrentIndex(i);
      save(dialog, names[i]);
    }
    // Tab 2 is the backup-to page, per the names above, and the group's button 2 is clicked there
    // for the FTP picture.
    tabs->setCurrentIndex(2);
    dialog->findChild<ui::ChoiceGroup*>("backupto")->Button(2)->click();
    save(dialog, "settings-ftp");
    dialog->reject();
  }
  {
    ui::TipsDialog tips(ini, true, &window, 3);
    tips.show();
    save(&tips, "tips");
    tips.reject();
  }
  {
    ui::HelpViewer help;
    help.ShowTopic(150);
    help.show();
    save(&help, "help-viewer");
  }

  // A desktop without a notification area: the notice at the end of a
  // backup comes as a box over the window.
  {
    struct NoTray : ui::TrayHost {
      // Reporting no tray makes the shell show its notice as a box, so the other overrides do
      // nothing.
      bool Available() override { return false; }
      void Show(const QIcon&, const QString&, QMenu*) override {}
      void Hide() override {}
      void SetIcon(const QIcon&) override {}
      void Notify(const QString&, const QString&, bool) override {}
    } none;
    auto* bare = new ui::DesktopShell(window, dialogs, none);
    window.show();
    bare->Notify("Backup complete", "tallowhost-5-13-12-2026.HKN (1.2 MB) was written.", false);
    if (auto* box = bare->NoticeBox()) {
      save(box, "notice-without-tray");
      box->close();
    }
    // The shell is deleted here, before none goes out of scope, because the shell was given none
    // as its host.
    delete bare;
  }

  // The tray: its icon in the host's area, its menu, and a backup from it
  // while the window is hidden.
  ini.Write(settings::keys::Tipoftheday, false);
  ui::SystemTrayHost host;
  auto* shell = new ui::DesktopShell(window, dialogs, host);
  // Without a notification area, the tray pictures and the check of a backup started from the tray
  // are skipped.
  const bool trayThere = QSystemTrayIcon::isSystemTrayAvailable();
  std::cout << "tray: " << (trayThere ? "there" : "none") << '\n';
  if (trayThere) {
    (void)QTest::qWaitFor([&] { return host.Geometry().isValid() && !host.Geometry().isEmpty(); }, 5000);
    QTest::qWait(500);
    const QRect icon = host.Geometry();
    std::cout << "tray icon at " << icon.x() << "," << icon.y() << " " << icon.width() << "x" << icon.height() << '\n';
    // The window is hidden so the backup below runs while only the tray is there.
    window.hide();
    QMenu* menu = shell->Tray().Menu();
    menu->popup(icon.bottomLeft() + QPoint(0, 4));
    QTest::qWait(400);
    // The area is the icon and menu together, widened 150 px to the left and 8 px on the other
    // sides. For a 24x24 icon at (1000,0) and a 200x300 menu at (1000,28), the union is 200x328 at
    // (1000,0), and the area is 358x344 at (850,-8).
    const QRect area = icon.united(menu->geometry()).adjusted(-150, -8, 8, 8);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(out + "/tray-menu.png");
    ++saved;
    menu->hide();
    // The catalog is counted before and after the tray's backup action. Only a rise of exactly one
    // counts as success and lets the program go on.
    const auto before = engine::CatalogItems(window.Core().Catalog()).size();
    shell->Tray().BackupAction()->trigger();
    QTest::qWait(200);
    (void)QTest::qWaitFor([&] { return shell->Tray().Animated(); }, 2000);
    // This grab keeps the same top and width but only icon height plus 16 rows, showing the icon
    // while it animates.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), icon.height() + 16)
        .save(out + "/tray-busy.png");
    ++saved;
    Idle(window);
    const auto after = engine::CatalogItems(window.Core().Catalog()).size();
    std::cout << "backup from the tray with the window hidden: " << (after == before + 1 ? "catalogued" : "FAILED")
              << (window.isHidden() ? ", window still hidden" : ", window shown") << '\n';
    // A failed tray backup ends the program with 1. Whether the window stayed hidden is only
    // printed.
    if (after != before + 1) return 1;
  }

  // A last short wait, then the number of pictures is reported and the program exits with 0.
  QTest::qWait(100);
  std::cout << saved << " pictures in " << argv[1] << '\n';
  return 0;
}
