// "Settings...": the settings dialog over the window's core, its drive list
// from the disc layer and its connection test on the worker.

#include "disc/BurnerModule.h"
#include "engine/Operation.h"
#include "remote/FtpClient.h"
#include "remote/FtpStep.h"
#include "ui/Autostart.h"
#include "ui/DiscWriter.h"
#include "ui/DriveList.h"
#include "ui/MainWindow.h"
#include "ui/SettingsDialog.h"

namespace ui {

void MainWindow::OpenSettings() {
  if (findChild<SettingsDialog*>()) return;
  auto log = [this](const std::string& line) { core_->DeviceLog().Append(line); };
  SettingsServices services;
  SetBusyCursor(true);
  services.drives = ScanDrives(core_->Settings(), core_->WorkingFolder(), log);
  SetBusyCursor(false);
  services.computerName = ComputerNameForArchives();
  services.log = log;
  services.testConnection = [this, log] {
    RunWork(engine::Operation::FtpTest, [this, log](std::stop_token) {
      SetBusyCursor(true);
      auto client = remote::MakeFtpClient();
      remote::FtpUpload ftp(core_->Settings(), *client, *this, log);
      ftp.TestConnection();
      SetBusyCursor(false);
    });
  };
  services.discStatusWatch = [this](bool on) {
    if (disc_) disc_->Module().SetDiskStatusWatch(on);
  };
  services.autostartFile = AutostartFile();
  services.autostartCommand = AutostartCommand();
  auto* dialog = new SettingsDialog(core_->Settings(), dialogs_, std::move(services), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &SettingsDialog::HelpRequested, this, &MainWindow::ShowHelpTopic);
  // The scheduler controls and the next-backup line follow the new schedule.
  // The drive scan took the drive layer over: the writer is made again,
  // on the drive the settings now name, unless a run is using it.
  connect(dialog, &QDialog::finished, this, [this] {
    if (!worker_.Busy()) StartDiscWriter();
  });
  connect(dialog, &SettingsDialog::ScheduleSaved, this, [this] { Refresh(platform::View::Schedule); });
  dialog->open();
}

}  // namespace ui
