/*
 * Runs the plot command: parses its arguments, loads a block range of a record file, configures
 * channels from the record itself and has the display renderer write a PDF, SVG or PNG. Bad
 * arguments return 2 and file or output failures return 1, each after one stderr line; success
 * prints the output path and returns 0.
 */
#include "plot.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <optional>

#include "base/numbers.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/persistence.h"
#include "display/record_view.h"
#include "display/ui/wave_print.h"
#include "recording/history.h"
#include "recording/record_file.h"

using namespace movanta;

namespace {

int fail(int status, const std::string& what) {
    std::fprintf(stderr, "movanta-rec: %s\n", what.c_str());
    return status;
}

// Folds only ASCII A to Z.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

int cmdPlot(const std::vector<std::string>& args) {
    // 2 means bad arguments or block range, 1 means unreadable input, an empty record or
    // unwritable output.
    constexpr int kUsage = 2, kFile = 1;
    std::optional<std::string> file, out;
    std::optional<int64_t> fromBlock, blocks;
    QSize size(1600, 900);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing i, so the loop skips it; nullopt when the option
        // comes last.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "-o" || a == "--from-block" || a == "--blocks" || a == "--size") {
            const auto v = value();
            if (!v) return fail(kUsage, a + " needs a value");
            if (a == "-o") {
                out = *v;
            } else if (a == "--size") {
                // "800x600" gives 800 and 600; with no 'x' the height is missing and the value is
                // refused.
                const auto x = v->find('x');
                const auto w = base::parseInt(v->substr(0, x));
                const auto h = x == std::string::npos ? std::nullopt : base::parseInt(v->substr(x + 1));
                if (!w || !h || *w < 50 || *h < 50 || *w > 20000 || *h > 20000)
                    return fail(kUsage, "--size is WxH, 50 to 20000 pixels each");
                size = QSize(*w, *h);
            } else {
                const auto n = base::parseInt(*v);
                // --blocks needs at least 1, --from-block at least 0.
                if (!n || *n < (a == "--blocks" ? 1 : 0)) return fail(kUsage, "bad " + a + " " + *v);
                (a == "--blocks" ? blocks : fromBlock) = *n;
            }
        } else if (a.rfind("-", 0) == 0 || file) {
            return fail(kUsage, "unexpected argument " + a);
        } else {
            file = a;
        }
    }
    if (!file || !out) return fail(kUsage, "plot needs FILE and -o OUT.pdf|svg|png");
    // With no dot, npos + 1 wraps to 0 and ext is the whole name, which the next check refuses;
    // "a.PNG" gives "png".
    const std::string ext = lower(out->substr(out->find_last_of('.') + 1));
    if (out->find('.') == std::string::npos || (ext != "pdf" && ext != "svg" && ext != "png"))
        return fail(kUsage, "the output is a .pdf, .svg or .png file");

    recording::FileSource src(*file);
    if (!src.isOpen()) return fail(kFile, *file + ": " + src.error());
    const auto header = recording::readHeader(src);
    if (!header) return fail(kFile, *file + ": not a record file");
    const int64_t total = header->TotalBlocks;
    int64_t first = fromBlock.value_or(0);
    // --from-block 4 --blocks 3 covers blocks 4 to 6; without --blocks the range runs to the last
    // block.
    int64_t last = blocks ? first + *blocks - 1 : total - 1;
    if (!fromBlock && !blocks) last = total - 1;
    // Negative starts were refused in parsing, so only the upper end is checked: with 10 blocks, 8
    // plus 3 ends at 10 and fails.
    if (first >= total || last >= total)
        return fail(kUsage, "blocks " + std::to_string(first) + " to " + std::to_string(last) +
                                " outside 0:" + std::to_string(total - 1));
    const bool whole = first == 0 && last == total - 1;
    recording::LoadOutcome loaded = recording::loadHistoryRecord(
        src, whole, static_cast<int32_t>(first), static_cast<int32_t>(last));
    if (!loaded.record) return fail(kFile, *file + ": " + loaded.notice);
    const recording::HistoryRecord& rec = *loaded.record;

    // The record's own configuration names, scales and colours its channels.
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    config::applyConfigRecord(rec.configRecord, cfg);
    // A positive rate stored in the record overrides the configured one.
    if (rec.sampleRate > 0.0f) cfg.card.ChnFrq = rec.sampleRate;

    // A platform the user set is kept; offscreen lets the tool draw without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "movanta-rec";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    display::ViewModel vm;
    vm.setChannelModel(&cfg.channels);
    vm.setBuffer(display::recordView(rec));
    if (!vm.valid()) return fail(kFile, *file + ": no frames to draw");
    // Every channel over the whole range loaded.
    vm.setScopeMode(display::ScopeMode::All);
    // A free width equal to the frame count, starting at frame 0, fits all loaded frames into one
    // picture.
    vm.state().xZoom = display::kFreeWidth;
    vm.state().displayWidth = vm.buffer().frames;
    vm.state().xStart = 0;

    const QString path = QString::fromStdString(*out);
    const QFont waveFont = display::settingsFont(cfg.channels.colors.metaFont, config::kDefaultPrinterFontSize);
    // --size only affects SVG and PNG; the PDF uses the print layout.
    if (ext == "pdf") {
        display::WavePrintJob job;
        job.config = &cfg;
        job.view = &vm;
        job.prop.IDWaveColor = true;
        job.printerFont = display::settingsFont(cfg.channels.colors.printerFont, config::kDefaultPrinterFontSize);
        job.waveFont = waveFont;
        job.title = QString::fromStdString(rec.text.empty() ? *file : rec.text);
        job.now = base::oleNow();
        QString error;
        if (!display::printWaveToPdf(path, job, &error))
            return fail(kFile, *out + ": " + error.toStdString());
    } else {
        display::PictureOptions o;
        o.size = size;
        o.font = waveFont;
        o.xDivisions = cfg.print.WMFScaleNum;
        if (ext == "png") {
            // Only commit replaces the target, and the short-circuit skips it when rendering or
            // saving fails, so a failed run leaves an existing file intact.
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) ||
                !display::renderWaveImage(cfg, vm, o).save(&f, "PNG") || !f.commit())
                return fail(kFile, *out + ": cannot be written");
        } else {
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || !display::writeWaveSvg(f, cfg, vm, o) ||
                !f.commit())
                return fail(kFile, *out + ": cannot be written");
        }
    }
    // The written path goes to stdout.
    std::printf("%s\n", out->c_str());
    return 0;
}
