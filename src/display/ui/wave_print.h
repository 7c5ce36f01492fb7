// Printed pages and pictures of the waveform: every page and picture is
// drawn by `paintWaveforms` on a copy of the view, never on the view the
// window shows, so printing leaves the screen as it was. A job is a list of
// pages, each drawn on its own, so that a long job can be drawn a page at a
// time between the blocks the window takes in.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

#include "config/settings.h"
#include "display/print_pages.h"
#include "display/view_model.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QIODevice;

namespace movanta::display {

/// The font a stored font setting names (the default font where it names
/// none, `fallbackSize` points where it has no size).
QFont settingsFont(const config::FontSpec& f, int fallbackSize);

/// A page's size and its margins and line spacing in the device's pixels.
struct PageMetrics {
    int width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0, lineSpace = 0;
    double ppcm = 1.0;
};
PageMetrics pageMetrics(int width, int height, double dpi, const PrintProp& p);
PageMetrics pageMetrics(const QPaintDevice& dev, const PrintProp& p);

/// The pages of one print job, drawn one at a time.
class PageJob {
public:
    using Draw = std::function<void(QPainter&)>;
    void add(Draw d) { m_pages.push_back(std::move(d)); }
    int count() const { return static_cast<int>(m_pages.size()); }
    void draw(int k, QPainter& p) const { m_pages.at(static_cast<std::size_t>(k))(p); }

private:
    std::vector<Draw> m_pages;
};

/// The marks as the window shows them, for the printed pages.
struct PrintMarks {
    bool shown = false;                // marks on the pages at all
    std::array<int32_t, 2> frame{};    // frames of the buffer under Mark1, Mark2
    std::array<QString, 2> texts;      // label texts (lines split at '\n')
    std::array<int32_t, 2> labelTop{}; // label tops on the screen
    std::array<int32_t, 2> row{};      // mark rows on the screen
    int32_t screenHeight = 2;          // plot height on the screen
    std::array<QColor, 2> colour{QColor(255, 255, 0), QColor(255, 0, 0)};  // white-background scheme
    bool transparent = true;           // labels without a background
};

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
    /// Cover lines (printed before everything when not empty).
    QStringList cover;
    PrintMarks marks;
    /// The oscilloscope's settings while its picture is shown.
    const config::OscilSettings* oscil = nullptr;
    double now = 0.0;  // the print date-time (days)
};

/// Adds the job's pages, laid out for `dev` (a printer, a PDF writer or a
/// preview image with the printer's resolution). `m` is the page of `dev`.
/// Returns the number of waveform pages (0 without a view buffer).
int addWavePages(PageJob& out, const WavePrintJob& job, QPaintDevice* dev, const PageMetrics& m);
/// Text pages (`lines` under `title`).
void addTextPages(PageJob& out, const QStringList& lines, const QString& title, const PrintProp& prop,
                  const QFont& font, double now, QPaintDevice* dev, const PageMetrics& m);
/// Cover pages: the lines, header with the date when set, footer without page number.
void addCoverPages(PageJob& out, const QStringList& lines, const PrintProp& prop, const QFont& font,
                   double now, QPaintDevice* dev, const PageMetrics& m);
/// The waveform pages alone, without cover and trigger information: page
/// `k` as the preview draws it.
PageJob wavePagesOnly(const WavePrintJob& job, QPaintDevice* dev, const PageMetrics& m);

/// Draws the job's pages into `dev` (a PDF writer or a printer whose
/// painter the caller has not begun). Returns the number of pages, 0 when
/// there is nothing to print (no view buffer) or the device cannot paint.
int paintWaveJob(QPagedPaintDevice& dev, const WavePrintJob& job);

/// Draws text pages (`lines` under `title`) into `dev`.
int paintTextJob(QPagedPaintDevice& dev, const QStringList& lines, const QString& title,
                 const PrintProp& prop, const QFont& font, double now);

/// Sets up a PDF writer as pages go without a printer: A4 landscape at
/// 300 dots per inch.
void setupPdfPage(QPagedPaintDevice& pdf);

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
    /// Marks drawn over the picture (one pixel wide), with their labels.
    PrintMarks marks;
    const config::OscilSettings* oscil = nullptr;
};
/// Draws the picture into `p` (already begun) at its origin.
void paintPicture(QPainter& p, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o);
/// The picture as SVG into `out`; false when it cannot be written.
bool writeWaveSvg(QIODevice& out, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o);
QImage renderWaveImage(const config::Configuration& cfg, const ViewModel& view,
                       const PictureOptions& o);

}  // namespace movanta::display
