// The Utilities menu's disc commands: the disc information and the quick
// and full erase, each on the worker so the window keeps answering.

#include "disc/BurnerModule.h"
#include "engine/DeviceLog.h"
#include "ui/DiscInfoDialog.h"
#include "ui/DiscWriter.h"
#include "ui/MainWindow.h"
#include "ui/WorkNames.h"

namespace ui {

namespace texts = disc::texts;

void MainWindow::StartDiscWriter() {
  disc_.reset();
  disc_ = std::make_unique<DiscWriter>(core_->Settings(), core_->WorkingFolder(), *this,
                                       [this](const std::string& line) { core_->DeviceLog().Append(line); });
  discStatusTimer_.start();
}

void MainWindow::ShowDiscInformation() {
  if (!disc_) return;
  auto* module = &disc_->Module();
  auto view = std::make_shared<disc::DiscInfoView>();
  RunWork(
      work::DiscInformation,
      [this, module, view](std::stop_token) {
        SetBusyCursor(true);
        *view = module->DiscInformation();
        SetBusyCursor(false);
      },
      [this, module, view] {
        // The drive's lines of the worker thread go to the device log now.
        module->ProgressTick();
        auto* dialog = new DiscInfoDialog(*view, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &DiscInfoDialog::HelpRequested, this, &MainWindow::ShowHelpTopic);
        dialog->open();
      });
}

void MainWindow::FormatDisc(bool quick) {
  if (!disc_) return;
  auto* module = &disc_->Module();
  // No scheduled backup starts while the disc is erased.
  const bool scheduled = joblistTimer_.isActive();
  joblistTimer_.stop();
  auto resume = [this, scheduled] {
    if (scheduled) joblistTimer_.start();
    UpdateCommands();
  };
  const bool started = RunWork(
      work::DiscErase,
      [this, module, quick](std::stop_token) {
        if (!module->CanErase(quick)) {
          ShowMessage({}, texts::NotErasable);
          return;
        }
        if (Ask(quick ? texts::QuickEraseQuestion : texts::FullEraseQuestion, texts::EraseWarning,
                platform::Buttons::YesNo) != platform::Answer::Yes)
          return;
        const auto failed = module->EraseAndWait(quick);
        if (!failed) {
          const std::string why = module->DiscBurner().LastError();
          SetStatus({});
          ShowMessage({}, std::string(texts::EraseNotStarted) + (why.empty() ? "" : ": " + why));
        } else if (*failed) {
          ShowMessage({}, texts::EraseFailed);
        }
      },
      resume);
  if (!started) resume();
}

}  // namespace ui
