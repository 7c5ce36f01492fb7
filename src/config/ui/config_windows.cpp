#include "config/ui/config_windows.h"

#include "config/ui/command_registry.h"
#include "config/ui/config_file_commands.h"
#include "config/ui/form_calibrate.h"
#include "config/ui/form_conf_ad.h"
#include "config/ui/form_fbuff.h"
#include "config/ui/form_color.h"
#include "config/ui/form_group.h"
#include "config/ui/form_page.h"
#include "config/ui/window_context.h"

namespace movanta::configui {

void registerConfigWindows(WindowContext& ctx, CommandRegistry& reg) {
    registerConfAD(ctx, reg);
    registerFBuff(ctx, reg);
    registerFileCommands(ctx, reg);
    registerColorWindow(ctx, reg);
    registerGroupWindows(ctx, reg);
    registerPageWindow(ctx, reg);
    registerCalibrateWindow(ctx, reg);
}

}  // namespace movanta::configui
