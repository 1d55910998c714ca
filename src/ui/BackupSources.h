#pragma once
// The backup sources in the window: the assistant page, the application
// folder, e-mail and snapshot set-up dialogs, "Take a System Snapshot Now",
// the snapshot step of the window's backups and the restore page's
// snapshot hand-over. Whatever counts files or runs the snapshot tool runs
// on the window's worker.

#include <QObject>
#include <memory>

#include "engine/RunSource.h"
#include "platform/ProcessRunner.h"
#include "sources/AssistantDataSets.h"
#include "sources/DesktopFolders.h"
#include "sources/EmailStores.h"
#include "sources/SystemSnapshot.h"

namespace ui {

class AssistantPage;
class MainWindow;

class BackupSources : public QObject {
  Q_OBJECT
 public:
  // After the core's start: it needs the settings and the working folder.
  explicit BackupSources(MainWindow& window);
  ~BackupSources() override;

  AssistantPage* Page() const { return page_; }
  sources::TAssistant& Assistant() { return *assistant_; }
  // The ticks of the last "Apply", read again.
  void LoadTicks();

  void Apply();
  // The status line and the assistant's button: the set-up where snapshots
  // can be taken here, else the message that they cannot.
  void OpenSnapshotSetup();
  void OpenEmail();
  void OpenAppFolders(bool manual);
  void TakeSnapshotNow();

  restore::SnapshotLauncher& Launcher() { return *unpacker_; }
  engine::SnapshotSourceFactory SnapshotSource();

 private:
  MainWindow& w_;
  platform::SystemProcessRunner runner_;
  sources::DesktopRegistry registry_;
  std::unique_ptr<sources::TAssistant> assistant_;
  std::unique_ptr<sources::SnapshotUnpacker> unpacker_;
  std::unique_ptr<sources::TEmailForm> email_;
  AssistantPage* page_;
};

}  // namespace ui
