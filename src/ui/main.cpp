// The desktop program: the main window over the program's core.

#include <QApplication>
#include <QMessageBox>

#include "settings/SettingsDamage.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/SignalShutdown.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tallowick Backup");
  QApplication::setDesktopFileName("tallowick");
  std::vector<std::string> arguments(argv + 1, argv + argc);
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
  // Shown at once: until the tray icon exists it is the only way in.
  window.show();
  return app.exec();
}
