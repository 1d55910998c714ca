// The desktop program: the main window over the program's core, living in
// the tray.

#include <QApplication>
#include <QMessageBox>

#include "platform/Paths.h"
#include "settings/SettingsDamage.h"
#include "ui/DesktopShell.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/SingleInstance.h"
#include "ui/TrayIcon.h"
#include "ui/SignalShutdown.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tallowick Backup");
  QApplication::setDesktopFileName("tallowick");
  QApplication::setWindowIcon(ui::ProgramIcon());
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // A second start shows the running program instead.
  const QString socketName = ui::InstanceSocketName(platform::WorkingFolder());
  if (ui::ShowRunningInstance(socketName)) return 0;
  ui::Dialogs dialogs;
  ui::MainWindow window(arguments, dialogs);
  try {
    window.Start();
  } catch (const std::exception& e) {
    // Another instance owns the working folder, or the settings do not read.
    QMessageBox::critical(nullptr, ui::ProgramTitle, QString::fromUtf8(e.what()));
    return 1;
  }
  // A termination signal ends the program as closing it does.
  ui::SignalShutdown onSignals([&window] { ui::CloseThenQuit(window, [] { QCoreApplication::quit(); }); });
  ui::SystemTrayHost tray;
  ui::DesktopShell shell(window, dialogs, tray);
  shell.Listen(socketName);
  // An archive named at start is opened for restore, in sight.
  bool archiveNamed = false;
  for (const auto& a : arguments) archiveNamed = archiveNamed || a.ends_with(".HKN");
  shell.Begin(archiveNamed);
  return app.exec();
}
