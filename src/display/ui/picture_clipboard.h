// A picture to the clipboard, as a vector picture (SVG, with a bitmap of it
// beside for programs that take no SVG) or as a bitmap. Any window that
// copies what it draws uses these: it hands over a function that draws the
// picture at a given size.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace movanta::display {

using PictureDraw = std::function<void(QPainter& p, QSize size)>;

/// The picture drawn by `draw` as an SVG document.
QByteArray pictureSvg(QSize size, const PictureDraw& draw, const QString& title = {});
/// The picture as SVG ("image/svg+xml") on the clipboard, with its bitmap.
void copyPictureSvg(QSize size, const PictureDraw& draw, const QString& title = {});
/// A bitmap on the clipboard.
void copyPictureBitmap(const QImage& image);

}  // namespace movanta::display
