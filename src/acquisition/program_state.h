// The program's configuration life cycle around one settings key: choose the
// instance from the command line, reset the key on request, load everything,
// and save it all again when the program ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "acquisition/command_line.h"
#include "base/settings_store.h"
#include "config/persistence.h"

namespace movanta::acquisition {

class ProgramState {
public:
    /// `programDir` is the current directory at start-up, ending in '/'.
    ProgramState(CommandLine cl, std::string programDir, config::CardCapacity capacity);

    /// Window creation, settings part: resets the key with "-C" (before
    /// anything is read), then loads all settings.
    void load();

    /// The event log text written by the first housekeeping tick; makes the
    /// save path (or the program directory) current.
    std::vector<std::string> startUpLog();

    /// Exit: saves all settings (unless a borrowed configuration is in force)
    /// and the window state, and writes the store.
    bool saveOnExit();
    /// A dialog was confirmed: writes the settings now, unless a borrowed
    /// configuration is in force (it would overwrite the machine's own).
    /// False when the file could not be written.
    bool saveSettings();

    const CommandLine& commandLine() const { return m_cl; }
    const config::Instance& instance() const { return m_ctx.instance; }
    const config::LoadContext& loadContext() const { return m_ctx; }
    config::Configuration& configuration() { return m_cfg; }
    base::SettingsStore& store() { return *m_store; }
    const std::string& programDir() const { return m_programDir; }
    double startTime() const { return m_startTime; }
    bool borrowed() const { return m_borrowed; }
    /// While a borrowed configuration is in force the settings are not saved.
    void setBorrowed(bool b) { m_borrowed = b; }
    /// "PID控制器使能": the card runs its PID controller beside acquisition.
    /// Set only in the PID dialog (with the PID option), off at every start.
    bool pidControl() const { return m_pidControl && m_ctx.instance.pidOption; }
    void setPidControl(bool on) { m_pidControl = on; }

private:
    CommandLine m_cl;
    std::string m_programDir;
    config::LoadContext m_ctx;
    config::Configuration m_cfg;
    std::unique_ptr<base::SettingsStore> m_store;
    double m_startTime = 0.0;
    bool m_borrowed = false;
    bool m_pidControl = false;
};

/// The program version shown in the start-up log.
inline constexpr const char* kProgramVersion = "2.1";
/// The start-up text.
inline constexpr const char* kStartUpText = "网络录波器/示波器";

}  // namespace movanta::acquisition
