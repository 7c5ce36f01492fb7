// Shared helpers for the configuration tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/settings_store.h"
#include "config/persistence.h"

namespace movanta::testing {

/// A fresh, empty folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("movanta-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// A load context for an instance without a card driver.
inline config::LoadContext unboundContext(int variant = 1, int instance = 0) {
    config::LoadContext ctx;
    ctx.instance.variant = variant;
    ctx.instance.number = instance;
    ctx.capacity.cardName = ctx.instance.defaultCardName();
    return ctx;
}

/// A store loaded from a file with the given text, as a person may have edited it.
inline base::SettingsStore storeFromText(const std::filesystem::path& root, const std::string& text) {
    std::filesystem::create_directories(root / "SOFTWARE");
    std::ofstream(root / "SOFTWARE" / "Movanta.reg", std::ios::binary | std::ios::trunc) << text;
    base::SettingsStore store(root, "\\SOFTWARE\\Movanta");
    store.load();
    return store;
}

/// Everything the channel and line dialogs may change, as text: the settings
/// as they would be saved, and the lines' member lists, which are not saved.
/// Two equal snapshots mean that nothing changed.
inline std::string channelSnapshot(const config::Configuration& cfg) {
    base::SettingsStore store(std::filesystem::path("/nonexistent"), "\\SOFTWARE\\Movanta");
    config::saveAll(store, cfg, config::LoadContext{});
    std::string s = store.serialize();
    for (const config::LineGroup& g : cfg.channels.lines)
        for (uint8_t b : g.members) s += std::to_string(b) + ",";
    return s;
}

}  // namespace movanta::testing
