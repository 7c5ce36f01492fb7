// The windows of triggering and recording and the menu commands that open them.
#pragma once

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::recordingui {

/// Adds the commands of the recording windows to `reg`; the windows are made
/// when first opened and live as long as `ctx`'s main window.
void registerRecordingWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::recordingui
