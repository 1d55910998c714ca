#pragma once
// The main window: the banner with the status text, the left pane's command
// bars, the section header, the pages and the status bar. It is also the
// core's user-interface and activity port: every call may come from the
// worker thread and is carried over to the GUI thread, questions waiting
// there for their answer.

#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MonitorList.h"
#include "engine/ProgramCore.h"
#include "engine/Scheduler.h"
#include "platform/ShellFolders.h"
#include "platform/UserPort.h"
#include "restore/RepairForm.h"
#include "restore/MomentRestore.h"
#include "restore/RestorePage.h"
#include "settings/FolderMonitors.h"
#include "ui/Worker.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace ui {

class ActivityLight;
class BackupSources;
class CatalogPage;
class CommandBar;
class Dialogs;
class DiscWriter;
class MonitorPage;
class RepairDialog;
class RestorePageWidget;
class MomentDialog;
class SchedulePanel;
class SystemLogPage;

// The pages in the order of their indices, which are also the help topics'
// and the section pictures' indices.
enum class Section { Backup = 0, Restore = 1, Catalog = 2, SystemLog = 3, Assist = 4 };

class MainWindow : public QMainWindow, public platform::UserPort, private restore::RestoreWindow {
  Q_OBJECT
  friend class BackupSources;

 public:
  MainWindow(std::vector<std::string> arguments, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The core's start-up; throws as TProgramCore::Start does.
  void Start();
  engine::TProgramCore& Core() { return *core_; }
  Worker& Work() { return worker_; }
  MonitorPage* Monitors() const { return monitorPage_; }
  CatalogPage* Catalog() const { return catalogPage_; }
  SystemLogPage* SystemLog() const { return logPage_; }
  RestorePageWidget* RestoreView() const { return restoreView_; }
  restore::TRestorePage& RestoreState() { return *restorePage_; }
  const engine::MonitorList& MonitorRows() const { return *monitorList_; }
  BackupSources* Sources() const { return sources_.get(); }
  CommandBar* Bar(const char* name) const;
  Section CurrentSection() const;

  // Section switches.
  void ShowSection(Section section);
  void OpenCatalog(bool fromHeader);
  void ViewSystemLog();

  // Commands.
  void BackupNow(std::optional<int> runType);  // nullopt: the default type
  void StopWork();
  void AddMonitor();
  void EditMonitor();
  void DeleteMonitor();
  void CopyMonitor();
  void PasteMonitor();
  void RecountMonitors();
  void ClearLog();
  void CatalogItemClicked(const QString& item);
  void RestoreFromCatalog();
  void LoadArchive();
  void ListArchive(const std::string& fileName);
  void RestoreArchive();
  void CloseArchive();
  void RestoreSnapshotFromArchive();
  // "Restore a Moment...": the dialog, and its two steps on the worker.
  void OpenMomentRestore();
  void FindMoment();
  void RestoreMoment();
  void ApplySchedule();
  void OpenRepair();
  void OpenNetworkServer();
  void ShowAbout();
  void ShowHelpTopic(int topic);
  // The scheduler on another clock (tests drive the alarm with it).
  void SetSchedulerClock(engine::TScheduler::Clock now);
  void OpenSettings();
  // The disc commands of the Utilities menu, on the worker.
  void ShowDiscInformation();
  void FormatDisc(bool quick);
  // The CD/DVD writer backups to disc go through; null before Start.
  DiscWriter* Disc() const { return disc_.get(); }
  // JoblistTimer: the schedule is kept up to date and scheduled runs may start.
  bool ScheduleTimerActive() const { return joblistTimer_.isActive(); }

  // UserPort.
  void ShowMessage(std::string_view title, std::string_view text) override;
  platform::Answer Ask(std::string_view title, std::string_view text, platform::Buttons buttons) override;
  std::optional<std::string> InputPassword(std::string_view caption, std::string_view prompt) override;
  // ActivityPort.
  void SetStatus(std::string_view text) override;
  void SetProgress(int percent) override;
  void SetActivityLight(bool on) override;
  void SetBusyCursor(bool on) override;
  void SetTrayAnimated(bool on) override;
  void SetTimers(bool on) override;
  void SetRunTotals(std::uint64_t files, std::string_view sizeText) override;
  void Refresh(platform::View view) override;

 signals:
  // For the tray icon, the tips and the help around the window.
  void HelpRequested(int topic);
  void TipsRequested();
  void TrayAnimationChanged(bool on);
  void ScheduledBackupStarting();
  void BackupEnded(bool ok, const QString& archiveName, quint64 bytes);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // RestoreWindow.
  void StartRestoreTimer() override;

  void BuildWindow();
  void BuildMenus();
  QWidget* BuildLeftPane();
  QWidget* BuildStatusBar();
  void SetHeader(const QString& title, const QString& description, int picture);
  void ShowMonitorRows();
  void ShowIndicators(bool startUp);
  void ShowRestoreTotals();
  void RefreshSchedule();
  void ClockTick();
  void UpdateCommands();
  // Runs long work on the worker; refused with a message while other work runs.
  bool RunWork(const char* name, Worker::Work work, std::function<void()> done = {});
  void RestoreOnWorker(bool fromTimer);
  void ListOnWorker(std::function<void()> list);
  // The writer over the configured drive, made again when the settings change.
  void StartDiscWriter();

  Dialogs& dialogs_;
  std::unique_ptr<engine::TProgramCore> core_;
  std::unique_ptr<settings::FolderMonitors> folderMonitors_;
  std::unique_ptr<engine::MonitorList> monitorList_;
  std::unique_ptr<engine::TScheduler> scheduler_;
  std::unique_ptr<restore::TRestorePage> restorePage_;
  std::unique_ptr<BackupSources> sources_;
  platform::SystemRegistry registry_;
  Worker worker_;
  std::unique_ptr<DiscWriter> disc_;

  QLabel* infoText_ = nullptr;
  QLabel* sectionTitle_ = nullptr;
  QLabel* sectionPicture_ = nullptr;
  QLabel* sectionInfo_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QStackedWidget* detailPages_ = nullptr;
  MonitorPage* monitorPage_ = nullptr;
  CatalogPage* catalogPage_ = nullptr;
  SystemLogPage* logPage_ = nullptr;
  RestorePageWidget* restoreView_ = nullptr;
  SchedulePanel* schedulePanel_ = nullptr;
  RepairDialog* repairDialog_ = nullptr;
  std::unique_ptr<restore::TRepairForm> repairForm_;
  MomentDialog* momentDialog_ = nullptr;
  std::unique_ptr<restore::TMomentRestore> moment_;
  std::vector<CommandBar*> bars_;
  QProgressBar* progress_ = nullptr;
  ActivityLight* light_ = nullptr;
  QLabel* clock_ = nullptr;
  QToolButton* stop_ = nullptr;
  QLabel *totalFiles_ = nullptr, *totalSize_ = nullptr, *nextBackup_ = nullptr;
  QLabel *archiveFiles_ = nullptr, *archiveSelected_ = nullptr, *archiveBytes_ = nullptr,
         *archiveBytesSelected_ = nullptr;
  QLabel *catalogBackedUp_ = nullptr, *catalogDestination_ = nullptr, *catalogFiles_ = nullptr;
  QLabel* logCount_ = nullptr;
  QAction* pasteMenuAction_ = nullptr;
  QToolButton* restoreArchiveItem_ = nullptr;  // Catalog bar
  QToolButton* restoreItems_[4] = {};          // Restore bar: Load, Restore, Close, Snapshot
  QToolButton* momentItem_ = nullptr;          // Restore bar: Restore a Moment...
  std::vector<QWidget*> startCommands_;        // off while the timers are off
  QTimer clockTimer_, joblistTimer_, restoreTimer_, discStatusTimer_;
  std::optional<std::string> catalogArchive_;
  int busyCursors_ = 0;
  bool trayAnimated_ = false;
  bool recountPending_ = false;
  bool closeWhenIdle_ = false;
  bool shutDown_ = false;
  bool startedWithArchive_ = false;
};

}  // namespace ui
