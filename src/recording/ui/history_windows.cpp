#include "recording/ui/history_windows.h"

#include <QCloseEvent>
#include <QDialog>

#include <algorithm>

#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/save_path.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_geometry.h"
#include "config/ui/window_context.h"
#include "recording/record_file.h"
#include "recording/record_writer.h"
#include "recording/ui/form_exp_text.h"
#include "recording/ui/form_fault.h"
#include "recording/ui/form_file_info.h"

namespace movanta::recordingui {

namespace {

std::span<const uint8_t> bytesOf(std::span<const uint16_t> words) {
    // Record files are little-endian, as the words are in memory here.
    return {reinterpret_cast<const uint8_t*>(words.data()), words.size() * sizeof(uint16_t)};
}

/// The view's time state: the trigger time of a stored record, else the
/// latest block's stamp, as the reference.
recording::ViewTime viewTime(const display::ViewBuffer& b, double latestStamp) {
    recording::ViewTime v;
    v.referenceTime = b.source == display::SourceKind::Live ? latestStamp : b.triggerTime;
    v.triggerBlock = b.triggerBlock;
    v.triggerOffset = b.triggerOffset;
    v.firstBlock = b.firstBlock;
    v.blockCount = b.blocks;
    v.framesPerBlock = b.samplesPerBlock;
    v.sampleRate = b.sampleRate;
    return v;
}

}  // namespace

struct HistoryWindows::SaveJob {
    std::string notice;                            // refused while a run is active
    std::optional<config::DialogMessage> message;  // nothing to save
    recording::SaveRequest request;
    recording::SaveFormat format;
    recording::DataPieces pieces;  // point into the ring or the view buffer
    config::ConfigRecord configRecord{};
};

HistoryWindows::HistoryWindows(configui::WindowContext& ctx)
    : QObject(ctx.mainWindow()), m_ctx(ctx) {
    setObjectName(QStringLiteral("HistoryWindows"));
    m_texts.load(ctx.store());
    ctx.setTestCondition(m_texts.expText);
    if (QWidget* main = ctx.mainWindow()) main->installEventFilter(this);
}

bool HistoryWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ctx.mainWindow() && event->type() == QEvent::Close) {
        // Runs before the main window writes the settings at its close.
        m_texts.save(m_ctx.store());
        if (m_expText && m_expText->isVisible())
            configui::storeFormGeometry(*m_expText, m_ctx.store(), "ExpText");
    }
    return QObject::eventFilter(watched, event);
}

std::string HistoryWindows::recordDirectory() const {
    return config::withTrailingSlash(
        recording::saveDirectory(m_ctx.configuration().SavePath, m_ctx.programDir()));
}

// ---------------------------------------------------------------- loading

void HistoryWindows::menuSelectFaultClick() {
    if (m_ctx.runActive()) return;
    if (!m_fault) {
        m_fault = new TFormFault(m_ctx, m_ctx.mainWindow());
        connect(m_fault, &QDialog::accepted, this, &HistoryWindows::loadConfirmed);
    }
    if (!m_fault->isVisible()) {
        m_fault->openForLoading(recordDirectory());
        m_fault->setWindowModality(Qt::ApplicationModal);
        m_fault->show();
    }
    m_fault->raise();
    m_fault->activateWindow();
}

void HistoryWindows::loadConfirmed() {
    // A run may have started (remote control, automation) while the dialog
    // was open: the view belongs to it now.
    if (m_ctx.runActive() || !m_fault) return;
    const recording::HistoryBrowser& b = m_fault->browser();
    const std::string path = b.selectedPath();
    recording::FileSource file(path);
    if (!file.isOpen()) {
        m_ctx.postNotice("读历史数据文件失败!");
        return;
    }
    recording::LoadOutcome out =
        recording::loadHistoryRecord(file, b.wholeRange(), b.first(), b.last());
    if (!out.record) {
        m_ctx.postNotice(out.notice);
        return;
    }
    m_ctx.showStoredRecord(std::move(*out.record), recording::ShownSource::File, path);
}

// ---------------------------------------------------------------- saving

void HistoryWindows::menuSaveClick() {
    startSave(SaveKind::Ring);
}

void HistoryWindows::menuSaveCurrentClick() {
    startSave(SaveKind::Range);
}

HistoryWindows::SaveJob HistoryWindows::prepareSave(SaveKind kind) {
    SaveJob job;
    const config::Configuration& cfg = m_ctx.configuration();
    config::packConfigRecord(cfg, m_ctx.loadContext().instance.variant, job.configRecord);
    const config::ConfigRecordSummary described = config::summarizeConfigRecord(job.configRecord);
    configui::BlockRing ring = m_ctx.blockRing();
    ring.state.runActive = m_ctx.runActive();
    const display::ViewModel* vm = m_ctx.viewModel();
    const bool viewValid = vm && vm->valid();

    recording::SavePlan plan;
    std::span<const uint16_t> source;
    int32_t numChn = 0, numSamp = 0, sourceBlocks = 0;
    const config::DialogMessage nothing =
        kind == SaveKind::Ring
            ? config::DialogMessage{"警告!不能存盘", "实时波形缓冲区内无波形数据"}
            : config::DialogMessage{"无显示波形数据", "警告!不能存盘"};
    if (kind == SaveKind::Ring) {
        recording::ViewTime vt;
        if (viewValid) {
            vt = viewTime(vm->buffer(), ring.latestStamp);
        } else {
            // No picture: the ring as the live view would show it.
            vt.referenceTime = ring.latestStamp;
            vt.firstBlock = vt.triggerBlock = ring.state.writeIndex;
            vt.blockCount = ring.state.maxBlock;
            vt.framesPerBlock = ring.numSamp;
            vt.sampleRate = cfg.card.ChnFrq;
        }
        plan = recording::planRingSave(ring.state, vt);
        source = ring.words;
        numChn = ring.numChn;
        numSamp = ring.numSamp;
        sourceBlocks = ring.state.oscilloscope ? 1 : ring.state.maxBlock;
        job.format = {cfg.card.ChnFrq, ring.compressRatio, cfg.channels.CompressType};
    } else {
        recording::RangeSaveInput in;
        in.runActive = ring.state.runActive;
        in.hasViewBuffer = viewValid;
        if (viewValid) {
            const display::ViewBuffer& b = vm->buffer();
            const bool stored = b.source != display::SourceKind::Live;
            const recording::HistoryRecord* rec = stored ? m_ctx.shownData().record() : nullptr;
            in.xStart = vm->state().xStart;
            in.displayWidth = vm->state().displayWidth;
            in.view = viewTime(b, ring.latestStamp);
            in.oscilloscope = !stored && ring.state.oscilloscope;
            if (b.hasCompressedTail) in.tailBlock = b.compressedTailBlock;
            in.dataGap = rec ? rec->header.DataGap : ring.state.dataGap;
            source = b.words;
            numChn = b.stride;
            numSamp = b.samplesPerBlock;
            sourceBlocks = b.blocks;
            job.format = {static_cast<float>(b.sampleRate),
                          rec ? rec->compressRatio : ring.compressRatio,
                          rec ? rec->compressType : cfg.channels.CompressType};
        }
        plan = recording::planRangeSave(in);
    }
    if (!plan.notice.empty()) {
        job.notice = plan.notice;
        return job;
    }
    if (plan.messageBox) {
        job.message = plan.messageBox;
        return job;
    }
    // The configuration in force must describe the blocks: a record's
    // borrowed configuration does not describe the ring of the last run.
    if (!plan.request || described.numChn != numChn || described.numSamp != numSamp) {
        job.message = nothing;
        return job;
    }
    job.request = *plan.request;
    job.pieces = recording::blockPieces(bytesOf(source), static_cast<int64_t>(numChn) * numSamp * 2,
                                        sourceBlocks, job.request.startBlock, job.request.blocks);
    if (!job.pieces.ok) job.message = nothing;
    return job;
}

bool HistoryWindows::refused(const SaveJob& job) {
    if (!job.notice.empty()) {
        m_ctx.postNotice(job.notice);
        return true;
    }
    if (job.message) {
        configui::Prompts::current().message(m_ctx.mainWindow(), job.message->text,
                                             job.message->caption);
        return true;
    }
    return false;
}

TFormFileInfo* HistoryWindows::fileInfo() {
    if (!m_fileInfo) {
        m_fileInfo = new TFormFileInfo(m_ctx, m_texts, m_ctx.mainWindow());
        connect(m_fileInfo, &QDialog::accepted, this, &HistoryWindows::saveConfirmed);
    }
    return m_fileInfo;
}

void HistoryWindows::startSave(SaveKind kind) {
    if (m_fileInfo && m_fileInfo->isVisible()) {
        m_fileInfo->raise();
        return;
    }
    if (refused(prepareSave(kind))) return;
    m_saveKind = kind;
    // Saved files go to the record directory (the program directory when
    // the save path is unusable).
    const config::MakeCurrentResult made =
        config::makeSavePathCurrent(m_ctx.configuration().SavePath, m_ctx.programDir());
    TFormFileInfo* d = fileInfo();
    d->prepare(made.directory, base::oleNow());
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
    d->raise();
    d->activateWindow();
}

void HistoryWindows::saveConfirmed() {
    if (!m_fileInfo) return;
    // The data are taken as they stand now: a run may have started while
    // the dialog was open.
    const SaveJob job = prepareSave(m_saveKind);
    if (refused(job)) return;
    const std::string name = m_fileInfo->fileName();
    const std::string dir = config::withTrailingSlash(m_fileInfo->directory());
    std::string why;
    if (!recording::writeSavedRecord(dir + name, job.configRecord, job.format, job.request,
                                     job.pieces, m_fileInfo->userText(), &why)) {
        const config::DialogMessage m = recording::saveFailedMessage(name, why);
        configui::Prompts::current().message(m_ctx.mainWindow(), m.text, m.caption);
        return;
    }
    recording::enforceFileLimit(dir, m_ctx.configuration().recorder.FileNum, name);
    const double t = job.request.firstFrameTime;
    m_ctx.appendLog(m_saveKind == SaveKind::Ring ? recording::ringSaveLogLine(t)
                                                 : recording::rangeSaveLogLine(t));
    // The notice names the file written, whatever name the user gave it.
    m_ctx.postNotice("保存的波形文件名为: " + name);
}

// ---------------------------------------------------------------- test condition

void HistoryWindows::menuExpConditionClick() {
    if (!m_expText) m_expText = new TFormExpText(m_ctx, m_texts, m_ctx.mainWindow());
    m_expText->show();
    m_expText->raise();
    m_expText->activateWindow();
}

// ---------------------------------------------------------------- registration

HistoryWindows* registerHistoryWindows(configui::WindowContext& ctx,
                                       configui::CommandRegistry& reg) {
    QPointer<HistoryWindows> w = new HistoryWindows(ctx);
    auto run = [w](void (HistoryWindows::*fn)()) {
        return [w, fn] {
            if (w) (w.data()->*fn)();
        };
    };
    const auto idle = [&ctx] { return !ctx.runActive(); };
    reg.add("menuSelectFault", run(&HistoryWindows::menuSelectFaultClick), idle);
    reg.add("ToolButtonSelectFault", run(&HistoryWindows::menuSelectFaultClick), idle);
    // The saves stay enabled during a run: they say why they cannot save.
    reg.add("menuSave", run(&HistoryWindows::menuSaveClick));
    reg.add("menuSaveCurrent", run(&HistoryWindows::menuSaveCurrentClick));
    reg.add("ToolButtonSaveCurrent", run(&HistoryWindows::menuSaveCurrentClick));
    reg.add("menuExpCondition", run(&HistoryWindows::menuExpConditionClick));
    return w;
}

}  // namespace movanta::recordingui
