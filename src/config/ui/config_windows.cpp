#include "config/ui/config_windows.h"

#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"

namespace movanta::configui {

void registerConfigWindows(WindowContext& ctx, CommandRegistry& reg) {
    (void)ctx;
    (void)reg;
}

}  // namespace movanta::configui
