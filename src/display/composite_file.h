// Composite definition files (.CPD): "CPDF", four int32 header fields (item
// count, columns, font size, characters), then 48-byte items; little-endian.
// The bytes are untrusted: every size is checked in 64 bits before anything
// is read, and the fields are held to the panel's limits. Plain C++.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/composite.h"

namespace movanta::display {

inline constexpr std::size_t kCpdHeaderBytes = 20;
inline constexpr std::size_t kCpdItemBytes = 48;

/// The definition in a file's bytes; nothing when the magic is wrong, the
/// item count is not positive or the bytes are too short for the items.
/// A count above the item limit reads the first 512 items. Labels are read
/// from at most 15 bytes, with or without a terminating zero.
std::optional<CompositeDefinition> parseCompositeFile(std::span<const uint8_t> bytes);
/// The file's bytes. A label read from a file and not changed since is
/// written as its field was, so that a valid file round-trips byte for byte.
std::vector<uint8_t> serializeCompositeFile(const CompositeDefinition& d);

/// Why a definition file was not taken.
enum class CompositeLoadStatus { Loaded, Missing, Unreadable, Damaged };
struct CompositeLoad {
    CompositeLoadStatus status = CompositeLoadStatus::Missing;
    CompositeDefinition definition;
    /// Where a damaged file was copied aside ("….bad"), when it was.
    std::filesystem::path keptAside;
};
/// Reads a definition file. A file that exists but is not a definition is
/// copied aside as "<file>.bad" so that writing the default over it later
/// loses nothing a person made.
CompositeLoad loadCompositeFile(const std::filesystem::path& file);
/// Writes a definition file whole and atomically; false when it failed (the
/// old file is then left as it was).
bool saveCompositeFile(const std::filesystem::path& file, const CompositeDefinition& d);

/// The definition file's path: a relative name is taken from the program
/// directory, not from whatever directory is current.
std::filesystem::path compositeFilePath(const std::string& stored, const std::string& programDir);

}  // namespace movanta::display
