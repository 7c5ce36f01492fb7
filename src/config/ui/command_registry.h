// The menu commands of the windows, by the name of their menu item or tool
// button: each subsystem's windows add their own, so that the main window
// runs and enables them without knowing them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace movanta::configui {

class CommandRegistry {
public:
    using Handler = std::function<void()>;
    /// Whether the command may run now; a command without one always may.
    using Enabled = std::function<bool()>;

    /// Adds (or replaces) a command. Several names (a menu item and its tool
    /// button) may share a handler.
    void add(const std::string& name, Handler run, Enabled enabled = {});
    bool has(std::string_view name) const;
    /// Runs a registered command when it is enabled; false when none is
    /// registered under the name.
    bool run(std::string_view name) const;
    bool enabled(std::string_view name) const;
    /// Every registered name with its enabled state, in name order.
    void forEach(const std::function<void(const std::string& name, bool enabled)>& fn) const;

private:
    struct Command {
        Handler run;
        Enabled enabled;
    };
    std::map<std::string, Command, std::less<>> m_commands;
};

}  // namespace movanta::configui
