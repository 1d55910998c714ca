// The window's commands: each one hands over to the core, on the worker
// where it can take long.

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "disc/BurnerModule.h"
#include "disc/DiscArchives.h"
#include "disc/IsoFiles.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/DeviceLog.h"
#include "engine/Operation.h"
#include "restore/RestorePage.h"
#include "ui/Art.h"
#include "ui/BackupSources.h"
#include "ui/CatalogPage.h"
#include "ui/Dialogs.h"
#include "ui/DiscWriter.h"
#include "ui/MainWindow.h"
#include "ui/MonitorDialog.h"
#include "ui/MonitorPage.h"
#include "ui/NetworkDialog.h"
#include "ui/RepairDialog.h"
#include "ui/RestorePageWidget.h"
#include "ui/SchedulePanel.h"
#include "ui/SystemLogPage.h"
#include "ui/WorkNames.h"

namespace ui {
namespace {

// Turns the core's std::string values into QStrings for the labels and signals;
// QString::fromStdString reads them as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Only one piece of work runs on the worker at a time. A running recount is stopped and joined so
// the requested work can take its place. Any other running work refuses the request with a message
// and false. Otherwise the result is whatever Worker::Start returns for the work and its done
// callback.
bool MainWindow::RunWork(const char* name, Worker::Work work, std::function<void()> done) {
  if (worker_.Busy()) {
    // A recount gives way to whatever the user asked for.
    if (worker_.Name() == engine::Operation::Recount) {
      // The stop is requested before the join so that the recount sees its stop token and returns,
      // and Join does not wait for the whole count.
      worker_.RequestStop();
      worker_.Join();
      // Only now: set before the join, the recount's end would start the
      // next recount at once and take the worker from what was asked.
      recountPending_ = true;
    } else {
      // The message has an empty title and names the running work.
      ShowMessage({}, worker_.Name() + " is already running. Please wait until it has finished.");
      return false;
    }
  }
  return worker_.Start(name, std::move(work), std::move(done));
}

// Does nothing when no work runs. Otherwise it only asks the work to stop; the work ends when it
// next checks its stop token, and until then the status text shows the request.
void MainWindow::StopWork() {
  if (!worker_.Busy()) return;
  worker_.RequestStop();
  SetStatus("Stopping.....");
}

// Without runType, the type comes from the settings' BackupType key. The worker hands the run's
// result to the done callback through a shared Outcome.
void MainWindow::BackupNow(std::optional<int> runType) {
  const int type = runType.value_or(int(core_->Settings().Read(settings::keys::BackupType)));
  struct Outcome {
    bool ok = false;
    engine::TBackupRun::Summary summary;
  };
  // The Outcome is shared because the work and done lambdas both run after this method has
  // returned.
  auto outcome = std::make_shared<Outcome>();
  const bool started = RunWork(
      engine::Operation::Backup,
      [this, type, outcome](std::stop_token stop) {
        // The snapshot source comes from the backup sources. The disc burner is offered only while
        // a disc writer exists.
        engine::BackupDestinations destinations;
        destinations.snapshotSource = sources_->SnapshotSource();
        if (disc_) destinations.burner = &disc_->Module();
        engine::TBackupRun run(core_->Settings(), core_->WorkingFolder(), core_->DeviceLog(), *this, destinations);
        // A run counts as ok only if RunBackup returns true, the run was not stopped and no
        // delivery failure text is left. A backup that finishes but fails delivery therefore
        // reports false.
        outcome->ok = run.RunBackup(type, stop) && !run.Stopped() && run.DeliveryFailure().empty();
        outcome->summary = run.LastSummary();
      },
      [this, outcome] {
        // The run appends to the device log, so the log page is reread, but only while it is the
        // page on screen.
        if (CurrentSection() == Section::SystemLog) logPage_->ShowLines(core_->DeviceLog().Lines());
        emit BackupEnded(outcome->ok, Q(outcome->summary.archiveName), outcome->summary.bytesOut);
      });
  // Refused work still emits BackupEnded, with no archive name and 0 bytes, so listeners always
  // hear that the run ended.
  if (!started) emit BackupEnded(false, {}, 0);
}

// Monitors. A running recount is stopped first: it fills the list the
// command changes.

void MainWindow::RecountMonitors() {
  // Without a monitor list there is nothing to count.
  if (!monitorList_) return;
  // While any work runs, including another recount, the request is only noted in recountPending_
  // and no count starts now.
  if (worker_.Busy()) {
    recountPending_ = true;
    return;
  }
  // The flag is cleared because this recount answers the pending request.
  recountPending_ = false;
  // The recount is started directly because the worker was just seen to be idle, so RunWork's busy
  // handling is not needed here.
  worker_.Start(
      engine::Operation::Recount, [this](std::stop_token stop) { monitorList_->Rebuild(stop); },
      [this] { ShowMonitorRows(); });
}

// Runs on the GUI thread when a recount ends. It shows the rows and then the totals.
void MainWindow::ShowMonitorRows() {
  monitorPage_->ShowRows(monitorList_->Rows());
  const auto& totals = monitorList_->Totals();
  totalFiles_->setText(QString::fromStdString(totals.FileText()));
  // SizeTotalText is optional; when it is empty, the size label keeps its previous text.
  if (auto size = totals.SizeTotalText()) totalSize_->setText(Q(*size));
}

// The dialog deletes itself when closed. Its save runs through RunWork under the NewMonitors name,
// so other running work refuses it. Accepting the dialog asks for a recount, which waits as
// pending if the worker is busy.
void MainWindow::AddMonitor() {
  auto* dialog = new MonitorDialog(*folderMonitors_, folderMonitors_->BeginAdd(), registry_, dialogs_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->RunSaveWith([this](auto work, auto done) { return RunWork(work::NewMonitors, work, done); });
  connect(dialog, &QDialog::accepted, this, &MainWindow::RecountMonitors);
  connect(dialog, &MonitorDialog::HelpRequested, this, &MainWindow::ShowHelpTopic);
  dialog->open();
}

void MainWindow::EditMonitor() {
  const int n = monitorPage_->SelectedMonitor();
  // Works like AddMonitor, but the dialog edits the monitor that is selected on the page.
  auto* dialog = new MonitorDialog(*folderMonitors_, folderMonitors_->BeginEdit(n), registry_, dialogs_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->RunSaveWith([this](auto work, auto done) { return RunWork(work::NewMonitors, work, done); });
  connect(dialog, &QDialog::accepted, this, &MainWindow::RecountMonitors);
  connect(dialog, &MonitorDialog::HelpRequested, this, &MainWindow::ShowHelpTopic);
  dialog->open();
}

void MainWindow::DeleteMonitor() {
  // The monitor could be one the running work reads.
  if (worker_.Busy() && worker_.Name() != engine::Operation::Recount) {
    ShowMessage({}, worker_.Name() + " is running. Monitors can be deleted when it has finished.");
    return;
  }
  // A recount follows only when Delete reports true. If a recount is running, RecountMonitors
  // marks the new one as pending.
  if (folderMonitors_->Delete(monitorPage_->SelectedMonitor())) RecountMonitors();
}

void MainWindow::CopyMonitor() {
  // FolderMonitors keeps the copied monitor for a later paste, and the page's paste command is
  // enabled from now on.
  folderMonitors_->Copy(monitorPage_->SelectedMonitor());
  monitorPage_->SetPasteEnabled(true);
}

void MainWindow::PasteMonitor() {
  // The core appends the new row with its count, which walks the folder;
  // the totals wait for the next recount.
  RunWork(
      work::NewMonitors, [this](std::stop_token) { monitorList_->Paste(*folderMonitors_); },
      [this] {
        monitorPage_->ShowRows(monitorList_->Rows());
        // The pasted row is the last row, so it is selected: with 3 rows before the paste there
        // are 4 after it, and index 3 is selected.
        monitorPage_->SelectMonitor(int(monitorList_->Rows().size()) - 1);
      });
}

// The status lines: at start-up an enabled value is red; after a set-up
// dialog closes the colours turn round, as the program always had them.
void MainWindow::ShowIndicators(bool startUp) {
  const auto i = core_->GetIndicators();
  // A value is red when its being "Enabled" matches startUp. At start-up "Enabled" is red; after a
  // dialog, any other value is red.
  auto red = [startUp](const std::string& value) { return (value == "Enabled") == startUp; };
  monitorPage_->SetSnapshotLine(Q(i.systemState), red(i.systemState));
  monitorPage_->SetEmailLine(Q(i.email), red(i.email));
  // The server line is set here only at start-up. After that, the network dialog's
  // ServerLineChanged signal sets it.
  if (startUp) monitorPage_->SetServerLine(Q(i.server), i.serverRed);
}

void MainWindow::OpenNetworkServer() {
  auto* dialog = new NetworkDialog(core_->Settings(), *this, dialogs_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Server line changes go straight to the monitor page. When the dialog closes, the other two
  // lines are redrawn with the after-dialog colours.
  connect(dialog, &NetworkDialog::ServerLineChanged, monitorPage_, &MonitorPage::SetServerLine);
  connect(dialog, &NetworkDialog::HelpRequested, this, &MainWindow::ShowHelpTopic);
  connect(dialog, &QDialog::finished, this, [this] { ShowIndicators(false); });
  dialog->open();
}

// Catalog and system log.

void MainWindow::OpenCatalog(bool fromHeader) {
  // Opening the catalog clears the selection state: no archive is chosen, the restore command is
  // off and the detail labels stay empty until an item is clicked.
  catalogPage_->Open(core_->Catalog(), fromHeader);
  catalogArchive_.reset();
  restoreArchiveItem_->setEnabled(false);
  for (QLabel* l : {catalogBackedUp_, catalogDestination_, catalogFiles_}) l->clear();
  ShowSection(Section::Catalog);
}

void MainWindow::CatalogItemClicked(const QString& item) {
  const auto details = engine::LoadRunDetails(core_->Catalog(), item.toStdString());
  catalogPage_->ShowDetails(details, item);
  catalogBackedUp_->setText(Q(details.backedUp));
  catalogDestination_->setText(Q(details.destination));
  catalogFiles_->setText(Q(details.filesText));
  catalogArchive_ = details.archive;
  // The restore command is enabled only when the clicked run names an archive.
  restoreArchiveItem_->setEnabled(catalogArchive_.has_value());
}

void MainWindow::RestoreFromCatalog() {
  // Does nothing until a clicked catalog item has named an archive. Then the Restore section opens
  // and that archive is listed on the worker.
  if (!catalogArchive_) return;
  ShowSection(Section::Restore);
  ListArchive(*catalogArchive_);
}

void MainWindow::ViewSystemLog() {
  const auto lines = core_->DeviceLog().Lines();
  logPage_->ShowLines(lines);
  // The count is the number of lines read, so 120 log lines show as "120".
  logCount_->setText(QString::number(lines.size()));
  ShowSection(Section::SystemLog);
}

void MainWindow::ClearLog() {
  // The log is shown again only when ClearDeviceLog reports true. The window serves as the port
  // for its questions and messages.
  if (engine::ClearDeviceLog(core_->DeviceLog(), core_->Catalog().DeviceLog(), *this)) ViewSystemLog();
}

// Restore.

void MainWindow::LoadArchive() {
  // The check runs before the file dialog, so the user is not asked for a file that could not be
  // listed. A running recount is allowed, because RunWork stops it when the listing starts.
  if (worker_.Busy() && worker_.Name() != engine::Operation::Recount) {
    ShowMessage({}, worker_.Name() + " is already running. Please wait until it has finished.");
    return;
  }
  const QString picked = dialogs_.OpenArchive(this, Q(restorePage_->OpenDialogFolder()));
  if (picked.isEmpty()) return;
  std::string file = picked.toStdString();
  if (disc::IsIsoImageFile(file)) {
    // An archive is read where it lies on the disc image, without mounting it.
    std::vector<disc::DiscArchive> archives;
    try {
      // Any exception from reading the image ends the load, and its text is shown.
      archives = disc::ArchivesOnDisc(file);
    } catch (const std::exception& e) {
      ShowMessage({}, e.what());
      return;
    }
    // Entries marked earlierVolume are dropped, so only the other archives are offered.
    std::erase_if(archives, [](const disc::DiscArchive& a) { return a.earlierVolume; });
    if (archives.empty()) {
      ShowMessage({}, "The disc image " + file + " holds no archive.");
      return;
    }
    // A single archive is taken without asking. With several, the user picks one by name, and
    // cancelling ends the load.
    std::size_t which = 0;
    if (archives.size() > 1) {
      QStringList names;
      for (const auto& a : archives) names << Q(a.name);
      const QString chosen = dialogs_.ChooseItem(this, QStringLiteral("Load Archive"),
                                                 QStringLiteral("Archives on the disc image:"), names);
      if (chosen.isEmpty()) return;
      // The chosen name is mapped back through its index in the list. If two names are the same,
      // indexOf returns the first match.
      which = std::size_t(names.indexOf(chosen));
    }
    // From here on, file is the archive's path on the image rather than the image file.
    file = archives[which].path;
  }
  // file is captured by value because the listing runs after this method returns.
  ListOnWorker([this, file] { restorePage_->LoadArchive(file); });
}

void MainWindow::ListArchive(const std::string& fileName) {
  // RestoreFromCatalog uses this with the archive the catalog named.
  ListOnWorker([this, fileName] { restorePage_->ListArchive(fileName); });
}

// Reading a large archive's directory (and asking for its password) keeps
// the window answering; the page shows the list when it is read.
void MainWindow::ListOnWorker(std::function<void()> list) {
  RunWork(
      work::ArchiveListing,
      [this, list = std::move(list)](std::stop_token) {
        // The busy cursor is set from the worker thread. On a throw it is turned off before the
        // exception is rethrown, so each true is matched by a false.
        SetBusyCursor(true);
        try {
          list();
        } catch (...) {
          SetBusyCursor(false);
          throw;
        }
        SetBusyCursor(false);
      },
      [this] {
        restoreView_->ShowPage();
        UpdateCommands();
      });
}

void MainWindow::RestoreArchive() {
  // The target path is taken from the page widget on the GUI thread, before any work starts.
  restoreView_->TakeTargetPath();
  RestoreOnWorker(false);
}

void MainWindow::RestoreOnWorker(bool fromTimer) {
  RunWork(
      engine::Operation::Restore,
      [this, fromTimer](std::stop_token stop) {
        // fromTimer chooses the page's RestoreTimer path; otherwise RestoreArchive runs. Both
        // receive the stop token.
        if (fromTimer)
          restorePage_->RestoreTimer(stop);
        else
          restorePage_->RestoreArchive(stop);
      },
      [this] {
        restoreView_->ShowPage();
        UpdateCommands();
      });
}

void MainWindow::CloseArchive() {
  // Closing needs no worker: the page is redrawn and the commands are updated at once.
  restorePage_->CloseArchive();
  restoreView_->ShowPage();
  UpdateCommands();
}

void MainWindow::RestoreSnapshotFromArchive() {
  // As in RestoreArchive, the target is taken first. The work runs under the Restore name, so
  // other running work refuses it.
  restoreView_->TakeTargetPath();
  RunWork(
      engine::Operation::Restore, [this](std::stop_token) { restorePage_->RestoreSnapshotFromArchive(); },
      [this] { restoreView_->ShowPage(); });
}

void MainWindow::ShowRestoreTotals() {
  const auto& page = *restorePage_;
  // Copies the page's four total texts into the status bar labels.
  archiveFiles_->setText(Q(page.totalFiles));
  archiveBytes_->setText(Q(page.totalBytes));
  archiveSelected_->setText(Q(page.selectedFiles));
  archiveBytesSelected_->setText(Q(page.selectedBytes));
}

// Repair, schedule, about, help.

void MainWindow::OpenRepair() {
  // Only one repair dialog is open at a time; a second request does nothing.
  if (repairDialog_) return;
  // The form lives only as long as the dialog, and both are dropped together when the dialog is
  // destroyed. Its log lines go to the device log.
  repairForm_ = std::make_unique<restore::TRepairForm>(
      *this, core_->Settings(), [this](const std::string& line) { core_->DeviceLog().Append(line); });
  repairDialog_ = new RepairDialog(*repairForm_, dialogs_, this);
  repairDialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(repairDialog_, &QObject::destroyed, this, [this] {
    // Clearing the pointer lets the done callback of a repair tell whether the dialog still
    // exists.
    repairDialog_ = nullptr;
    repairForm_.reset();
  });
  connect(repairDialog_, &RepairDialog::HelpRequested, this, &MainWindow::ShowHelpTopic);
  connect(repairDialog_, &RepairDialog::RepairRequested, this, [this] {
    // The dialog is set to running before RunWork, so a refusal can turn it back at once. The done
    // callback turns it back only if the dialog still exists.
    repairDialog_->SetRunning(true);
    const bool started = RunWork(
        engine::Operation::Repair,
        [this](std::stop_token stop) {
          // The cursor is turned off again on a throw before the exception is rethrown, as in
          // ListOnWorker.
          SetBusyCursor(true);
          try {
            repairForm_->Repair(stop);
          } catch (...) {
            SetBusyCursor(false);
            throw;
          }
          SetBusyCursor(false);
        },
        [this] {
          if (repairDialog_) repairDialog_->SetRunning(false);
        });
    if (!started) repairDialog_->SetRunning(false);
  });
  repairDialog_->open();
}

void MainWindow::ApplySchedule() {
  // Runs on the GUI thread. The next-backup line changes only when Apply sets a status, and
  // Apply's message is shown in every case, after the busy cursor is cleared.
  SetBusyCursor(true);
  std::optional<std::string> status;
  const std::string message = scheduler_->Apply(schedulePanel_->Frequency(), schedulePanel_->DayPosition(),
                                                schedulePanel_->Hour(), schedulePanel_->Minute(), &status);
  if (status) nextBackup_->setText(Q(*status));
  SetBusyCursor(false);
  ShowMessage({}, message);
}

void MainWindow::SetSchedulerClock(engine::TScheduler::Clock now) {
  // The scheduler is replaced with a new one over the same settings, and the schedule display is
  // refreshed using the new clock.
  scheduler_ = std::make_unique<engine::TScheduler>(core_->Settings(), std::move(now));
  RefreshSchedule();
}

void MainWindow::ShowAbout() {
  // The box deletes itself when closed and is opened without blocking. Its only button is Close,
  // with the reject role.
  auto* box = new QMessageBox(QMessageBox::Information, "About Tallowick Backup!",
                              "<b>Tallowick Backup! 5.1</b><br><br>Backs up the folders you choose, on your "
                              "schedule, into compressed and enciphered archives, and restores them.",
                              QMessageBox::NoButton, this);
  box->setObjectName("AboutBox");
  box->setIconPixmap(SectionPicture(0, 64));
  box->addButton("Close", QMessageBox::RejectRole);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// Help is only signalled; whatever listens to HelpRequested shows the topic.
void MainWindow::ShowHelpTopic(int topic) { emit HelpRequested(topic); }

}  // namespace ui
