#pragma once
// The icon in the desktop's notification area and its menu: open the
// window, write a backup now, exit. The icon turns while a backup runs and
// is put back when the area's host starts again. What it needs of the
// desktop is a TrayHost, so tests can stand in for a desktop without one.

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ui {

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Whether the desktop has a notification area now.
  virtual bool Available() = 0;
  virtual void Show(const QIcon& icon, const QString& hint, QMenu* menu) = 0;
  virtual void Hide() = 0;
  virtual void SetIcon(const QIcon& icon) = 0;
  virtual void Notify(const QString& title, const QString& text, bool failure) = 0;
};

// The desktop's own notification area.
class SystemTrayHost : public TrayHost {
 public:
  SystemTrayHost();
  ~SystemTrayHost() override;
  bool Available() override;
  void Show(const QIcon& icon, const QString& hint, QMenu* menu) override;
  void Hide() override;
  void SetIcon(const QIcon& icon) override;
  void Notify(const QString& title, const QString& text, bool failure) override;
  // Where the icon sits on the screen; empty where the host does not say.
  QRect Geometry() const;

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
};

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* Hint = "Tallowick Backup! Never lose your info again!";

  explicit TrayIcon(TrayHost& host, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Whether the icon is in a notification area now.
  bool Shown() const { return shown_; }
  QMenu* Menu() const { return menu_.get(); }
  QAction* OpenAction() const { return open_; }
  QAction* BackupAction() const { return backup_; }
  QAction* ExitAction() const { return exit_; }
  void SetAnimated(bool on);
  bool Animated() const { return animation_.isActive(); }
  // Checks for a notification area that came (back); the timer does it too.
  void Recheck();
  // A balloon at the icon; false, and nothing shown, while no notification
  // area holds the icon (the caller then tells the user another way).
  bool Notify(const QString& title, const QString& text, bool failure);

 signals:
  void OpenRequested();
  void BackupRequested();
  void ExitRequested();

 private:
  TrayHost& host_;
  std::unique_ptr<QMenu> menu_;
  QAction *open_, *backup_, *exit_;
  QTimer animation_, watch_;
  int frame_ = 0;
  bool shown_ = false;
};

}  // namespace ui
