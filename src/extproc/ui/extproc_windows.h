// The processing windows: the numeric engine's window (through
// EngMovanta.so), the standalone library's window (SignalPrcs.so, with
// "-S") and the spectrum window both show their results in.
#pragma once

#include <filesystem>
#include <vector>

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::extprocui {

/// Loads the bridge library (and, with `signalLibrary`, the processing
/// library) from `folders`, makes the windows and adds their commands.
void registerExtprocWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg,
                            const std::vector<std::filesystem::path>& folders, bool signalLibrary);

}  // namespace movanta::extprocui
