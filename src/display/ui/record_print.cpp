/*
 * Turns a history record into printable output. recordTriggerInfo gathers a record's algorithm,
 * channel names, rate and block layout into a TriggerInfoInput, and triggerInfoLines turns it into
 * text lines. printRecordPdf picks a free PDF name, uses the shown view or builds one over the
 * whole record, and fills a WavePrintJob with fonts, title and those lines as a prelude.
 * printWaveToPdf then writes the file.
 */
#include "display/ui/record_print.h"

#include <QFont>

#include <filesystem>

#include "config/persistence.h"
#include "display/record_view.h"
#include "display/ui/wave_print.h"

namespace movanta::display {

std::string printFileLogLine(const std::string& path) { return "打印输出到文件:" + path; }

std::vector<std::string> recordTriggerInfo(const recording::HistoryRecord& rec,
                                           const config::Configuration& cfg) {
    if (rec.triggerKind != 2) return {};
    // A record an algorithm started: its description first.
    TriggerInfoInput in;
    in.algorithmNo = rec.algorithmNo;
    // Valid only when below both the configured count and the array bound, so the index on the
    // next line stays in range. For example, algorithm 5 with Algorithm_Num 4 is invalid and
    // leaves the algorithm at its default.
    in.algorithmValid = rec.algorithmNo >= 0 && rec.algorithmNo < cfg.triggers.Algorithm_Num &&
                        rec.algorithmNo < config::kMaxAlgorithms;
    if (in.algorithmValid) in.algorithm = cfg.triggers.algorithms[rec.algorithmNo];
    for (int c = 0; c < std::min(cfg.channels.Analog_Num, config::kMaxAnalog); ++c)
        in.channelNames.push_back(cfg.channels.analog[c].ChnName);
    // The record's own rate wins when positive; zero or negative falls back to the card's ChnFrq.
    in.rate = rec.sampleRate > 0 ? rec.sampleRate : cfg.card.ChnFrq;
    in.recordBlocks = rec.blocks;
    in.compressedBlocks = rec.compressedBlocks;
    in.compressRatio = rec.compressRatio;
    in.framesPerBlock = rec.framesPerBlock;
    in.triggerBlock = rec.triggerBlock;
    in.triggerOffset = rec.triggerOffset;
    return triggerInfoLines(in);
}

RecordPrintResult printRecordPdf(const recording::HistoryRecord& rec,
                                 const config::Configuration& cfg, const PrintProp& prop,
                                 const std::string& folder, bool automatic, double now,
                                 const ViewModel* screen) {
    RecordPrintResult r;
    // The exists test lets freePrintFilePath skip names already on disk. An empty folder becomes
    // "./".
    r.path = freePrintFilePath(folder.empty() ? std::string("./") : folder, now,
                               [](const std::string& p) { return std::filesystem::exists(p); });
    r.logLine = printLogLine(automatic, now);

    // Lives until return, so `view` may point at it when printWaveToPdf runs below.
    ViewModel whole;
    const ViewModel* view = screen;
    // With no usable screen view, the whole record is shown with every channel, from frame 0 over
    // all its frames at free zoom.
    if (!view || !view->valid()) {
        whole.setChannelModel(&cfg.channels);
        whole.setBuffer(recordView(rec));
        whole.setScopeMode(ScopeMode::All);
        whole.state().xZoom = kFreeWidth;
        whole.state().displayWidth = whole.buffer().frames;
        whole.state().xStart = 0;
        view = &whole;
    }
    // Even the whole-record view can be empty. Then ok stays false, while path and logLine are
    // already filled.
    if (!view->valid()) {
        r.error = "no frames";
        return r;
    }

    WavePrintJob job;
    job.config = &cfg;
    job.view = view;
    job.prop = prop;
    job.printerFont = settingsFont(cfg.channels.colors.printerFont, config::kDefaultPrinterFontSize);
    job.waveFont = settingsFont(cfg.channels.colors.metaFont, config::kDefaultPrinterFontSize);
    job.title = QString::fromStdString(view->buffer().description);
    job.now = now;
    for (const auto& line : recordTriggerInfo(rec, cfg)) job.prelude << QString::fromStdString(line);
    // The title is set only when there are lines, so records not started by an algorithm get no
    // trigger-information part.
    if (!job.prelude.isEmpty()) job.preludeTitle = QString::fromUtf8(kTriggerInfoTitle);
    QString error;
    r.ok = printWaveToPdf(QString::fromStdString(r.path), job, &error);
    r.error = error.toStdString();
    return r;
}

}  // namespace movanta::display
