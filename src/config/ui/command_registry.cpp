#include "config/ui/command_registry.h"

namespace movanta::configui {

void CommandRegistry::add(const std::string& name, Handler run, Enabled enabled) {
    m_commands[name] = Command{std::move(run), std::move(enabled)};
}

bool CommandRegistry::has(std::string_view name) const { return m_commands.find(name) != m_commands.end(); }

bool CommandRegistry::run(std::string_view name) const {
    const auto it = m_commands.find(name);
    if (it == m_commands.end()) return false;
    // A command can be reached while disabled (a shortcut, an automation
    // click): it does nothing then.
    if ((!it->second.enabled || it->second.enabled()) && it->second.run) it->second.run();
    return true;
}

bool CommandRegistry::enabled(std::string_view name) const {
    const auto it = m_commands.find(name);
    return it != m_commands.end() && (!it->second.enabled || it->second.enabled());
}

void CommandRegistry::forEach(const std::function<void(const std::string&, bool)>& fn) const {
    for (const auto& [name, c] : m_commands) fn(name, !c.enabled || c.enabled());
}

}  // namespace movanta::configui
