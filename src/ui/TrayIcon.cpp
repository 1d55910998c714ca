/*
 * Puts the program's icon and menu (open, back up now, exit) into the desktop's notification area
 * through a TrayHost. SystemTrayHost forwards each call to a QSystemTrayIcon it owns. TrayIcon
 * keeps shown_ as its view of whether a host holds the icon. A 2-second timer calls Recheck, which
 * shows the icon again whenever a host reappears. A 150 ms timer steps through the busy frames
 * while animation is on, and Notify asks the host again before it shows a balloon.
 */
#include "ui/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/ProgramIcon.h"

namespace ui {

SystemTrayHost::SystemTrayHost() : icon_(std::make_unique<QSystemTrayIcon>()) {}
SystemTrayHost::~SystemTrayHost() = default;

bool SystemTrayHost::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Icon, tooltip and menu are all set before the icon is shown, so it appears complete. The menu
// stays owned by the caller.
void SystemTrayHost::Show(const QIcon& icon, const QString& hint, QMenu* menu) {
  icon_->setIcon(icon);
  icon_->setToolTip(hint);
  icon_->setContextMenu(menu);
  // Hidden first, so a host that started again is asked to take the icon anew.
  icon_->hide();
  icon_->show();
}

QRect SystemTrayHost::Geometry() const { return icon_->geometry(); }

void SystemTrayHost::Hide() { icon_->hide(); }

void SystemTrayHost::SetIcon(const QIcon& icon) { icon_->setIcon(icon); }

void SystemTrayHost::Notify(const QString& title, const QString& text, bool failure) {
  // A hidden icon gets no balloon. The balloon is a warning on failure and information otherwise,
  // and it lasts 10,000 ms.
  if (icon_->isVisible())
    icon_->showMessage(title, text, failure ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 10'000);
}

// The menu has no Qt parent, so the unique_ptr owns it; the host only borrows the raw pointer.
TrayIcon::TrayIcon(TrayHost& host, QObject* parent) : QObject(parent), host_(host), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName("TrayMenu");
  open_ = menu_->addAction(ProgramIcon(), "Open Tallowick Backup!");
  open_->setObjectName("TrayOpen");
  backup_ = menu_->addAction("Write Backup Now");
  backup_->setObjectName("TrayBackupNow");
  backup_->setShortcut(QKeySequence("Ctrl+B"));
  menu_->addSeparator();
  exit_ = menu_->addAction("Exit");
  exit_->setObjectName("TrayExit");
  connect(open_, &QAction::triggered, this, &TrayIcon::OpenRequested);
  connect(backup_, &QAction::triggered, this, &TrayIcon::BackupRequested);
  connect(exit_, &QAction::triggered, this, &TrayIcon::ExitRequested);

  // The animation timer is only set up here. It starts in SetAnimated, and Animated() reads
  // whether it is running.
  animation_.setInterval(150);
  connect(&animation_, &QTimer::timeout, this, [this] {
    // The frame is stepped even while no host shows the icon, so the animation goes on from where
    // it is once the icon is back.
    frame_ = (frame_ + 1) % BusyFrames;
    if (shown_) host_.SetIcon(BusyIcon(frame_));
  });
  // A host that ends and starts again (a desktop restarted, a panel
  // replaced) has forgotten the icon.
  watch_.setInterval(2000);
  connect(&watch_, &QTimer::timeout, this, &TrayIcon::Recheck);
  watch_.start();
  // Called at once, so the icon appears without waiting the first 2 seconds.
  Recheck();
}

TrayIcon::~TrayIcon() {
  // The host is only asked to hide an icon this object believes it showed.
  if (shown_) host_.Hide();
}

void TrayIcon::Recheck() {
  const bool available = host_.Available();
  // Shows only on the change from not shown to available. While animating, it shows the current
  // busy frame so the icon returns in the busy state.
  if (available && !shown_) host_.Show(Animated() ? BusyIcon(frame_) : ProgramIcon(), Hint, menu_.get());
  // Copying the availability means that when a host goes away, shown_ turns false, and the host's
  // return then triggers Show again on a later check.
  shown_ = available;
}

bool TrayIcon::Notify(const QString& title, const QString& text, bool failure) {
  // The host may have gone since the last check.
  if (!shown_ || !host_.Available()) return false;
  // The host was asked for availability just above, but shown_ is left as it is; only Recheck
  // changes it.
  host_.Notify(title, text, failure);
  return true;
}

void TrayIcon::SetAnimated(bool on) {
  // Repeated calls with the same value do nothing, so the frame is not reset mid-animation.
  if (on == Animated()) return;
  if (on) {
    // The icon does not change right away. The first tick, 150 ms later, moves the frame to 1 and
    // sets that icon.
    frame_ = 0;
    animation_.start();
  } else {
    animation_.stop();
    // The program icon goes back at once only if a host holds the icon; otherwise Recheck shows it
    // when a host appears, since Animated() is then false.
    if (shown_) host_.SetIcon(ProgramIcon());
  }
}

}  // namespace ui
