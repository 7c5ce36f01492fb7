/*
 * Turns a waveform view into paged print jobs, PDF files, SVG pictures and raster pictures. Each
 * page is a closure added to a PageJob. The closures capture metrics, fonts and texts by value and
 * share one copied ViewModel and one render scratch, so the pages can be drawn after the caller's
 * job is gone. addWavePages queues cover pages, then prelude text pages, then waveform pages;
 * drawAll paints a job onto a paged device, starting a new page between pages. Single pictures go
 * through paintPicture on a local copy of the view, with marks laid over the waveform by the same
 * drawMarks.
 */
#include "display/ui/wave_print.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <memory>

#include "config/persistence.h"
#include "config/ui/fonts.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// Header at the top margin and footer above the bottom margin, centred
/// between the side margins.
void drawFrame(QPainter& p, const PageMetrics& m, const QFont& font, const QString& header,
               const QString& footer) {
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font, p.device());
    // The width between the side margins is at least 1, so oversized margins still give a valid
    // text rectangle.
    const int w = std::max(1, m.width - m.left - m.right);
    if (!header.isEmpty())
        p.drawText(QRect(m.left, m.top, w, fm.height()), Qt::AlignHCenter | Qt::AlignTop, header);
    if (!footer.isEmpty())
        p.drawText(QRect(m.left, m.height - fm.height() - m.bottom, w, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, footer);
}

int lineHeight(const QFont& font, QPaintDevice* dev, const PageMetrics& m) {
    const QFontMetrics fm(font, dev);
    // The height of "lg" covers both ascender and descender; the configured line space is added on
    // top, in device pixels.
    return fm.boundingRect(QStringLiteral("lg")).height() + m.lineSpace;
}

/// Where the marks go on one picture and how they look.
struct MarkDrawing {
    QRect picture;            // on the page
    int32_t pageStart = 0;    // the page's X start (frames)
    int32_t pageWidth = 1;    // its display width
    int S = 4, U = 2, Wm = 1; // margins and the width positions spread over
    bool fixedScale = false;
    bool colour = true;
    bool blackBackground = false;  // a copy on black
    bool printed = true;      // printed pages: Mark1 three pixels wide
};

void drawMarks(QPainter& p, const PrintMarks& mk, const MarkDrawing& d, const QFont& font) {
    if (!mk.shown) return;
    p.save();
    p.setFont(font);
    const QFontMetrics fm(font, p.device());
    const QColor ink = d.blackBackground ? Qt::white : Qt::black;
    const QColor paper = d.blackBackground ? Qt::black : Qt::white;
    for (int k = 0; k < 2; ++k) {
        const QStringList lines = mk.texts[k].isEmpty() ? QStringList{} : mk.texts[k].split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
        PageMarkInput in;
        // The mark's position is 1-based within the page. For example, Mark1 at frame 1500 on a
        // page starting at frame 1000 gives position 501.
        in.position = mk.frame[k] - d.pageStart + 1;
        in.pageWidth = d.pageWidth;
        in.S = d.S;
        in.U = d.U;
        in.plotWidth = d.Wm;
        in.pictureWidth = d.picture.width();
        in.pictureHeight = d.picture.height();
        // On fixed-scale pages the label follows the mark's row; otherwise it keeps the top it had
        // on screen.
        in.screenRow = d.fixedScale ? mk.row[k] : mk.labelTop[k];
        in.screenHeight = mk.screenHeight;
        in.fixedScale = d.fixedScale;
        in.mark = k + 1;
        in.textWidth = widest;
        in.textHeight = static_cast<int>(lines.size()) * fm.lineSpacing();
        const PageMarkPlace at = pageMarkPlace(in);
        if (!at.shown) continue;
        const QColor line = d.colour ? mk.colour[k] : ink;
        // On printed pages Mark1 is always drawn 3 pixels wide, and so is Mark2 in monochrome,
        // where both marks share the ink colour. Pictures (printed false) draw 1-pixel lines.
        const bool wide = d.printed && (k == 0 || !d.colour);
        const int x = d.picture.left() + at.x;
        // A wide line starts one pixel left of `x`, so it is centred on the mark. It runs from the
        // top margin U down to the picture's bottom edge.
        p.fillRect(QRect(wide ? x - 1 : x, d.picture.top() + d.U, wide ? 3 : 1,
                         std::max(1, d.picture.height() - d.U)),
                   line);
        int y = d.picture.top() + at.textTop;
        for (const QString& l : lines) {
            const QRect box(d.picture.left() + at.textLeft, y, fm.horizontalAdvance(l), fm.lineSpacing());
            // Opaque labels blank their own box in the paper colour before the text is drawn.
            if (!mk.transparent) p.fillRect(box, paper);
            p.setPen(d.colour ? mk.colour[k] : ink);
            p.drawText(box.left(), box.top() + fm.ascent(), l);
            y += fm.lineSpacing();
        }
    }
    p.restore();
}

}  // namespace

QFont settingsFont(const config::FontSpec& f, int fallbackSize) {
    QFont font(QString::fromStdString(f.name.empty() ? config::kDefaultFontName : f.name));
    font.setPointSize(f.size > 0 ? f.size : fallbackSize);
    return configui::withUnitSigns(font);
}

PageMetrics pageMetrics(int width, int height, double dpi, const PrintProp& p) {
    PageMetrics m;
    m.width = width;
    m.height = height;
    // Every margin and the line space are converted from centimetres using the device's horizontal
    // logical DPI.
    m.ppcm = pixelsPerCm(dpi);
    m.left = cmToPixels(p.PageSpaceLeftCM, m.ppcm);
    m.right = cmToPixels(p.PageSpaceRightCM, m.ppcm);
    m.top = cmToPixels(p.PageSpaceUpCM, m.ppcm);
    m.bottom = cmToPixels(p.PageSpaceBottomCM, m.ppcm);
    m.lineSpace = cmToPixels(p.LineSpaceCM, m.ppcm);
    return m;
}

PageMetrics pageMetrics(const QPaintDevice& dev, const PrintProp& p) {
    return pageMetrics(dev.width(), dev.height(), dev.logicalDpiX(), p);
}

void addTextPages(PageJob& out, const QStringList& lines, const QString& title, const PrintProp& prop,
                  const QFont& font, double now, QPaintDevice* dev, const PageMetrics& m) {
    const int h = lineHeight(font, dev, m);
    const TextPagePlan plan = planTextPages(m.height, m.top, m.bottom, h, lines.size());
    const QString header = qs(pageHeaderText(prop, now));
    for (int page = 0; page < plan.pages; ++page) {
        const QString footer = qs(pageFooterText(prop, page + 1, plan.pages));
        // The closure copies the lines, metrics, font and texts, so the page stays drawable after
        // the caller's objects are gone.
        out.add([=](QPainter& p) {
            drawFrame(p, m, font, header, footer);
            p.setFont(font);
            p.setPen(Qt::black);
            const QFontMetrics fm(font, p.device());
            for (int row = 0; row < plan.rows; ++row) {
                const int y = m.top + h * (row + 1);
                // A negative index marks the title row, which is centred between the side margins;
                // indices past the last line leave the row blank.
                const int64_t at = plan.lineAt(page, row);
                if (at < 0) {
                    p.drawText(QRect(m.left, y, std::max(1, m.width - m.left - m.right), h),
                               Qt::AlignHCenter | Qt::AlignTop, title);
                } else if (at < lines.size()) {
                    p.drawText(m.left, y + fm.ascent(), lines[static_cast<int>(at)]);
                }
            }
        });
    }
}

void addCoverPages(PageJob& out, const QStringList& lines, const PrintProp& prop, const QFont& font,
                   double now, QPaintDevice* dev, const PageMetrics& m) {
    if (lines.isEmpty()) return;
    const int h = lineHeight(font, dev, m);
    const TextPagePlan plan = planTextPages(m.height, m.top, m.bottom, h, 0);
    const QString header = qs(pageHeaderText(prop, now));
    const QString footer = qs(prop.PageFooter);
    for (int first = 0; first < lines.size(); first += plan.rows) {
        out.add([=](QPainter& p) {
            drawFrame(p, m, font, header, footer);
            p.setFont(font);
            p.setPen(Qt::black);
            const QFontMetrics fm(font, p.device());
            // The first line sits one line height below the top margin, which leaves that band to
            // the header drawn by drawFrame.
            for (int i = 1; i <= plan.rows && first + i - 1 < lines.size(); ++i)
                p.drawText(m.left, m.top + i * h + fm.ascent(), lines[first + i - 1]);
        });
    }
}

namespace {

/// The waveform pages of `job`; `count` receives how many.
void addWaveOnly(PageJob& out, const WavePrintJob& job, QPaintDevice* dev, const PageMetrics& m,
                 int* count) {
    *count = 0;
    if (!job.config || !job.view || !job.view->valid()) return;
    const QFontMetrics fm(job.printerFont, dev);
    // The header band is reserved only when there is a header text or the date is printed; the
    // footer band always is.
    const int headerH = job.prop.PageHeader.empty() && !job.prop.IDIncludeDate ? 0 : fm.height();
    const int titleH = job.title.isEmpty() ? 0 : fm.height();
    const int footerH = fm.height();
    // The picture fills what the margins, header, title and footer leave. Each side is at least 10
    // pixels.
    const QRect picture(m.left, m.top + headerH + titleH, std::max(10, m.width - m.left - m.right),
                        std::max(10, m.height - headerH - titleH - footerH - m.top - m.bottom));

    // The screen as the window has it; X start limited to frames − width.
    const ViewState& screen = job.view->state();
    const int32_t frames = job.view->buffer().frames;
    const int32_t DW = std::max(1, screen.displayWidth);
    // The start is clamped so that a full width fits: 5000 frames, width 1000 and start 4500 give
    // 4000.
    const int32_t xStart = std::clamp(screen.xStart, 0, std::max(0, frames - DW));

    // The copy every page is drawn from.
    auto copy = std::make_shared<ViewModel>(*job.view);
    copy->state().whiteBackground = true;
    copy->state().xDivisions = std::max(3, job.prop.PrintScaleNum);
    const PictureMargins margins =
        pictureMargins(picture.size(), copy->state(), job.config->channels, job.waveFont, dev);

    std::vector<PageRange> ranges;
    double fitted = 0.0;  // fixed scale: plot pixels per frame (u / n)
    if (job.prop.IDFixedScale) {
        FixedScaleInput in;
        in.plotWidth = picture.width() - margins.S;
        in.perSampTimeMs = job.prop.PerSampTime;
        in.rate = job.view->buffer().sampleRate;
        in.perPointCm = job.prop.PerPointCM;
        in.pixelsPerCm = m.ppcm;
        in.xStart = xStart;
        in.displayWidth = DW;
        in.frames = frames;
        const FixedScalePlan plan = fixedScalePages(in);
        ranges = plan.pages;
        // `fitted` is plot pixels per frame: for example, 200 pixels per 100-frame unit gives 2.0.
        // It stays 0 on divided pages, and that is how each page tells the two layouts apart.
        fitted = static_cast<double>(plan.unitWidth) / plan.samplesPerUnit;
    } else {
        // Without a fixed scale, the screen's range is split into pages by `dividedPages` from the
        // print settings.
        ranges = dividedPages(xStart, DW, job.prop.WavePage, job.prop.PrintScaleNum);
    }

    auto scratch = std::make_shared<RenderScratch>();
    // The pages outlive the caller's job when drawn later, a few at a time.
    auto shared = std::make_shared<const WavePrintJob>(job);
    const QString header = qs(pageHeaderText(job.prop, job.now));
    const int n = static_cast<int>(ranges.size());
    *count = n;
    for (int k = 0; k < n; ++k) {
        const PageRange range = ranges[k];
        const QString footer = qs(pageFooterText(job.prop, k + 1, n));
        out.add([=](QPainter& p) {
            const WavePrintJob& job = *shared;
            drawFrame(p, m, job.printerFont, header, footer);
            if (titleH > 0) {
                p.setFont(job.printerFont);
                p.drawText(QRect(m.left, m.top + headerH, picture.width(), titleH),
                           Qt::AlignHCenter | Qt::AlignTop, job.title);
            }
            copy->state().xStart = range.xStart;
            copy->state().displayWidth = range.width;
            RenderInput in;
            in.config = job.config;
            in.view = copy.get();
            in.colour = job.prop.IDWaveColor;
            in.penWidth = std::max(1, job.prop.LineWidth);
            in.font = job.waveFont;
            in.oscil = job.oscil;
            in.tailMarkCount = range.tailMarks;
            QRect r = picture;
            int Wm = picture.width() - margins.S - 1;
            if (fitted > 0.0) {
                // Same time scale on every page: a short last page draws narrower.
                const int plot = static_cast<int>(range.width * fitted);
                // A 300-frame page at 2.0 pixels per frame with S = 40 is 600 + 40 + 1 = 641
                // pixels wide, clamped between 10 and the full picture width.
                r.setWidth(std::clamp(plot + margins.S + 1, 10, picture.width()));
                Wm = std::max(1, r.width() - margins.S - 1);
            }
            paintWaveforms(p, r, in, scratch.get());
            if (job.prop.IDGraphInst) {
                MarkDrawing d;
                // The marks are placed on the full picture. The narrower plot is passed through
                // Wm, the width the positions are spread over.
                d.picture = picture;
                d.pageStart = range.xStart;
                d.pageWidth = range.width;
                d.S = margins.S;
                d.U = margins.U;
                d.Wm = Wm;
                d.fixedScale = fitted > 0.0;
                d.colour = job.prop.IDWaveColor;
                drawMarks(p, job.marks, d, job.waveFont);
            }
        });
    }
}

}  // namespace

int addWavePages(PageJob& out, const WavePrintJob& job, QPaintDevice* dev, const PageMetrics& m) {
    // Without a valid view nothing is added, not even the cover or prelude pages.
    if (!job.config || !job.view || !job.view->valid()) return 0;
    addCoverPages(out, job.cover, job.prop, job.printerFont, job.now, dev, m);
    if (!job.prelude.isEmpty())
        addTextPages(out, job.prelude, job.preludeTitle, job.prop, job.printerFont, job.now, dev, m);
    int count = 0;
    // Only waveform pages are counted; cover and prelude pages are in `out` but not in the result.
    addWaveOnly(out, job, dev, m, &count);
    return count;
}

PageJob wavePagesOnly(const WavePrintJob& job, QPaintDevice* dev, const PageMetrics& m) {
    PageJob out;
    int count = 0;
    // The preview needs only the pages, so the count is ignored.
    addWaveOnly(out, job, dev, m, &count);
    return out;
}

namespace {

int drawAll(QPagedPaintDevice& dev, const PageJob& pages) {
    if (pages.count() == 0) return 0;
    QPainter p;
    // A painter that cannot begin on the device reports 0 pages, the same as an empty job.
    if (!p.begin(&dev)) return 0;
    for (int k = 0; k < pages.count(); ++k) {
        if (k > 0) dev.newPage();
        pages.draw(k, p);
    }
    p.end();
    return pages.count();
}

}  // namespace

int paintWaveJob(QPagedPaintDevice& dev, const WavePrintJob& job) {
    PageJob pages;
    // When no waveform pages were made, nothing is drawn, even if cover or prelude pages were
    // queued.
    if (addWavePages(pages, job, &dev, pageMetrics(dev, job.prop)) == 0) return 0;
    return drawAll(dev, pages);
}

int paintTextJob(QPagedPaintDevice& dev, const QStringList& lines, const QString& title,
                 const PrintProp& prop, const QFont& font, double now) {
    PageJob pages;
    addTextPages(pages, lines, title, prop, font, now, &dev, pageMetrics(dev, prop));
    return drawAll(dev, pages);
}

void setupPdfPage(QPagedPaintDevice& pdf) {
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    // The resolution is set only on a QPdfWriter; other paged devices keep their own.
    if (auto* writer = dynamic_cast<QPdfWriter*>(&pdf)) writer->setResolution(300);
}

bool printWaveToPdf(const QString& path, const WavePrintJob& job, QString* error) {
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed job
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    int pages = 0;
    {
        // The writer lives only inside this block, so it is destroyed before the file is committed
        // or cancelled.
        QPdfWriter pdf(&file);
        setupPdfPage(pdf);
        pdf.setTitle(job.title);
        pdf.setCreator(QStringLiteral("Movanta"));
        pages = paintWaveJob(pdf, job);
    }
    if (pages == 0) {
        // Cancelling discards the temporary file, so an empty job never replaces the file at
        // `path`.
        file.cancelWriting();
        if (error) *error = QStringLiteral("nothing to print");
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

void paintPicture(QPainter& p, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o) {
    // Drawing settings go on a local copy, so the caller's view is not changed.
    ViewModel copy = view;
    copy.state().whiteBackground = o.whiteBackground;
    copy.state().xDivisions = std::max(3, o.xDivisions);
    RenderInput in;
    in.config = &cfg;
    in.view = &copy;
    in.colour = o.colour;
    in.penWidth = std::max<qreal>(1.0, o.lineWidth);
    in.font = o.font;
    in.oscil = o.oscil;
    const QRect rect(QPoint(0, 0), o.size);
    paintWaveforms(p, rect, in);
    if (!o.marks.shown || !view.valid()) return;
    // Mark placement needs the picture's margins, measured for the same size, channels and font as
    // the waveform just drawn.
    const PictureMargins g = pictureMargins(o.size, copy.state(), cfg.channels, o.font, p.device());
    MarkDrawing d;
    d.picture = rect;
    // The page start is clamped as on printed pages, so marks line up with what paintWaveforms
    // drew.
    d.pageStart = std::clamp(copy.state().xStart, 0, std::max(0, view.buffer().frames - std::max(1, copy.state().displayWidth)));
    d.pageWidth = std::max(1, copy.state().displayWidth);
    d.S = g.S;
    d.U = g.U;
    d.Wm = o.size.width() - g.S - 1;
    d.colour = o.colour;
    d.blackBackground = o.colour && !o.whiteBackground;  // a monochrome picture is always white
    d.printed = false;
    drawMarks(p, o.marks, d, o.font);
}

bool writeWaveSvg(QIODevice& out, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o) {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(o.size);
    svg.setViewBox(QRect(QPoint(0, 0), o.size));
    // The SVG's title is the buffer's description.
    svg.setTitle(QString::fromStdString(view.buffer().description));
    QPainter p;
    if (!p.begin(&svg)) return false;
    paintPicture(p, cfg, view, o);
    // The result is that of ending the painter, which reports whether the SVG output succeeded.
    return p.end();
}

QImage renderWaveImage(const config::Configuration& cfg, const ViewModel& view,
                       const PictureOptions& o) {
    QImage img(o.size, QImage::Format_RGB32);
    // The image is pre-filled with the picture's background colour before the waveforms and marks
    // are painted over it.
    img.fill(o.whiteBackground ? Qt::white : Qt::black);
    QPainter p(&img);
    paintPicture(p, cfg, view, o);
    p.end();
    return img;
}

}  // namespace movanta::display
