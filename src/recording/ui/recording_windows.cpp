#include "recording/ui/recording_windows.h"

#include "recording/ui/form_algorithm.h"

namespace movanta::recordingui {

void registerRecordingWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    registerAlgorithmWindow(ctx, reg);
}

}  // namespace movanta::recordingui
