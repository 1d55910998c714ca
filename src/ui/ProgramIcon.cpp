/*
 * Renders the program's SVG artwork into square pixmaps and packs several sizes of them into
 * icons. BusyIcon draws an orange quarter arc over each size, and its start angle steps with the
 * frame number, so a run of frames makes the arc turn.
 */
#include "ui/ProgramIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ui {

QPixmap ProgramPicture(int size) {
  QPixmap pixmap(size, size);
  // The pixmap is cleared to transparent first, so the areas the artwork leaves unpainted stay
  // see-through instead of holding undefined pixels.
  pixmap.fill(Qt::transparent);
  QSvgRenderer svg(QStringLiteral(":/art/tallowick.svg"));
  QPainter painter(&pixmap);
  svg.render(&painter);
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(ProgramPicture(size));
  return icon;
}

QIcon BusyIcon(int frame) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap pixmap = ProgramPicture(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke width grows with the icon but never drops below 2: 16 px gives 2, and 48 px gives
    // 6.
    const qreal pen = std::max(2.0, size / 8.0);
    painter.setPen(QPen(QColor("#f3a33a"), pen, Qt::SolidLine, Qt::RoundCap));
    // The rectangle is inset by half the pen so the stroke stays inside the pixmap. Size 48 with
    // pen 6 gives the rect 3,3,42,42. Arc angles are in sixteenths of a degree, so frame 1 starts
    // 45 degrees clockwise from frame 0.
    const QRectF r(pen / 2, pen / 2, size - pen, size - pen);
    // A quarter circle that goes round once every BusyFrames frames.
    painter.drawArc(r, -frame * (360 / BusyFrames) * 16, 90 * 16);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace ui
