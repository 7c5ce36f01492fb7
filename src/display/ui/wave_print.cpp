#include "display/ui/wave_print.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>

#include "config/persistence.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// Pixel lengths of a page: margins and line spacing from the settings' cm.
struct PageMetrics {
    int width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0, lineSpace = 0;
    double ppcm = 1.0;
};

PageMetrics pageMetrics(const QPagedPaintDevice& dev, const PrintProp& p) {
    PageMetrics m;
    m.width = dev.width();
    m.height = dev.height();
    m.ppcm = pixelsPerCm(dev.logicalDpiX());
    m.left = cmToPixels(p.PageSpaceLeftCM, m.ppcm);
    m.right = cmToPixels(p.PageSpaceRightCM, m.ppcm);
    m.top = cmToPixels(p.PageSpaceUpCM, m.ppcm);
    m.bottom = cmToPixels(p.PageSpaceBottomCM, m.ppcm);
    m.lineSpace = cmToPixels(p.LineSpaceCM, m.ppcm);
    return m;
}

/// Header at the top margin and footer above the bottom margin, centred
/// between the side margins. Returns the header's height.
int drawFrame(QPainter& p, const PageMetrics& m, const QFont& font, const QString& header,
              const QString& footer) {
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font, p.device());
    const int w = std::max(1, m.width - m.left - m.right);
    if (!header.isEmpty())
        p.drawText(QRect(m.left, m.top, w, fm.height()), Qt::AlignHCenter | Qt::AlignTop, header);
    if (!footer.isEmpty())
        p.drawText(QRect(m.left, m.height - fm.height() - m.bottom, w, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, footer);
    return header.isEmpty() ? 0 : fm.height();
}

/// Text pages into a painter already on its first page; `first` says
/// whether a new page is needed before the first of them.
int drawTextPages(QPainter& p, QPagedPaintDevice& dev, const QStringList& lines,
                  const QString& title, const PrintProp& prop, const QFont& font, double now,
                  bool first) {
    const PageMetrics m = pageMetrics(dev, prop);
    const QFontMetrics fm(font, &dev);
    const int h = fm.boundingRect(QStringLiteral("lg")).height() + m.lineSpace;
    const TextPagePlan plan = planTextPages(m.height, m.top, m.bottom, h, lines.size());
    const QString header = qs(pageHeaderText(prop, now));
    for (int page = 0; page < plan.pages; ++page) {
        if (!first || page > 0) dev.newPage();
        drawFrame(p, m, font, header, qs(pageFooterText(prop, page + 1, plan.pages)));
        p.setFont(font);
        p.setPen(Qt::black);
        for (int row = 0; row < plan.rows; ++row) {
            const int y = m.top + h * (row + 1);
            const int64_t at = plan.lineAt(page, row);
            if (at < 0) {
                p.drawText(QRect(m.left, y, std::max(1, m.width - m.left - m.right), h),
                           Qt::AlignHCenter | Qt::AlignTop, title);
            } else if (at < lines.size()) {
                p.drawText(m.left, y + fm.ascent(), lines[static_cast<int>(at)]);
            }
        }
    }
    return plan.pages;
}

}  // namespace

QFont settingsFont(const config::FontSpec& f, int fallbackSize) {
    QFont font(QString::fromStdString(f.name.empty() ? config::kDefaultFontName : f.name));
    font.setPointSize(f.size > 0 ? f.size : fallbackSize);
    return font;
}

int paintWaveJob(QPagedPaintDevice& dev, const WavePrintJob& job) {
    if (!job.config || !job.view || !job.view->valid()) return 0;
    QPainter p;
    if (!p.begin(&dev)) return 0;
    int pages = 0;
    if (!job.prelude.isEmpty())
        pages += drawTextPages(p, dev, job.prelude, job.preludeTitle, job.prop, job.printerFont,
                               job.now, true);

    const PageMetrics m = pageMetrics(dev, job.prop);
    const QFontMetrics fm(job.printerFont, &dev);
    const int headerH = job.prop.PageHeader.empty() && !job.prop.IDIncludeDate ? 0 : fm.height();
    const int titleH = job.title.isEmpty() ? 0 : fm.height();
    const int footerH = fm.height();
    const QRect picture(m.left, m.top + headerH + titleH,
                        std::max(10, m.width - m.left - m.right),
                        std::max(10, m.height - headerH - titleH - footerH - m.top - m.bottom));

    // The screen as the window has it; X start limited to frames − width.
    const ViewState& screen = job.view->state();
    const int32_t frames = job.view->buffer().frames;
    const int32_t DW = std::max(1, screen.displayWidth);
    const int32_t xStart = std::clamp(screen.xStart, 0, std::max(0, frames - DW));

    std::vector<PageRange> ranges;
    int pictureWidth = picture.width();
    double fitted = 0.0;  // fixed scale: plot pixels per frame (u / n)
    if (job.prop.IDFixedScale) {
        FixedScaleInput in;
        in.plotWidth = picture.width() - 4 - 5;  // the plot inside the scale strip
        in.perSampTimeMs = job.prop.PerSampTime;
        in.rate = job.view->buffer().sampleRate;
        in.perPointCm = job.prop.PerPointCM;
        in.pixelsPerCm = m.ppcm;
        in.xStart = xStart;
        in.displayWidth = DW;
        in.frames = frames;
        const FixedScalePlan plan = fixedScalePages(in);
        ranges = plan.pages;
        fitted = static_cast<double>(plan.unitWidth) / plan.samplesPerUnit;
    } else {
        ranges = dividedPages(xStart, DW, job.prop.WavePage, job.prop.PrintScaleNum);
    }

    ViewModel copy = *job.view;
    copy.state().whiteBackground = true;
    copy.state().xDivisions = std::max(3, job.prop.PrintScaleNum);
    RenderInput in;
    in.config = job.config;
    in.view = &copy;
    in.colour = job.prop.IDWaveColor;
    in.penWidth = std::max(1, job.prop.LineWidth);
    in.font = job.waveFont;
    RenderScratch scratch;
    const QString header = qs(pageHeaderText(job.prop, job.now));
    const int count = static_cast<int>(ranges.size());
    for (int k = 0; k < count; ++k) {
        if (pages > 0) dev.newPage();
        ++pages;
        drawFrame(p, m, job.printerFont, header, qs(pageFooterText(job.prop, k + 1, count)));
        if (titleH > 0) {
            p.setFont(job.printerFont);
            p.drawText(QRect(m.left, m.top + headerH, picture.width(), titleH),
                       Qt::AlignHCenter | Qt::AlignTop, job.title);
        }
        copy.state().xStart = ranges[k].xStart;
        copy.state().displayWidth = ranges[k].width;
        in.tailMarkCount = ranges[k].tailMarks;
        QRect r = picture;
        if (fitted > 0.0) {
            // Same time scale on every page: a short last page draws narrower.
            const int plot = static_cast<int>(ranges[k].width * fitted);
            r.setWidth(std::clamp(plot + 4 + 5, 10, pictureWidth));
        }
        paintWaveforms(p, r, in, &scratch);
    }
    p.end();
    return pages;
}

int paintTextJob(QPagedPaintDevice& dev, const QStringList& lines, const QString& title,
                 const PrintProp& prop, const QFont& font, double now) {
    QPainter p;
    if (!p.begin(&dev)) return 0;
    const int pages = drawTextPages(p, dev, lines, title, prop, font, now, true);
    p.end();
    return pages;
}

bool printWaveToPdf(const QString& path, const WavePrintJob& job, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(job.title);
        pdf.setCreator(QStringLiteral("Movanta"));
        pages = paintWaveJob(pdf, job);
    }
    if (pages == 0) {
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

namespace {

void paintPicture(QPainter& p, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o) {
    ViewModel copy = view;
    copy.state().whiteBackground = o.whiteBackground;
    copy.state().xDivisions = std::max(3, o.xDivisions);
    RenderInput in;
    in.config = &cfg;
    in.view = &copy;
    in.colour = o.colour;
    in.penWidth = std::max<qreal>(1.0, o.lineWidth);
    in.font = o.font;
    paintWaveforms(p, QRect(QPoint(0, 0), o.size), in);
}

}  // namespace

bool writeWaveSvg(QIODevice& out, const config::Configuration& cfg, const ViewModel& view,
                  const PictureOptions& o) {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(o.size);
    svg.setViewBox(QRect(QPoint(0, 0), o.size));
    svg.setTitle(QString::fromStdString(view.buffer().description));
    QPainter p;
    if (!p.begin(&svg)) return false;
    paintPicture(p, cfg, view, o);
    return p.end();
}

QImage renderWaveImage(const config::Configuration& cfg, const ViewModel& view,
                       const PictureOptions& o) {
    QImage img(o.size, QImage::Format_RGB32);
    img.fill(o.whiteBackground ? Qt::white : Qt::black);
    QPainter p(&img);
    paintPicture(p, cfg, view, o);
    p.end();
    return img;
}

}  // namespace movanta::display
