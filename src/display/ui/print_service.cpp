/*
 * Turns the main view's wave, its text table or the run log into pages and prints them. A job is
 * built once into a `PageJob`, then drawn a slice at a time from a single-shot timer, so the event
 * loop keeps running. Pages go to the configured printer, or into a PDF file when no printer
 * opens. A job started while another runs waits in a queue, and `finish` starts the next one. The
 * same service answers the print dialog's figures and page preview, and copies the wave to the
 * clipboard as SVG or bitmap.
 */
#include "display/ui/print_service.h"

#include <QElapsedTimer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/ole_date.h"
#include "config/persistence.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "display/mark_text.h"
#include "display/text_table.h"
#include "display/ui/form_graph_type.h"
#include "display/ui/form_print_prop.h"
#include "display/ui/picture_clipboard.h"
#include "display/ui/print_prompts.h"
#include "display/ui/record_print.h"
#include "display/ui/text_views.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The colour word holds red in its low byte, then green, then blue.
QColor colourOf(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

/// The marks as the window shows them.
PrintMarks marksOf(const WaveformView& view, const config::Configuration& cfg, bool oscil,
                   const ViewModel& vm) {
    // The mark positions are 1-based screen columns made into view frames: with xStart 600 and
    // mark1 5, the frame is 604. xStart is clamped the same way the drawing clamps it.
    PrintMarks m;
    const ViewState& s = vm.state();
    // For the oscilloscope, the marks count as shown when its measurement-time setting is on;
    // otherwise the view state decides.
    m.shown = oscil ? cfg.oscil.MeasTime != 0 : s.marksShown;
    const int32_t DW = std::max(1, s.displayWidth);
    const int32_t xStart = std::clamp(s.xStart, 0, std::max(0, vm.buffer().frames - DW));
    m.frame = {xStart + s.mark1 - 1, xStart + s.mark2 - 1};
    const MarkOverlay& o = view.overlay();
    for (int k = 0; k < 2; ++k) {
        QString t = qs(o.texts[k]);
        // The overlay texts separate lines with `kLineBreak`; the printed labels need real
        // newlines.
        t.replace(QString::fromLatin1(kLineBreak), QStringLiteral("\n"));
        m.texts[k] = t;
        m.labelTop[k] = std::max(0, view.labelTop(k + 1));
        m.row[k] = o.rows[k];
    }
    m.screenHeight = std::max(2, view.height());
    // The marks' entries of the white-background row: 3 yellow, 2 red.
    m.colour = {colourOf(cfg.channels.colors.rows[1][3]), colourOf(cfg.channels.colors.rows[1][2])};
    m.transparent = view.marks().labelsTransparent;
    return m;
}

}  // namespace

// One running job. `words` and `copy` keep the snapshot the page drawings read alive until the job
// ends. `next` is the index of the next page to draw. The painter stays active on `device` for the
// whole job.
struct PrintService::Job {
    std::unique_ptr<QPagedPaintDevice> device;  // a printer, or the PDF writer
    std::unique_ptr<QSaveFile> file;            // the PDF being written
    QString path;
    QPainter painter;
    PageJob pages;
    int next = 0;
    std::shared_ptr<std::vector<uint16_t>> words;  // the view's words, kept for the job
    std::shared_ptr<ViewModel> copy;
    QPointer<QProgressDialog> progress;
    PrintProp prop;  // the settings the job was made with
};

// A job asked for while another runs, kept with its title and page builder until `finish` starts
// it.
struct PrintService::Waiting {
    std::unique_ptr<Job> job;
    QString title;
    Build build;
};

PrintService::PrintService(configui::WindowContext& ctx, configui::CommandRegistry& commands, WaveformView& view,
                           TextViews& texts, QPlainTextEdit* memo, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_commands(commands), m_view(view), m_texts(texts), m_memo(memo) {
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printProp = new TFormPrintProp(ctx, ctx.mainWindow());
    TFormPrintProp::Hooks hooks;
    // The dialog's figures are the page size in pixels with its resolution and pixels per cm. With
    // a valid view they also include its rate, width, start and frame count; without one, only the
    // card's configured rate.
    hooks.figures = [this] {
        PrintDialogInput in;
        double dpi = 300;
        const QSize page = pageSize(&dpi);
        in.pageWidth = page.width();
        in.pageHeight = page.height();
        in.pixelsPerCm = pixelsPerCm(dpi);
        if (const ViewModel* vm = m_ctx.viewModel(); vm && vm->valid()) {
            in.rate = vm->buffer().sampleRate;
            in.displayWidth = vm->state().displayWidth;
            in.xStart = vm->state().xStart;
            in.frames = vm->buffer().frames;
        } else {
            in.rate = m_ctx.configuration().card.ChnFrq;
        }
        return in;
    };
    // Reports whether a printer has ever been chosen, not whether this dialog was accepted.
    hooks.printerSetup = [this] {
        menuPrinterSetupClick();
        return m_printerChosen;
    };
    // An empty name means the default printer is used, or pages go to a file.
    hooks.printerName = [this] { return m_printerChosen ? printerName() : QString(); };
    hooks.preview = [this](int page) { preview(page); };
    m_printProp->setHooks(std::move(hooks));
    m_graphType = new TFormGraphType(ctx, ctx.mainWindow());
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PrintService::step);

    m_commands.add("menuPrint", [this] { menuPrintClick(); });
    m_commands.add("ToolButtonPrint", [this] { menuPrintClick(); });
    m_commands.add("menuPrinterSetup", [this] { menuPrinterSetupClick(); });
    m_commands.add("menuCopyWave", [this] { menuCopyWaveClick(); });
}

PrintService::~PrintService() {
    // Waiting jobs are dropped first, so that cancelling the running one below does not start
    // them.
    m_waiting.clear();
    if (m_job) finish(true);
    // Deleting the print dialog writes its settings.
    delete m_printProp;  // writes its settings
    delete m_graphType;
}

const PrintProp& PrintService::prop() const { return m_printProp->prop(); }

QString PrintService::printerName() const {
    // Set up to print to a file, the name is empty.
    if (m_printerChosen) return m_chosenName;
    return PrintPrompts::current().defaultPrinter();
}

QSize PrintService::pageSize(double* dpi) const {
    // Without a chosen printer the page is A4 landscape with no margins at 300 dpi, about 3508 by
    // 2480 pixels.
    if (!printerName().isEmpty() && m_printerChosen) {
        *dpi = m_printer->resolution();
        return m_printer->pageLayout().paintRectPixels(m_printer->resolution()).size();
    }
    // Without a chosen printer: the PDF page (the configured printer's page is
    // only known once a job opens it).
    *dpi = 300;
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0))
        .paintRectPixels(300)
        .size();
}

void PrintService::menuPrintClick() {
    // Kind 0 prints the wave; any other kind prints text pages (1 is the table, others the log).
    const int kind = m_view.viewState().viewKind;
    m_printProp->prepare(kind);
    const bool ok = m_printProp->exec() == QDialog::Accepted;
    if (ok) {
        if (kind == 0) printWave(false);
        else printText(kind);
    }
    // A repaint is asked for whether the dialog was accepted or cancelled.
    m_ctx.requestRepaint();
}

void PrintService::menuPrinterSetupClick() {
    // The first set-up starts from the desktop's default printer; later ones keep the printer last
    // chosen.
    if (!m_printerChosen) {
        const QString name = PrintPrompts::current().defaultPrinter();
        if (!name.isEmpty()) m_printer->setPrinterName(name);
    }
    if (auto chosen = PrintPrompts::current().printerSetup(m_ctx.mainWindow(), *m_printer)) {
        m_printerChosen = true;
        m_chosenName = *chosen;
    }
    // The page size may have changed, so an open print dialog's figures are redone.
    if (m_printProp->isVisible()) m_printProp->refreshFigures();
}

QStringList PrintService::coverLines(const PrintProp& p) {
    QStringList out;
    // The cover skip is one-shot: the call that honours it also clears it, even when automatic
    // covers are off.
    if (!p.IDAutoCover || p.CoverPageTextFile.empty() || m_printProp->coverSkip()) {
        if (m_printProp->coverSkip()) m_printProp->clearCoverSkip();
        return out;
    }
    std::ifstream in(p.CoverPageTextFile, std::ios::binary);
    if (!in) return out;  // a cover that cannot be read is left out
    // The whole file is read as bytes and split into lines by `display::coverLines`.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    for (const auto& l : display::coverLines(text)) out << qs(l);
    return out;
}

WavePrintJob PrintService::waveJob(bool automatic, std::shared_ptr<std::vector<uint16_t>>& words,
                                   std::shared_ptr<ViewModel>& copy) {
    (void)automatic;
    WavePrintJob job;
    const ViewModel* vm = m_ctx.viewModel();
    if (!vm || !vm->valid()) return job;
    config::Configuration& cfg = m_ctx.configuration();
    // The pages are drawn from a copy of the words: the ring goes on filling
    // and the shown record may be replaced while a long job is drawn.
    const ViewBuffer& b = vm->buffer();
    // The words are copied once and shared. The copied model's buffer is pointed at the copy, and
    // the state taken just before is written back after `setBuffer`, so the job keeps the view's
    // position and marks.
    words = std::make_shared<std::vector<uint16_t>>(b.words.begin(), b.words.end());
    copy = std::make_shared<ViewModel>(*vm);
    ViewBuffer own = b;
    own.words = *words;
    const ViewState state = copy->state();
    copy->setBuffer(own);
    copy->state() = state;

    job.config = &cfg;
    job.view = copy.get();
    job.prop = m_printProp->prop();
    job.printerFont = settingsFont(cfg.channels.colors.printerFont, config::kDefaultPrinterFontSize);
    job.waveFont = settingsFont(cfg.channels.colors.metaFont, config::kDefaultPrinterFontSize);
    job.title = qs(b.description);
    job.now = base::oleNow();
    job.oscil = m_view.oscilloscope();
    job.marks = marksOf(m_view, cfg, job.oscil != nullptr, *copy);
    // Marks are printed only when they are shown and the dialog's `IDGraphInst` option is also
    // set.
    job.marks.shown = job.marks.shown && job.prop.IDGraphInst;
    // Trigger information heads the pages only for a record that is shown and not from the live
    // source.
    if (const recording::HistoryRecord* rec = m_ctx.shownData().record(); rec && b.source != SourceKind::Live) {
        for (const auto& line : recordTriggerInfo(*rec, cfg)) job.prelude << qs(line);
        if (!job.prelude.isEmpty()) job.preludeTitle = QString::fromUtf8(kTriggerInfoTitle);
    }
    return job;
}

bool PrintService::printWave(bool automatic) {
    auto job = std::make_unique<Job>();
    WavePrintJob w = waveJob(automatic, job->words, job->copy);
    // Without a valid view nothing is queued and the result is false.
    if (!w.view) return false;
    w.cover = coverLines(w.prop);
    job->prop = w.prop;
    m_ctx.appendLog(printLogLine(automatic, w.now));
    const QString title = qs(printJobName(m_ctx.loadContext().instance.titleText()));
    // The builder holds `w` by value, but `w.view` points into `job->copy`; the job owning that
    // copy keeps the pointer good until it ends.
    return start(std::move(job), title, [w](PageJob& out, QPaintDevice* dev, const PageMetrics& m) {
        addWavePages(out, w, dev, m);
    });
}

bool PrintService::printText(int viewKind) {
    const PrintProp p = m_printProp->prop();
    QStringList lines;
    QString title;
    if (viewKind == 1) {
        const ViewModel* vm = m_ctx.viewModel();
        if (!vm || !vm->valid()) return false;
        // A table over the clipboard limit is refused with a notice instead of being printed.
        const auto text = textTableWithin(m_texts.tableInput(), kClipboardTableLimit);
        if (!text) {
            m_ctx.postNotice(kTableTooLarge);
            return false;
        }
        // The table's lines end in CRLF, so the split leaves an empty last entry, which is
        // dropped.
        lines = qs(*text).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        title = qs(vm->buffer().description);
    } else {
        lines = m_memo ? m_memo->toPlainText().split(QLatin1Char('\n')) : QStringList{};
        title = QStringLiteral("运行日志:");
    }
    const QStringList cover = coverLines(p);
    const config::Configuration& cfg = m_ctx.configuration();
    const QFont font = settingsFont(cfg.channels.colors.printerFont, config::kDefaultPrinterFontSize);
    const double now = base::oleNow();
    auto job = std::make_unique<Job>();
    job->prop = p;
    // Everything is captured by value, because a queued job's builder runs only after the current
    // job finishes.
    return start(std::move(job), title, [=](PageJob& out, QPaintDevice* dev, const PageMetrics& m) {
        addCoverPages(out, cover, p, font, now, dev, m);
        addTextPages(out, lines, title, p, font, now, dev, m);
    });
}

void PrintService::autoPrint() {
    // As the print dialog's settings say, without the dialog.
    printWave(true);
}

bool PrintService::start(std::unique_ptr<Job> job, const QString& title, Build build) {
    // While a job runs, the new one waits and the result is true: accepted, not yet printed.
    if (m_job) {
        m_waiting.push_back(std::make_unique<Waiting>(Waiting{std::move(job), title, std::move(build)}));
        return true;
    }
    const QString printer = printerName();
    if (!printer.isEmpty()) job->device = PrintPrompts::current().openPrinter(printer, *m_printer, title);
    if (!job->device) {
        const config::Configuration& cfg = m_ctx.configuration();
        // With no printer, or one that fails to open, the pages go to a new file name in the save
        // folder (else the program folder). The existence check keeps earlier files from being
        // overwritten.
        const std::string folder = cfg.SavePath.empty() ? m_ctx.programDir() : cfg.SavePath;
        job->path = qs(freePrintFilePath(folder, base::oleNow(),
                                         [](const std::string& p) { return std::filesystem::exists(p); }));
        job->file = std::make_unique<QSaveFile>(job->path);
        if (!job->file->open(QIODevice::WriteOnly)) {
            m_ctx.appendLog(printFileLogLine(job->path.toStdString()) + " 失败: " + job->file->errorString().toStdString());
            return false;
        }
        auto pdf = std::make_unique<QPdfWriter>(job->file.get());
        setupPdfPage(*pdf);
        pdf->setTitle(title);
        pdf->setCreator(QStringLiteral("Movanta"));
        job->device = std::move(pdf);
    }
    // The painter must be active before the builder runs, because the builder lays pages out on
    // the opened device's metrics.
    if (!job->painter.begin(job->device.get())) {
        if (job->file) job->file->cancelWriting();
        m_ctx.appendLog(printFileLogLine(job->path.toStdString()) + " 失败");
        return false;
    }
    build(job->pages, job->device.get(), pageMetrics(*job->device, job->prop));
    m_job = std::move(job);
    // A job with no pages is cancelled at once: a PDF file is discarded, a printer job is aborted.
    if (m_job->pages.count() == 0) {
        finish(true);
        return false;
    }
    // The progress dialog appears only for two or more pages, and only once half a second has
    // passed.
    if (m_job->pages.count() > 1) {
        m_job->progress = new QProgressDialog(QStringLiteral("正在打印..."), QStringLiteral("取消"), 0,
                                              m_job->pages.count(), m_ctx.mainWindow());
        m_job->progress->setObjectName(QStringLiteral("ProgressPrint"));
        m_job->progress->setMinimumDuration(500);
        m_job->progress->setAttribute(Qt::WA_DeleteOnClose);
    }
    // A zero interval draws the first pages on the next pass of the event loop, after `start` has
    // returned.
    m_timer->start(0);
    return true;
}

void PrintService::step() {
    if (!m_job) return;
    Job& j = *m_job;
    if (j.progress && j.progress->wasCanceled()) {
        finish(true);
        return;
    }
    // A few pages at a time: the blocks that arrive meanwhile are taken in
    // between.
    QElapsedTimer clock;
    clock.start();
    // Each tick draws pages until 40 ms have passed. The time is checked before each page, so one
    // slow page can run over, and a tick always draws at least one page.
    while (j.next < j.pages.count() && clock.elapsed() < 40) {
        // Every page but the first begins with a new page on the device.
        if (j.next > 0) j.device->newPage();
        j.pages.draw(j.next, j.painter);
        ++j.next;
    }
    if (j.progress) j.progress->setValue(j.next);
    if (j.next >= j.pages.count()) finish(false);
    else m_timer->start(0);
}

void PrintService::finish(bool cancelled) {
    // The job is moved out first, so that `m_job` is empty when the waiting jobs are started at
    // the end.
    std::unique_ptr<Job> j = std::move(m_job);
    m_timer->stop();
    if (j->progress) j->progress->close();
    // Only a printer job is aborted on cancel; a PDF is handled through its save file below.
    if (cancelled && !j->file)
        if (auto* printer = dynamic_cast<QPrinter*>(j->device.get())) printer->abort();
    // The painter is ended and the device released before the save file commits, so the PDF is
    // complete when it is written.
    if (j->painter.isActive()) j->painter.end();
    j->device.reset();
    if (j->file) {
        // The path is recorded even when the file is then discarded.
        m_lastFile = j->path;
        if (cancelled) {
            j->file->cancelWriting();
        } else if (j->file->commit()) {
            m_ctx.appendLog(printFileLogLine(j->path.toStdString()));
        } else {
            m_ctx.appendLog(printFileLogLine(j->path.toStdString()) + " 失败: " + j->file->errorString().toStdString());
        }
    }
    m_ctx.requestRepaint();
    // The next waiting job; one that cannot start gives way to the one after.
    while (!m_job && !m_waiting.empty()) {
        std::unique_ptr<Waiting> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(std::move(next->job), next->title, std::move(next->build));
    }
}

void PrintService::preview(int page) {
    const PrintProp p = m_printProp->prop();
    std::shared_ptr<std::vector<uint16_t>> words;
    std::shared_ptr<ViewModel> copy;
    const WavePrintJob w = waveJob(false, words, copy);
    if (!w.view) return;
    double dpi = 300;
    const QSize size = pageSize(&dpi);
    // The page at a screen's resolution, laid out in the printer's pixels.
    const double scale = std::min(1.0, 1600.0 / std::max(1, size.width()));
    QImage image(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))),
                 QImage::Format_RGB32);
    // The image reports the printer's resolution. The painter is scaled instead, so the pages laid
    // out in printer pixels land on the smaller image.
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    image.fill(Qt::white);
    // The metrics are those of the full printer page, not the shrunk image.
    const PageMetrics m = pageMetrics(size.width(), size.height(), dpi, p);
    const PageJob pages = wavePagesOnly(w, &image, m);
    if (pages.count() > 0) {
        QPainter painter(&image);
        painter.scale(scale, scale);
        // A page number out of range shows the nearest page.
        pages.draw(std::clamp(page, 0, pages.count() - 1), painter);
    }
    m_view.showPagePreview(image, p.WavePrintPreviewScale);
}

void PrintService::menuCopyWaveClick() {
    const ViewModel* vm = m_ctx.viewModel();
    if (!vm || !vm->valid()) {
        m_ctx.postNotice(kNoWaveToCopy);
        return;
    }
    // The main view is switched to the wave (kind 0) before the format dialog opens.
    m_texts.showViewKind(0);
    config::Configuration& cfg = m_ctx.configuration();
    const QFont font = settingsFont(cfg.channels.colors.metaFont, config::kDefaultPrinterFontSize);
    // Turns the dialog's choices and a size into picture options. The marks follow the current
    // view, and only when the dialog asks to include them.
    auto options = [this, &cfg, font](const GraphOptions& g, QSize size) {
        PictureOptions o;
        o.size = size;
        o.colour = g.colour;
        o.whiteBackground = g.whiteBackground;
        o.xDivisions = g.scaleNum;
        o.lineWidth = g.lineWidth;
        o.font = font;
        o.oscil = m_view.oscilloscope();
        if (const ViewModel* v = m_ctx.viewModel()) o.marks = marksOf(m_view, cfg, o.oscil != nullptr, *v);
        o.marks.shown = o.marks.shown && g.includeMarks;
        return o;
    };
    TFormGraphType::Hooks hooks;
    hooks.screenSize = m_view.size();
    hooks.printerPageSize = [this] {
        double dpi = 300;
        return pageSize(&dpi);
    };
    hooks.preview = [this, options](const GraphOptions& g) {
        const ViewModel* v = m_ctx.viewModel();
        if (!v || !v->valid()) return;
        const QSize size = m_graphType->pictureSize(g);
        m_view.showPagePreview(renderWaveImage(m_ctx.configuration(), *v, options(g, size)), false);
    };
    m_graphType->prepare(QStringLiteral("图形格式选项-AD时域曲线"), hooks);
    if (m_graphType->exec() != QDialog::Accepted) {
        m_ctx.requestRepaint();
        return;
    }
    const GraphOptions g = m_graphType->options();
    // The vector choice draws the picture again from a copy of the view model at the dialog's
    // size. The bitmap choice copies the view's own picture.
    if (g.metafile) {
        const QSize size = m_graphType->pictureSize(g);
        const PictureOptions o = options(g, size);
        // The copy keeps the data fixed while the draw function runs twice inside
        // `copyPictureSvg`.
        ViewModel copy = *m_ctx.viewModel();
        copyPictureSvg(size, [&](QPainter& p, QSize) { paintPicture(p, cfg, copy, o); },
                       qs(copy.buffer().description));
    } else {
        copyPictureBitmap(m_view.picture());
    }
    m_ctx.requestRepaint();
}

}  // namespace movanta::display
