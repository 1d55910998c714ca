#pragma once
// The program's pictures: icons from the desktop's theme where it has them,
// our own drawings otherwise, and the banner and section pictures, which are
// always our own.

#include <QIcon>
#include <QPixmap>

namespace ui {

// themeName is a freedesktop icon name; own is the name of our drawing.
QIcon Icon(const char* themeName, const char* own);
// The section picture MenuPic shows for a section index (0-4).
QPixmap SectionPicture(int index, int size);
QPixmap BannerPicture(int height);

}  // namespace ui
