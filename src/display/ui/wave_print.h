// Printed pages and pictures of the waveform: every page and picture is
// drawn by `paintWaveforms` on a copy of the view, never on the view the
// window shows, so printing leaves the screen as it was.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "config/settings.h"
#include "display/print_pages.h"
#include "display/view_model.h"

class QPagedPaintDevice;
class QIODevice;

namespace movanta::display {

/// The font a stored font setting names (the default font where it names
/// none, `fallbackSize` points where it has no size).
QFont settingsFont(const config::FontSpec& f, int fallbackSize);

/// A waveform print job.
struct WavePrintJob {
    const config::Configuration* config = nullptr;
    const ViewModel* view = nullptr;  // copied page by page, never changed
    PrintProp prop;                   // as applied (normalised)
    QFont printerFont;                // header, title, footer, text pages
    QFont waveFont;                   // the waveform picture
    QString title;                    // the view's source description
    /// Text pages before the waveform (the trigger information) and their title.
    QStringList prelude;
    QString preludeTitle;
    double now = 0.0;  // the print date-time (days)
};

/// Draws the job's pages into `dev` (a PDF writer or a printer whose
/// painter the caller has not begun). Returns the number of pages, 0 when
/// there is nothing to print (no view buffer) or the device cannot paint.
int paintWaveJob(QPagedPaintDevice& dev, const WavePrintJob& job);

/// Draws text pages (`lines` under `title`) into `dev`.
int paintTextJob(QPagedPaintDevice& dev, const QStringList& lines, const QString& title,
                 const PrintProp& prop, const QFont& font, double now);

/// The job as a PDF file (A4 landscape, 300 dots per inch), written beside
/// `path` and renamed into place once whole. False with `error` set when the
/// file cannot be written.
bool printWaveToPdf(const QString& path, const WavePrintJob& job, QString* error = nullptr);

/// A picture of the view as it stands (its X start and display width).
struct PictureOptions {
    QSize size{1000, 600};
    bool colour = true;
    bool whiteBackground = true;
    int xDivisions = 8;
    qreal lineWidth = 1.0;
    QFont font;
};
/// The picture as SVG into `out`; false when it cannot be written.
bool writeWaveSvg(QIODevice& out, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o);
QImage renderWaveImage(const config::Configuration& cfg, const ViewModel& view,
                       const PictureOptions& o);

}  // namespace movanta::display
