#include "recording/ui/recording_windows.h"

#include "config/ui/form_page.h"
#include "recording/ui/comtrade_windows.h"
#include "recording/ui/form_algorithm.h"
#include "recording/ui/form_schedule_save.h"
#include "recording/ui/form_sel_algorithm.h"
#include "recording/ui/history_windows.h"
#include "recording/ui/trigger_search_command.h"

namespace movanta::recordingui {

void registerRecordingWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    registerAlgorithmWindow(ctx, reg);
    registerHistoryWindows(ctx, reg);
    registerScheduleSave(ctx, reg);
    registerTriggerSearch(ctx, reg);
    registerComtradeWindows(ctx, reg);
    // The VPage dialog's "算法n" picks with the algorithm picker.
    configui::TFormPage::setAlgorithmChooser(
        [&ctx](QWidget* parent, const config::TriggerSettings&, int proposed) {
            return TFormSelAlgorithm::pick(ctx, proposed, parent);
        });
}

}  // namespace movanta::recordingui
