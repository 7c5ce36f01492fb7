/*
 * Owns one instance's command line, load context, configuration and settings store, and runs the
 * path from first read to the last write. The constructor chooses the instance and its store key,
 * load fills the configuration, and the two save methods write it back. While a borrowed
 * configuration is in force, saveSettings writes nothing and saveOnExit writes only the values
 * outside a configuration record.
 */
#include "acquisition/program_state.h"

#include "base/ole_date.h"
#include "config/save_path.h"

namespace movanta::acquisition {

ProgramState::ProgramState(CommandLine cl, std::string programDir, config::CardCapacity capacity)
    : m_cl(std::move(cl)), m_programDir(config::withTrailingSlash(std::move(programDir))) {
    m_ctx.instance.number = m_cl.instance;
    m_ctx.instance.variant = m_cl.variant;
    m_ctx.instance.pidOption = m_cl.pidOption;
    // Without a bound card, the capacity takes the instance's default card name.
    if (!capacity.bound) capacity.cardName = m_ctx.instance.defaultCardName();
    m_ctx.capacity = std::move(capacity);
    m_store = std::make_unique<base::SettingsStore>(base::settingsRoot(m_cl.settingsDir),
                                                    m_ctx.instance.settingsKeyPath());
    m_startTime = base::oleNow();
}

void ProgramState::load() {
    // The key is deleted before the store's load, so the reset comes before any read.
    if (m_cl.reset) m_store->deleteKey();
    m_store->load();
    config::loadAll(*m_store, m_cfg, m_ctx);
}

std::vector<std::string> ProgramState::startUpLog() {
    std::vector<std::string> lines;
    lines.push_back(std::string(kStartUpText) + " " + kProgramVersion + "版本。");
    lines.push_back(m_ctx.instance.titleText() + "运行于" + base::formatLong(m_startTime));
    lines.push_back(" 这是本程序第 " + std::to_string(m_cfg.recorder.StartNum) + " 运行!");
    lines.push_back(config::makeSavePathCurrent(m_cfg.SavePath, m_programDir).logLine);
    return lines;
}

bool ProgramState::saveSettings() {
    // Counts as success: while borrowed, nothing is written, so the machine's own settings stay as
    // they are.
    if (m_borrowed) return true;
    config::saveAll(*m_store, m_cfg, m_ctx);
    return m_store->save();
}

bool ProgramState::saveOnExit() {
    if (!m_borrowed) config::saveAll(*m_store, m_cfg, m_ctx);
    // Not part of a configuration record, so kept whoever's configuration is shown.
    config::saveContinuousSaveValues(m_store->key("Movanta"), m_cfg);
    config::saveWindowState(*m_store, m_cfg);
    return m_store->save();
}

}  // namespace movanta::acquisition
