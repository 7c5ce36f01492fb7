#include "recording/ui/trigger_search_command.h"

#include <QString>

#include <algorithm>
#include <vector>

#include "analysis/ui/long_work.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "display/algorithm_verdicts.h"
#include "recording/trigger_search.h"

namespace movanta::recordingui {

void searchAllTriggerPoints(configui::WindowContext& ctx) {
    recording::ShownData& shown = ctx.shownData();
    const recording::HistoryRecord* rec = shown.record();
    if (!rec) {
        ctx.postNotice(recording::kSearchNeedsRecord);
        return;
    }
    const display::ViewModel* vm = ctx.viewModel();
    const recording::HarmonicMethod method =
        vm ? display::harmonicMethod(vm->state()) : recording::HarmonicMethod::Exact;
    const uint64_t revision = shown.revision();
    ctx.appendLog(recording::searchStartLog(method));
    ctx.setTriggerMarks({});

    const int32_t stride = std::max(rec->frameWords, 0);
    const int64_t held = stride > 0 ? static_cast<int64_t>(rec->words.size()) / stride : 0;
    const int64_t frames = std::min<int64_t>(int64_t{std::max(rec->blocks, 0)} * std::max(rec->framesPerBlock, 0), held);
    // The frames of a compressed tail stand for several source samples each:
    // the search ends where the tail begins.
    int64_t end = frames;
    if (rec->compressedTailStart >= 0)
        end = std::min<int64_t>(end, int64_t{rec->compressedTailStart} * std::max(rec->framesPerBlock, 0));
    const int64_t triggerFrame = int64_t{rec->triggerBlock} * rec->framesPerBlock + rec->triggerOffset;
    const double rate = rec->sampleRate;

    // The worker reads its own copies: the shown record may be replaced
    // (a remote command, an automation call) while it runs.
    const config::Configuration cfg = ctx.configuration();
    const std::vector<uint16_t> words(rec->words.begin(),
                                      rec->words.begin() + static_cast<std::ptrdiff_t>(end * stride));
    recording::SearchOutcome outcome;
    analysisui::runWithProgress(ctx.mainWindow(), QStringLiteral("搜索所有算法触发点"),
                                QStringLiteral("正在搜索所有算法的触发点..."),
                                [&](const analysis::ProgressFn& progress) {
                                    outcome = recording::searchTriggerPoints(
                                        cfg, {words, stride, end, rate}, end, method, progress);
                                    return !outcome.cancelled;
                                });

    std::vector<display::TriggerMark> marks;
    for (const recording::TriggerPoint& p : outcome.points) {
        const config::TriggerAlgorithm& a = cfg.triggers.algorithms[static_cast<std::size_t>(p.algorithm)];
        ctx.appendLog(recording::triggerPointLog(a, p, triggerFrame, rate));
        marks.push_back({p.algorithm, p.type, static_cast<int32_t>(p.frame), a.name()});
    }
    if (outcome.points.empty()) ctx.postNotice(recording::kSearchFoundNothing);
    ctx.appendLog(recording::searchTotalsLog(outcome, frames));
    // The marks belong to the record searched; another one shown meanwhile
    // starts without any.
    if (shown.revision() == revision && !marks.empty()) {
        ctx.setTriggerMarks(std::move(marks));
        ctx.requestRepaint();
    }
}

void registerTriggerSearch(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    reg.add("menuSearchAlgorithm", [&ctx] { searchAllTriggerPoints(ctx); });
}

}  // namespace movanta::recordingui
