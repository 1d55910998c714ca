/*
 * Ties the main window to the desktop: tray icon requests open the window, start a backup or exit,
 * and a filter on the window hides it into the tray when minimised, opens the tips on the first
 * show and decides whether closing quits the application. The tray backup, the catch-up and a
 * scheduled start set notifyEnd_, and BackupEnded consumes it. Only those runs end in a notice,
 * shown as a tray balloon or else a non-modal box. Begin must be called after the window's own
 * start; it defers the catch-up. F1 anywhere in the application reaches ShowHelp through an
 * application-wide filter.
 */
#include "ui/DesktopShell.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "engine/CatchUp.h"
#include "engine/Operation.h"
#include "engine/SizeText.h"
#include "settings/Keys.h"
#include "ui/Dialogs.h"
#include "ui/HelpTopics.h"
#include "ui/HelpViewer.h"
#include "ui/MainWindow.h"
#include "ui/SingleInstance.h"
#include "ui/TipsDialog.h"
#include "ui/TrayIcon.h"

namespace ui {

// The shell is a child of the window, so destroying the window deletes the shell. The tray and the
// F1 filter are held by unique_ptr rather than by Qt parents.
DesktopShell::DesktopShell(MainWindow& window, Dialogs& dialogs, TrayHost& host, Clock now)
    : QObject(&window), window_(window), dialogs_(dialogs), now_(std::move(now)) {
  // The program ends by "Exit" or by closing its window, not when its last
  // window is hidden in the tray.
  QApplication::setQuitOnLastWindowClosed(false);
  tray_ = std::make_unique<TrayIcon>(host);
  connect(tray_.get(), &TrayIcon::OpenRequested, this, &DesktopShell::OpenWindow);
  connect(tray_.get(), &TrayIcon::BackupRequested, this, &DesktopShell::BackupFromTray);
  connect(tray_.get(), &TrayIcon::ExitRequested, this, &DesktopShell::Exit);
  // Ctrl+B works in the window as well as in the menu.
  window_.addAction(tray_->BackupAction());

  // Installed on the application object, the F1 filter sees key presses for every widget, not only
  // the main window's.
  f1_ = std::make_unique<F1Help>([this](int topic) { ShowHelp(topic); });
  qApp->installEventFilter(f1_.get());
  // The window's own events come to eventFilter below, before the window handles them.
  window_.installEventFilter(this);

  connect(&window_, &MainWindow::HelpRequested, this, &DesktopShell::ShowHelp);
  connect(&window_, &MainWindow::TipsRequested, this, [this] { ShowTips(false); });
  connect(&window_, &MainWindow::TrayAnimationChanged, tray_.get(), &TrayIcon::SetAnimated);
  // A scheduled run may happen with nobody watching, so its end is marked for a notice.
  connect(&window_, &MainWindow::ScheduledBackupStarting, this, [this] { notifyEnd_ = true; });
  connect(&window_, &MainWindow::BackupEnded, this, &DesktopShell::BackupEnded);
}

DesktopShell::~DesktopShell() {
  // The filter must leave the application before f1_'s unique_ptr destroys it.
  qApp->removeEventFilter(f1_.get());
  // help_ is a QPointer, so a viewer already closed (and deleted on close) is null here and is not
  // deleted twice.
  if (help_) delete help_.data();
}

// Two nested zero-delay timers put CatchUp behind everything the first pass of the event loop
// queues, not just what is queued now.
void DesktopShell::Begin(bool showWindow) {
  // Without a tray icon the window is always shown, so the program never runs with neither window
  // nor icon.
  if (showWindow || !tray_->Shown()) window_.show();
  // After the window's own start-up question (an interrupted backup).
  QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &DesktopShell::CatchUp); });
}

bool DesktopShell::Listen(const QString& name) {
  // A child of the shell, so it is deleted with it. Its ShowRequested brings this window forward.
  server_ = new InstanceServer(this);
  connect(server_, &InstanceServer::ShowRequested, this, &DesktopShell::OpenWindow);
  return server_->Listen(name);
}

bool DesktopShell::CatchUp() {
  // A running operation blocks the catch-up, except a recount.
  if (window_.Work().Busy() && window_.Work().Name() != engine::Operation::Recount) return false;
  auto& ini = window_.Core().Settings();
  // now_ is the clock given to the constructor, so the due check can be run at any chosen time.
  if (!engine::CatchUpDue(ini, now_())) return false;
  // A window hidden in the tray starts the run without asking. Any answer but Yes, including
  // closing the box (which Ask answers as No), cancels.
  if (window_.isVisible() &&
      dialogs_.Ask(&window_, ProgramTitle, engine::CatchUpQuestion, platform::Buttons::YesNo) != platform::Answer::Yes)
    return false;
  // Set before BackupNow so that BackupEnded, whenever it arrives, shows the notice.
  notifyEnd_ = true;
  window_.BackupNow(std::nullopt);
  return true;
}

void DesktopShell::ShowHelp(int topic) {
  // The wait cursor covers the viewer's creation and page load; it is restored in the same call.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The viewer deletes itself on close and the QPointer goes null, so the next request builds a
  // fresh one.
  if (!help_) {
    help_ = new HelpViewer;
    help_->setAttribute(Qt::WA_DeleteOnClose);
  }
  help_->ShowTopic(topic);
  help_->show();
  help_->raise();
  help_->activateWindow();
  QApplication::restoreOverrideCursor();
}

void DesktopShell::ShowTips(bool atStartUp) {
  // A new dialog each time, deleted on close. open() returns at once, window-modal.
  auto* tips = new TipsDialog(window_.Core().Settings(), atStartUp, &window_);
  tips->setAttribute(Qt::WA_DeleteOnClose);
  tips->open();
}

void DesktopShell::OpenWindow() {
  window_.Core().SetOpenedFromTray();
  // showNormal also restores a window hidden in the tray or minimised.
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void DesktopShell::BackupFromTray() {
  notifyEnd_ = true;
  window_.BackupNow(std::nullopt);
}

void DesktopShell::Exit() {
  // Marks this close as a real exit, so the close filter skips the keep-running question.
  exiting_ = true;
  window_.close();
}

void DesktopShell::BackupEnded(bool ok, const QString& archiveName, quint64 bytes) {
  // A backup started from the window leaves notifyEnd_ false and ends silently. Clearing the flag
  // gives one notice per marked run.
  if (!notifyEnd_) return;
  notifyEnd_ = false;
  if (ok) {
    // SizeText may give nothing; then the parenthesis is left out and the text reads "<archive>
    // was written."
    const auto size = engine::SizeText(bytes);
    Notify("Backup complete",
           archiveName + (size ? " (" + QString::fromStdString(*size) + ")" : QString()) + " was written.", false);
  } else {
    Notify("Backup not complete",
           "The backup did not complete. The Backup Catalog and the System Log say what happened.", true);
  }
}

void DesktopShell::Notify(const QString& title, const QString& text, bool failure) {
  // The tray's Notify returns true when it could show a balloon; only otherwise is the box used.
  if (tray_->Notify(title, text, failure)) return;
  // One box at a time: a newer notice replaces one still open.
  if (!notice_) {
    notice_ = new QMessageBox(&window_);
    notice_->setObjectName("NoticeBox");
    notice_->setAttribute(Qt::WA_DeleteOnClose);
    notice_->setWindowModality(Qt::NonModal);
    notice_->setStandardButtons(QMessageBox::Ok);
  }
  notice_->setIcon(failure ? QMessageBox::Warning : QMessageBox::Information);
  // The title again inside the box, where a desktop without a window
  // manager's frame would not show it.
  notice_->setWindowTitle(title);
  // Escaping keeps any markup-like characters in the title as plain text inside the bold tags.
  notice_->setText("<b>" + title.toHtmlEscaped() + "</b>");
  notice_->setInformativeText(text);
  notice_->show();
  notice_->raise();
}

bool DesktopShell::eventFilter(QObject* watched, QEvent* event) {
  // Only the main window is handled here; events of other watched objects pass on unchanged.
  if (watched != &window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show:
      // Tips are considered only on the first Show, not when the window returns from the tray. The
      // deferral lets the window appear before the dialog opens over it.
      if (!shownOnce_) {
        shownOnce_ = true;
        if (window_.Core().Settings().Read(settings::keys::Tipoftheday))
          QTimer::singleShot(0, this, [this] { ShowTips(true); });
      }
      break;
    // Without a tray the window stays minimised in the normal way. The hide is deferred until the
    // state change has been handled.
    case QEvent::WindowStateChange:
      // Minimised into the tray, where there is one.
      if (window_.isMinimized() && tray_->Shown()) QTimer::singleShot(0, &window_, &QWidget::hide);
      break;
    case QEvent::Close: {
      // A real exit, or a desktop with a tray, skips the question and goes on towards quitting.
      if (!exiting_ && !tray_->Shown()) {
        const auto answer = dialogs_.Ask(&window_, ProgramTitle, KeepRunningQuestion, platform::Buttons::YesNo);
        if (answer == platform::Answer::Yes) {
          window_.hide();
          // Ignoring the close and consuming the event keeps the window alive, only hidden.
          event->ignore();
          return true;
        }
      }
      // The window shuts the core down; a busy one closes itself again
      // once its work has stopped, and comes back here.
      if (!window_.Work().Busy()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ui
