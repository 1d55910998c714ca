#pragma once
// What makes the desktop program live on the desktop around its main
// window: the tray icon and its menu, the window hidden in the tray or
// shown where there is none, the tip of the day, the help viewer and F1,
// the notice at the end of a backup the user did not watch, the catch-up of
// a missed backup at start-up, and a second start that brings this one to
// the front.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/DateTime.h"
#include "ui/HelpViewer.h"

namespace ui {

class Dialogs;
class F1Help;
class InstanceServer;
class MainWindow;
class TrayHost;
class TrayIcon;

class DesktopShell : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<platform::TDateTime()>;
  DesktopShell(MainWindow& window, Dialogs& dialogs, TrayHost& host, Clock now = platform::Now);
  ~DesktopShell() override;

  TrayIcon& Tray() { return *tray_; }
  HelpViewer* Help() const { return help_; }
  // After the window's start: the window in the tray where there is one (and
  // no archive was named), shown otherwise; then the catch-up.
  void Begin(bool showWindow);
  // Listens for a second start; false when the socket could not be made.
  bool Listen(const QString& name);

  void ShowHelp(int topic);
  void ShowTips(bool atStartUp);
  void OpenWindow();
  void BackupFromTray();
  void Exit();
  // A notice for the user: a balloon at the tray icon, or where no
  // notification area holds the icon, a box beside the window that does not
  // wait for an answer, so a notice is never lost and never stops work.
  void Notify(const QString& title, const QString& text, bool failure);
  QMessageBox* NoticeBox() const { return notice_; }

  // Starts the catch-up run when one is due; asked first while the window
  // is shown. Whether a run started.
  bool CatchUp();

  static constexpr const char* KeepRunningQuestion =
      "There is no notification area on this desktop to keep Tallowick Backup! in. Keep it running in the "
      "background, so that scheduled backups still run? Start Tallowick Backup! again to bring this window back.";

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BackupEnded(bool ok, const QString& archiveName, quint64 bytes);

  MainWindow& window_;
  Dialogs& dialogs_;
  Clock now_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<F1Help> f1_;
  QPointer<HelpViewer> help_;
  QPointer<QMessageBox> notice_;
  InstanceServer* server_ = nullptr;
  bool notifyEnd_ = false;
  bool exiting_ = false;
  bool shownOnce_ = false;
};

}  // namespace ui
