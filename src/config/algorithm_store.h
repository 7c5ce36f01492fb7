// The trigger algorithm list and the global trigger settings in the settings
// store: the `\Algorithm` sub-key, its value names and load rules.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/settings_store.h"
#include "config/trigger_algorithm.h"

namespace movanta::config {

/// Loads the settings value by value into `t`; missing or unreadable values
/// take their defaults, counts are limited to what a record holds, and slots
/// Algorithm_Num..59 are refilled with their defaults at the end.
void loadAlgorithmKey(base::SettingsKey key, TriggerSettings& t);

/// Writes the global values and, for every algorithm in force, all its values.
void saveAlgorithmKey(base::SettingsKey key, const TriggerSettings& t);

/// Parses an associated-channel list "a,b,c,d" into `slots` the way the store
/// has always read it: numbers are taken from the start for as long as the
/// text matches; slots the text does not supply keep their contents.
void parseSlotList(std::string_view text, std::array<int32_t, kMaxAssociated>& slots);

}  // namespace movanta::config
