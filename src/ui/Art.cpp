/*
 * Builds the program's icons and pictures from the SVG drawings in the resources. Icons prefer the
 * desktop theme, while the section and banner pictures go through Render, which draws at the
 * screen's pixel ratio.
 */
#include "ui/Art.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <QSvgRenderer>

namespace ui {
namespace {

QPixmap Render(const QString& file, QSize size) {
  // Before the application object exists there is no screen to ask, so the ratio falls back to 1.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(size * ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer svg(file);
  QPainter painter(&pixmap);
  svg.render(&painter);
  // With a ratio of 2, a 32 x 32 request draws on 64 x 64 pixels but lays out as 32 x 32, which
  // keeps it sharp.
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace

QIcon Icon(const char* themeName, const char* own) {
  return QIcon::fromTheme(QString::fromLatin1(themeName), QIcon(QStringLiteral(":/art/%1.svg").arg(own)));
}

QPixmap SectionPicture(int index, int size) {
  return Render(QStringLiteral(":/art/section%1.svg").arg(index), {size, size});
}

QPixmap BannerPicture(int height) {
  // The drawing is 250 x 39; keep its proportions.
  return Render(QStringLiteral(":/art/banner.svg"), {height * 250 / 39, height});
}

}  // namespace ui
