#include "recording/algorithm_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/bytes.h"

namespace movanta::recording {

using config::kAlgorithmRecordSize;
using config::kMaxAlgorithms;
using config::TriggerAlgorithm;

namespace {

constexpr const char* kReadCaption = "打开算法配置文件错误";

config::DialogMessage badSize() { return {"文件大小不对!", kReadCaption}; }
config::DialogMessage badMagic() { return {"文件头标志错误!", kReadCaption}; }
config::DialogMessage cannotCreate() { return {"不能创建新文件!", "打开配置文件错误"}; }

/// The file's contents when the check leaves no records to read: its
/// message, or an empty list; nothing when records follow.
std::optional<AlgorithmFileContents> withoutRecords(const AlgorithmFileCheck& check) {
    AlgorithmFileContents result;
    if (check.message) result.message = check.message;
    else if (check.recordsToTake == 0) result.status = AlgorithmFileContents::Status::Empty;
    else return std::nullopt;
    return result;
}

std::vector<TriggerAlgorithm> unpackRecords(std::span<const uint8_t> bytes, int count) {
    std::vector<TriggerAlgorithm> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto rec = bytes.subspan(static_cast<std::size_t>(i) * kAlgorithmRecordSize)
                             .first<kAlgorithmRecordSize>();
        out.push_back(config::unpackAlgorithm(rec));
    }
    return out;
}

}  // namespace

std::vector<uint8_t> algorithmFileBytes(std::span<const TriggerAlgorithm> records) {
    std::vector<uint8_t> out(kAlgorithmFileHeaderSize + records.size() * kAlgorithmRecordSize);
    std::memcpy(out.data(), "ALGO", 4);
    base::putU32le(&out[4], static_cast<uint32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::span<uint8_t> rec(out.data() + kAlgorithmFileHeaderSize + i * kAlgorithmRecordSize,
                               kAlgorithmRecordSize);
        config::packAlgorithm(records[i], rec.first<kAlgorithmRecordSize>());
    }
    return out;
}

AlgorithmFileCheck checkAlgorithmFile(std::span<const uint8_t> head, uint64_t fileLength) {
    if (fileLength <= 7 || head.size() < kAlgorithmFileHeaderSize) return {badSize(), 0};
    if (std::memcmp(head.data(), "ALGO", 4) != 0) return {badMagic(), 0};
    const int32_t count = static_cast<int32_t>(base::getU32le(&head[4]));
    // In 64 bits a count of any size gives the true product; a negative count
    // never matches a length either.
    const int64_t expected = int64_t{count} * kAlgorithmRecordSize + int64_t{kAlgorithmFileHeaderSize};
    if (expected < 0 || static_cast<uint64_t>(expected) != fileLength) return {badSize(), 0};
    if (count <= 0) return {std::nullopt, 0};
    return {std::nullopt, std::min(count, kMaxAlgorithms)};
}

AlgorithmFileContents parseAlgorithmFile(std::span<const uint8_t> bytes) {
    const AlgorithmFileCheck check = checkAlgorithmFile(bytes, bytes.size());
    if (auto early = withoutRecords(check)) return *early;
    AlgorithmFileContents result;
    result.status = AlgorithmFileContents::Status::Records;
    result.records = unpackRecords(bytes.subspan(kAlgorithmFileHeaderSize), check.recordsToTake);
    return result;
}

std::optional<config::DialogMessage> writeAlgorithmFile(const std::filesystem::path& file,
                                              std::span<const TriggerAlgorithm> records) {
    const std::vector<uint8_t> bytes = algorithmFileBytes(records);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return cannotCreate();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return cannotCreate();
    return std::nullopt;
}

std::optional<AlgorithmFileContents> readAlgorithmFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code ec;
    const uint64_t length = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;

    std::array<uint8_t, kAlgorithmFileHeaderSize> head{};
    const std::size_t headSize = static_cast<std::size_t>(std::min<uint64_t>(length, head.size()));
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(headSize));
    if (static_cast<std::size_t>(in.gcount()) != headSize) return std::nullopt;

    const AlgorithmFileCheck check = checkAlgorithmFile(std::span(head).first(headSize), length);
    if (auto early = withoutRecords(check)) return *early;
    AlgorithmFileContents result;
    std::vector<uint8_t> body(static_cast<std::size_t>(check.recordsToTake) * kAlgorithmRecordSize);
    in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // A file that shrank since its length was taken is treated as unreadable.
    if (static_cast<std::size_t>(in.gcount()) != body.size()) return std::nullopt;
    result.status = AlgorithmFileContents::Status::Records;
    result.records = unpackRecords(body, check.recordsToTake);
    return result;
}

}  // namespace movanta::recording
