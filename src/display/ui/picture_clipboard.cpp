/*
 * Puts a picture on the clipboard. For the SVG form, the caller's draw function runs twice: once
 * into an in-memory SVG document and once into a white bitmap at the same size. Both results go
 * into one mime object. The bitmap form hands a finished image straight to the clipboard.
 */
#include "display/ui/picture_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>

namespace movanta::display {

// The SVG is written into `bytes` through the buffer. The view box equals the size, so one SVG
// unit is one pixel of the drawing. When the painter cannot begin on the generator, an empty array
// comes back.
QByteArray pictureSvg(QSize size, const PictureDraw& draw, const QString& title) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    QPainter p;
    if (!p.begin(&svg)) return {};
    draw(p, size);
    p.end();
    return bytes;
}

void copyPictureSvg(QSize size, const PictureDraw& draw, const QString& title) {
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), pictureSvg(size, draw, title));
    // The bitmap has no alpha and starts white, so parts the draw function leaves unpainted come
    // out white rather than undefined.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    draw(p, size);
    p.end();
    mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
}

void copyPictureBitmap(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

}  // namespace movanta::display
