// The windows and commands of the analysis tools that work on the shown data.
#pragma once

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::analysisui {

/// Adds `menuCurChnProp`, `menuSynchron`, `menuDigiFilter` and
/// `menuDigiIntegrate` to `reg`; the windows are made when first opened and
/// live as long as `ctx`'s main window.
void registerAnalysisWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg);

/// `menuSynchron` alone.
void registerSynchronCommand(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::analysisui
