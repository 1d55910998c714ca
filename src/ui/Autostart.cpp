#include "ui/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ui {

QString AutostartFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/tallowick.desktop";
}

QString AutostartCommand() {
  QString path = QCoreApplication::applicationFilePath();
  // Quoted as the desktop entry format wants a path with blanks.
  if (path.contains(' ')) path = '"' + path + '"';
  return path;
}

bool AutostartEnabled(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // An entry the user switched off in the desktop's own settings counts as off.
  const QByteArray text = f.readAll();
  return !text.contains("\nHidden=true") && !text.contains("X-GNOME-Autostart-enabled=false");
}

bool SetAutostart(const QString& file, bool on, const QString& command) {
  if (!on) return !QFileInfo::exists(file) || QFile::remove(file);
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tallowick Backup\n"
      "Comment=Backs up your folders on your schedule\n"
      "Icon=tallowick\n"
      "Exec=" +
      command.toUtf8() +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n");
  return f.commit();
}

}  // namespace ui
