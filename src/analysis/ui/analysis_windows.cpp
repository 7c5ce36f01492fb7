#include "analysis/ui/analysis_windows.h"

#include <algorithm>
#include <vector>

#include "analysis/synchronise.h"
#include "analysis/ui/form_cur_chn_prop.h"
#include "analysis/ui/form_digi_integrate.h"
#include "analysis/ui/form_fft.h"
#include "analysis/ui/form_filter.h"
#include "analysis/ui/long_work.h"
#include "base/numbers.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_dialog.h"
#include "config/ui/window_context.h"

namespace movanta::analysisui {

void registerSynchronCommand(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    reg.add("menuSynchron", [&ctx] {
        configui::Prompts& prompts = configui::Prompts::current();
        recording::ShownData& shown = ctx.shownData();
        if (!shown.storedRecordShown()) {
            prompts.message(ctx.mainWindow(), analysis::kSyncNoRecord,
                            analysis::kSyncRefusedCaption);
            return;
        }
        if (shown.synchronised()) {
            prompts.message(ctx.mainWindow(), analysis::kSyncAlreadyDone,
                            analysis::kSyncRefusedCaption);
            return;
        }
        recording::HistoryRecord* rec = shown.editableRecord();
        const double rate =
            rec->sampleRate > 0.0f ? rec->sampleRate : ctx.configuration().card.ChnFrq;
        const std::string def = analysis::defaultDelayText(rate, rec->frameWords);
        // Cancel leaves the record as it is.
        const auto typed = prompts.inputText(ctx.mainWindow(), analysis::kSyncInputTitle,
                                             analysis::kSyncInputPrompt, def);
        if (!typed) return;
        const config::Configuration& cfg = ctx.configuration();
        analysis::SyncParams p;
        p.analog = std::min(cfg.channels.Analog_Num, rec->frameWords);
        p.sampleRate = rate;
        p.delayUs = analysis::typedDelay(*typed, def);
        p.fullScale = base::truncToInt(cfg.card.VMax);
        const int32_t frames = rec->frameWords > 0
                                   ? static_cast<int32_t>(std::min<int64_t>(
                                         static_cast<int64_t>(rec->blocks) * rec->framesPerBlock,
                                         static_cast<int64_t>(rec->words.size()) / rec->frameWords))
                                   : 0;
        // A long record is synchronised on a copy off this thread.
        const int32_t stride = rec->frameWords;
        if (rewriteShownWords(ctx, ctx.mainWindow(), QString::fromUtf8(analysis::kSyncInputTitle),
                              QStringLiteral("正在同步化…"),
                              [&](std::vector<uint16_t>& words, const analysis::ProgressFn&) {
                                  analysis::synchroniseChannels(words, stride, frames, p);
                                  return true;
                              }))
            shown.setSynchronised();
    });
}

void registerAnalysisWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    registerCurChnPropWindow(ctx, reg);
    registerSynchronCommand(ctx, reg);
    registerFilterWindow(ctx, reg);
    registerIntegrateWindow(ctx, reg);
    registerFftWindow(ctx, reg);
}

}  // namespace movanta::analysisui
