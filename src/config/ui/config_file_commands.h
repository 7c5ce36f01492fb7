// The menu commands that exchange the configuration with files and choose
// where records go: configuration files (.FCG), display-order files (.grd)
// and the save path.
#pragma once

#include "config/config_files.h"

class QWidget;

namespace movanta::configui {

class CommandRegistry;
class WindowContext;

/// `menuLoadConfig`, `menuSaveConfig`, `menuGridLoadOrder`,
/// `menuGridSaveOrder` and `menuSetSavePath`.
void registerFileCommands(WindowContext& ctx, CommandRegistry& reg);

// The commands themselves, for the window tests.
void menuLoadConfigClick(WindowContext& ctx);
void menuSaveConfigClick(WindowContext& ctx);
void menuGridLoadOrderClick(WindowContext& ctx);
void menuGridSaveOrderClick(WindowContext& ctx);

}  // namespace movanta::configui
