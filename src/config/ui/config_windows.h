// The configuration windows and the menu commands that open them.
#pragma once

namespace movanta::configui {

class CommandRegistry;
class WindowContext;

/// Adds the commands of the configuration windows to `reg`; the windows are
/// made when first opened and live as long as `ctx`'s main window.
void registerConfigWindows(WindowContext& ctx, CommandRegistry& reg);

}  // namespace movanta::configui
