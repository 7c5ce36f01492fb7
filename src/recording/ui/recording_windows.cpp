#include "recording/ui/recording_windows.h"

#include "recording/ui/form_algorithm.h"
#include "recording/ui/history_windows.h"

namespace movanta::recordingui {

void registerRecordingWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    registerAlgorithmWindow(ctx, reg);
    registerHistoryWindows(ctx, reg);
}

}  // namespace movanta::recordingui
