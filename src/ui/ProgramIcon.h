#pragma once
// The program's own icon: the window's, the tray's, the desktop entry's;
// and the frames the tray shows while a backup runs.

#include <QIcon>
#include <QPixmap>

namespace ui {

QPixmap ProgramPicture(int size);
QIcon ProgramIcon();
// The icon with a turning arc over it; frame 0 .. BusyFrames - 1.
inline constexpr int BusyFrames = 8;
QIcon BusyIcon(int frame);

}  // namespace ui
