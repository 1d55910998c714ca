#pragma once
// The program's entry in the desktop's log-in start folder
// (~/.config/autostart): present means the program starts in the tray when
// the user logs in.

#include <QString>

namespace ui {

// The entry's file for this user.
QString AutostartFile();
// The command the entry runs: this program, in the tray.
QString AutostartCommand();
bool AutostartEnabled(const QString& file);
// Writes or removes the entry; false when that failed.
bool SetAutostart(const QString& file, bool on, const QString& command);

}  // namespace ui
