// `menuSearchAlgorithm`: the first frame at which each configured trigger
// algorithm fires in the shown stored record, written to the event log and
// marked in the view. The search runs off the user-interface thread with a
// progress box that can cancel it.
#pragma once

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::recordingui {

/// Searches the shown record (the notice "错误：请先选中历史数据!" without one).
void searchAllTriggerPoints(configui::WindowContext& ctx);

void registerTriggerSearch(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::recordingui
