/*
 * Connects the core's backup sources to the window. Dialogs and the assistant page stay on the GUI
 * thread. Work that adds monitors or takes a snapshot goes to the window's RunWork as a worker
 * function plus a completion function that refreshes rows and dialogs. Results pass from worker to
 * completion through a shared_ptr captured by both. Dialogs delete themselves on close and are
 * watched through QPointer, so a completion that arrives after the dialog has closed leaves it
 * alone.
 */
#include "ui/BackupSources.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QThread>

#include "engine/Operation.h"
#include "platform/Paths.h"
#include "sources/AppFolders.h"
#include "sources/EmailStores.h"
#include "ui/AppFolderDialog.h"
#include "ui/AssistantPage.h"
#include "ui/Dialogs.h"
#include "ui/EmailDialog.h"
#include "ui/MainWindow.h"
#include "ui/MonitorPage.h"
#include "ui/SnapshotDialog.h"
#include "ui/WorkNames.h"

namespace ui {
namespace {

// The busy cursor for as long as a piece of work runs, whatever way it ends.
class BusyCursor {
 public:
  // The constructor turns the cursor on and the destructor turns it off, so an early return or
  // exception still clears it. Copying is deleted so only one destructor turns it off.
  explicit BusyCursor(platform::ActivityPort& port) : port_(port) { port_.SetBusyCursor(true); }
  ~BusyCursor() { port_.SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  platform::ActivityPort& port_;
};

}  // namespace

BackupSources::BackupSources(MainWindow& window) : w_(window) {
  auto& core = w_.Core();
  assistant_ = std::make_unique<sources::TAssistant>(
      sources::TAssistant::Services{core.Settings(), w_, registry_, core.WorkingFolder(), {}});
  // The restore page asks for the folder from the worker; the picker is the
  // GUI thread's.
  unpacker_ = std::make_unique<sources::SnapshotUnpacker>(
      runner_, w_, [this](const std::string&) -> std::optional<std::string> {
        // Called from the worker when restoring. BlockingQueuedConnection runs the picker on the
        // GUI thread and holds the worker until it returns. Using that connection from the GUI
        // thread itself would deadlock, hence the thread check.
        QString chosen;
        auto pick = [&] { chosen = w_.dialogs_.ChooseFolder(&w_, QDir::homePath()); };
        if (QThread::currentThread() == w_.thread())
          pick();
        else
          QMetaObject::invokeMethod(&w_, pick, Qt::BlockingQueuedConnection);
        // An empty choice means the picker was cancelled.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
      });
  page_ = new AssistantPage(*assistant_);
  connect(page_, &AssistantPage::ApplyRequested, this, &BackupSources::Apply);
  connect(page_, &AssistantPage::SnapshotSetupRequested, this, &BackupSources::OpenSnapshotSetup);
  connect(page_, &AssistantPage::AutomaticFoldersRequested, this, [this] { OpenAppFolders(false); });
  connect(page_, &AssistantPage::EmailRequested, this, &BackupSources::OpenEmail);
  connect(page_, &AssistantPage::ManualFoldersRequested, this, [this] { OpenAppFolders(true); });
  connect(page_, &AssistantPage::HelpRequested, &w_, &MainWindow::ShowHelpTopic);
  // The extra hint is added only when the window has that widget and it has a layout.
  if (auto* details = w_.findChild<QWidget*>("pgAssistDetails"); details && details->layout()) {
    auto* how = new QLabel("Tick folders and click \"Apply\" to add them as folder monitors.", details);
    how->setWordWrap(true);
    details->layout()->addWidget(how);
  }
  // The lists change only when nothing on the worker reads them; the idle
  // recount does not.
  connect(&w_.worker_, &Worker::Started, page_,
          [this] { page_->setEnabled(w_.worker_.Name() == engine::Operation::Recount); });
  // Any finished work re-enables the page, including work that left it enabled.
  connect(&w_.worker_, &Worker::Finished, page_, [this] { page_->setEnabled(true); });
}

BackupSources::~BackupSources() = default;

// Loading first and showing second makes the lists mirror the ticks just read.
void BackupSources::LoadTicks() {
  // A first start has no tick files: every entry stays unticked.
  assistant_->LoadTicks();
  page_->ShowLists();
}

void BackupSources::Apply() {
  // The worker fills the report and the completion reads it. The shared pointer keeps it alive
  // between the two.
  auto report = std::make_shared<sources::TAssistant::ApplyReport>();
  w_.RunWork(
      work::NewMonitors,
      [this, report](std::stop_token) {
        // The busy cursor is held only for the worker's part.
        BusyCursor busy(w_);
        *report = assistant_->Apply(*w_.monitorList_);
      },
      [this, report] {
        w_.ShowMonitorRows();
        page_->ShowLists();
        // For example, two unavailable entries give two indented lines between the heading and the
        // closing sentence.
        if (!report->unavailable.empty()) {
          std::string text = "This computer has no folder for:\n";
          for (const auto& d : report->unavailable) text += "  " + d + "\n";
          text += "No monitor was added for them.";
          w_.ShowMessage({}, text);
        }
      });
}

void BackupSources::OpenSnapshotSetup() {
  if (!sources::SnapshotsAvailable()) {
    w_.ShowMessage({}, sources::OnlyOnXp);
    return;
  }
  auto* dialog = new SnapshotDialog(w_.Core().Settings(), w_.dialogs_, &w_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &SnapshotDialog::HelpRequested, &w_, &MainWindow::ShowHelpTopic);
  // Indicators are refreshed when the set-up dialog closes, however it closes.
  connect(dialog, &QDialog::finished, &w_, [this] { w_.ShowIndicators(false); });
  dialog->open();
}

void BackupSources::OpenEmail() {
  // A new form each time: the programs chosen start cleared.
  email_ = std::make_unique<sources::TEmailForm>(w_.Core().Settings(), w_);
  auto* dialog = new EmailDialog(*email_, &w_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &EmailDialog::HelpRequested, &w_, &MainWindow::ShowHelpTopic);
  connect(dialog, &EmailDialog::DoneRequested, this, [this, dialog] {
    dialog->SetBusy(true);
    QPointer<EmailDialog> open(dialog);
    const bool started = w_.RunWork(
        work::NewMonitors, [this](std::stop_token) { email_->Done(*w_.monitorList_); },
        [this, open] {
          w_.ShowMonitorRows();
          w_.ShowIndicators(false);
          // If the dialog has closed meanwhile, only the window is refreshed.
          if (!open) return;
          open->SetBusy(false);
          open->accept();
        });
    // When the work did not start, the dialog is made usable again so the user can retry.
    if (!started) dialog->SetBusy(false);
  });
  dialog->open();
}

void BackupSources::OpenAppFolders(bool manual) {
  std::vector<sources::Application> applications;
  {
    // The scope ends the busy cursor before the dialog is built. Only the manual dialog lists
    // installed applications.
    BusyCursor busy(w_);
    if (manual) applications = sources::InstalledApplications();
  }
  auto* dialog = new AppFolderDialog(manual, std::move(applications),
                                     manual ? QString() : QString::fromStdString(sources::AutomaticRoot()), &w_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &AppFolderDialog::HelpRequested, &w_, &MainWindow::ShowHelpTopic);
  connect(dialog, &AppFolderDialog::AddRequested, this, [this, dialog] {
    // Copied on the GUI thread before the work starts, so the worker never reads the dialog's
    // widgets.
    const std::string description = dialog->Description().toStdString(), folder = dialog->Folder().toStdString();
    const bool subfolders = dialog->WithSubfolders();
    dialog->SetBusy(true);
    QPointer<AppFolderDialog> open(dialog);
    const bool started = w_.RunWork(
        work::NewMonitors,
        [this, description, folder, subfolders](std::stop_token) {
          sources::AddThisFolder(w_.Core().Settings(), w_, *w_.monitorList_, description, folder, subfolders);
        },
        [this, open] {
          w_.ShowMonitorRows();
          // Unlike the e-mail dialog, this one stays open so further folders can be added.
          if (open) open->SetBusy(false);
        });
    if (!started) dialog->SetBusy(false);
  });
  dialog->open();
}

void BackupSources::TakeSnapshotNow() {
  if (!sources::SnapshotsAvailable()) {
    w_.ShowMessage({}, sources::OnlyOnXp);
    return;
  }
  // The path stays empty when the gate refuses or the snapshot returns none, and then the
  // completion reports nothing.
  auto file = std::make_shared<std::string>();
  w_.RunWork(
      engine::Operation::Snapshot,
      [this, file](std::stop_token) {
        // The gate is held for the whole worker function. When it is not held, its refusal text is
        // shown instead.
        engine::Operation gate(engine::Operation::Snapshot);
        if (!gate.Held()) {
          w_.ShowMessage({}, gate.RefusalText());
          return;
        }
        BusyCursor busy(w_);
        sources::TSystemSnapshot snapshot(w_.Core().Settings(), runner_, w_, w_.Core().WorkingFolder());
        *file = snapshot.TakeNow();
      },
      [this, file] {
        if (file->empty()) return;
        // A path that does not name a regular file means the tool ran but produced no snapshot.
        if (platform::IsRegularFile(*file))
          w_.SetStatus("System snapshot taken: " + *file);
        else
          w_.ShowMessage({}, "The system snapshot " + *file + " was not made.");
      });
}

engine::SnapshotSourceFactory BackupSources::SnapshotSource() {
  return sources::SnapshotSourceFor(runner_, w_, w_.Core().WorkingFolder());
}

}  // namespace ui
