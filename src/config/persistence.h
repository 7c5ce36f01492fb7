// Reading and writing the configuration in the settings store: the key
// layout, value names, defaults and the order of loading.
#pragma once

#include <string>

#include "base/settings_store.h"
#include "config/settings.h"

namespace movanta::config {

/// The drawing font used where no font is stored: one that has Chinese glyphs.
inline constexpr const char* kDefaultFontName = "WenQuanYi Micro Hei";
inline constexpr int kDefaultFontSize = 9;
inline constexpr int kDefaultPrinterFontSize = 10;

struct LoadContext {
    Instance instance;
    CardCapacity capacity;
};

/// Load all, in the order: card key, `\Color`, `\Movanta`, line key,
/// `\FormSize`, `\Algorithm`. Starts from the defaults, so a missing or damaged store gives
/// the default configuration. `StartNum` is increased by one and written
/// back (and the store saved) at once.
void loadAll(base::SettingsStore& store, Configuration& cfg, const LoadContext& ctx);

/// Save all: card key, line key, `\Color`, `\Movanta` (without `StartNum`),
/// `\Algorithm`;
/// the caller saves the store file.
void saveAll(base::SettingsStore& store, const Configuration& cfg, const LoadContext& ctx);

/// Window state, written on exit only: main-window geometry, the current
/// VPage, the five VPages, `VPageNum` and the recent VPage files.
void saveWindowState(base::SettingsStore& store, const Configuration& cfg);

// The parts of loading and saving, for callers that need one group.
void loadCardKey(base::SettingsKey key, Configuration& cfg, const LoadContext& ctx);
void saveCardKey(base::SettingsKey key, const Configuration& cfg, const LoadContext& ctx);
void loadLineKey(base::SettingsKey key, Configuration& cfg, const LoadContext& ctx);
void saveLineKey(base::SettingsKey key, const Configuration& cfg, const LoadContext& ctx);
void loadColorKey(base::SettingsKey key, Configuration& cfg);
void saveColorKey(base::SettingsKey key, const Configuration& cfg);
void loadMovantaKey(base::SettingsKey key, Configuration& cfg);
void saveMovantaKey(base::SettingsKey key, const Configuration& cfg);
void loadFormSizeKey(base::SettingsKey key, Configuration& cfg);
/// The continuous-saving values under `\Movanta`, written by the recorder
/// dialog and at exit (not by Save all).
void saveContinuousSaveValues(base::SettingsKey key, const Configuration& cfg);
/// `\ScheduleSave`: `NumScheduleSave` (0 … 10, default 1),
/// `idMaskScheduleSave` and the 200-byte `ScheduleSetting`.
void loadScheduleSaveKey(base::SettingsKey key, Configuration& cfg);
void saveScheduleSaveKey(base::SettingsKey key, const Configuration& cfg);

/// Applies the rules that follow loading the channel model: every channel its
/// own line, NumChn, and `BegChn` for cards with switch inputs.
void normaliseAfterLoad(Configuration& cfg, const CardCapacity& cap);

/// Geometry of a dialog "Form" + name + "_Top" … under `\FormSize`.
WindowGeometry readFormGeometry(base::SettingsStore& store, const std::string& formName,
                                const WindowGeometry& designed);
void writeFormGeometry(base::SettingsStore& store, const std::string& formName,
                       const WindowGeometry& g);

/// Pulls a stored geometry back onto a single screen of the given size:
/// width and height at least 200 (main window), then moved up/left to fit,
/// then cut to the screen.
WindowGeometry fitToScreen(WindowGeometry g, int screenWidth, int screenHeight, int minSize);

}  // namespace movanta::config
