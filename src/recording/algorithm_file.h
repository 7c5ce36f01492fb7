// The algorithm file (.alg): "ALGO", an int32 count and that many 160-byte
// algorithm records. The dialog saves its edit copy to it and reads one back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/dialog_rules.h"
#include "config/trigger_algorithm.h"

namespace movanta::recording {

inline constexpr std::size_t kAlgorithmFileHeaderSize = 8;

/// The whole file image of `records` (the count is records.size()).
std::vector<uint8_t> algorithmFileBytes(std::span<const config::TriggerAlgorithm> records);

struct AlgorithmFileContents {
    enum class Status {
        Records,    // `records` holds at most 60 records to take over
        Empty,      // a valid file with a count of 0 or less: nothing changes
        Rejected,   // `message` says why; nothing changes
    };
    Status status = Status::Rejected;
    std::vector<config::TriggerAlgorithm> records;
    std::optional<config::DialogMessage> message;
};

/// Checks a file's first bytes (at least the 8 header bytes when the file has
/// them) against its total length, in the order the user is told about:
/// length, "ALGO", length = count × 160 + 8. On success returns the number of
/// records to take (at most 60; 0 when the count is 0 or less).
struct AlgorithmFileCheck {
    std::optional<config::DialogMessage> message;
    int recordsToTake = 0;
};
AlgorithmFileCheck checkAlgorithmFile(std::span<const uint8_t> head, uint64_t fileLength);

/// Parses a whole file image. Never reads past `bytes` and allocates only
/// after the length has been checked against the count.
AlgorithmFileContents parseAlgorithmFile(std::span<const uint8_t> bytes);

/// Writes the file; on failure the message "不能创建新文件!" to show.
std::optional<config::DialogMessage> writeAlgorithmFile(const std::filesystem::path& file,
                                              std::span<const config::TriggerAlgorithm> records);

/// Reads a file; nullopt when it cannot be opened (nothing happens then).
/// Only the records to take are read, however long the file is.
std::optional<AlgorithmFileContents> readAlgorithmFile(const std::filesystem::path& file);

}  // namespace movanta::recording
