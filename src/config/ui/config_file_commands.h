// The menu commands that exchange the configuration with files and choose
// where records go: configuration files (.FCG), display-order files (.grd)
// and the save path.
#pragma once

#include "config/config_files.h"

class QWidget;

namespace movanta::configui {

class CommandRegistry;
class WindowContext;

/// The file commands' messages and questions, through the window prompts.
class PromptCommandUi : public config::CommandUi {
public:
    explicit PromptCommandUi(QWidget* parent) : m_parent(parent) {}
    void message(const config::DialogMessage& m) override;
    bool askYesNo(const config::DialogMessage& m) override;

private:
    QWidget* m_parent;
};

/// `menuLoadConfig`, `menuSaveConfig`, `menuGridLoadOrder`,
/// `menuGridSaveOrder` and `menuSetSavePath`.
void registerFileCommands(WindowContext& ctx, CommandRegistry& reg);

// The commands themselves, for the window tests.
void menuLoadConfigClick(WindowContext& ctx);
void menuSaveConfigClick(WindowContext& ctx);
void menuGridLoadOrderClick(WindowContext& ctx);
void menuGridSaveOrderClick(WindowContext& ctx);

}  // namespace movanta::configui
