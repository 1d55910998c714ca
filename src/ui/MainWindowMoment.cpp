// "Restore a Moment...": the dialog shows and collects; finding the chain
// (which reads every archive of it, asking for passwords) and restoring it
// run on the worker through the core's moment restore.

#include <memory>

#include "engine/DeviceLog.h"
#include "engine/Operation.h"
#include "engine/ProgramCore.h"
#include "restore/MomentRestore.h"
#include "restore/PointInTime.h"
#include "ui/MainWindow.h"
#include "ui/MomentDialog.h"
#include "ui/RestorePageWidget.h"
#include "ui/WorkNames.h"

namespace ui {

void MainWindow::OpenMomentRestore() {
  // Only one moment dialog exists at a time. Clearing the pointer when the dialog is destroyed
  // lets the callbacks below check whether it is still open.
  if (momentDialog_) return;
  momentDialog_ = new MomentDialog(dialogs_, this);
  momentDialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(momentDialog_, &QObject::destroyed, this, [this] { momentDialog_ = nullptr; });
  // The dialog cannot close while work runs, so nothing uses the chain now.
  connect(momentDialog_, &QDialog::finished, this, [this] { moment_.reset(); });
  connect(momentDialog_, &MomentDialog::FindRequested, this, &MainWindow::FindMoment);
  connect(momentDialog_, &MomentDialog::RestoreRequested, this, &MainWindow::RestoreMoment);
  connect(momentDialog_, &MomentDialog::StopRequested, this, &MainWindow::StopWork);
  momentDialog_->open();
}

void MainWindow::FindMoment() {
  if (!momentDialog_) return;
  // Any chain read earlier is dropped first, so RestoreMoment stays unavailable until this chain
  // has been read.
  moment_.reset();
  // The chain for the dialog's moment is chosen from the catalog's runs. A chain that has problem
  // text is shown with the problem, and nothing is read.
  auto chain = restore::ChooseChain(restore::RunsFromCatalog(core_->Catalog()), momentDialog_->Moment());
  if (const auto problem = restore::ChainProblemText(chain); !problem.empty()) {
    momentDialog_->ShowProblem(chain, QString::fromStdString(problem));
    return;
  }
  // The moment restore is built on the GUI thread and shared with the work, and its log lines go
  // to the device log.
  auto moment = std::make_shared<restore::TMomentRestore>(restore::TMomentRestore::Services{
      *this, core_->Settings(), core_->WorkingFolder(),
      [this](const std::string& line) { core_->DeviceLog().Append(line); }});
  // read becomes true only after ReadChain returns, so an exception leaves it false.
  auto read = std::make_shared<bool>(false);
  momentDialog_->SetRunning(true);
  const bool started = RunWork(
      work::ArchiveListing,
      [this, moment, chain, read](std::stop_token) {
        // The busy cursor is held over the whole read on the worker.
        restore::BusyCursor busy(*this);
        moment->ReadChain(chain);
        *read = true;
      },
      [this, moment, chain, read] {
        UpdateCommands();
        if (!momentDialog_) return;
        momentDialog_->SetRunning(false);
        if (*read) {
          // Only a fully read chain is kept, moved into moment_, which RestoreMoment requires.
          moment_ = std::make_unique<restore::TMomentRestore>(std::move(*moment));
          momentDialog_->ShowChain(*moment_);
        } else {
          // What went wrong was shown as the work ended.
          momentDialog_->ShowProblem(chain, "The backups of this moment could not be read.");
        }
      });
  if (!started) momentDialog_->SetRunning(false);
}

void MainWindow::RestoreMoment() {
  // Needs both an open dialog and a chain that has been read.
  if (!momentDialog_ || !moment_) return;
  struct Result {
    restore::TMomentRestore::Outcome outcome;
    bool ended = false;
  };
  auto result = std::make_shared<Result>();
  momentDialog_->SetRunning(true);
  // The previous outcome text is cleared before the run.
  momentDialog_->ShowOutcome({});
  const bool started = RunWork(
      engine::Operation::Restore,
      [this, target = momentDialog_->Target(), result](std::stop_token stop) {
        result->outcome = moment_->RestoreUnder(target, stop);
        // ended stays false if RestoreUnder throws, and the done callback then shows a failure
        // text instead of an outcome.
        result->ended = true;
      },
      [this, result] {
        // The restore page and the commands are updated even when the dialog has already closed.
        restoreView_->ShowPage();
        UpdateCommands();
        if (!momentDialog_) return;
        momentDialog_->SetRunning(false);
        momentDialog_->ShowOutcome(result->ended
                                       ? QString::fromStdString(restore::MomentOutcomeText(result->outcome))
                                       : QString("The restore failed before its end."));
      });
  if (!started) momentDialog_->SetRunning(false);
}

}  // namespace ui
