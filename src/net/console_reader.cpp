/*
 * Turns pieces of a station's byte stream into console events. feed() copies bytes into the buffer
 * the current phase names until that phase's expected count is reached, then calls the phase's
 * handler, which picks the next phase through enter() and may report to the sink. halt() parks the
 * reader in Halted with a stored Result that feed() keeps returning. reset() and stopped() clear
 * that result and bump epoch_, so a feed() whose sink called them stops at once. An accepted
 * configuration sizes the block buffers that later phases reuse.
 */
#include "net/console_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "net/lzss.h"
#include "net/station_link.h"

namespace movanta::net {

namespace {

constexpr std::string_view kStartedText = "采集站开始采样!";
constexpr std::string_view kIdleText = "采集站还未开始采样!";
constexpr std::string_view kStoppedText = "采集站停止采样!";
constexpr std::string_view kBadConfigText = "接收到错误的配置信息,停止!";

constexpr std::string_view kBlockBeforeConfig = "station sent a block before any configuration";
constexpr std::string_view kBadShape = "station configuration has a block layout out of range";


}  // namespace

// Refuses a short record, a size field other than the record size, or a bit count outside 0…31.
// The range check on `full` keeps the truncation to int64 defined. Example: adBit 16 passes with a
// full-scale code of 65535.x, since 1 << 16 equals 65535 + 1.
bool consoleRecordAcceptable(std::span<const uint8_t> record) {
    if (record.size() < config::kConfigRecordSize) return false;
    const config::ConfigRecordSummary sum = config::summarizeConfigRecord(record);
    if (sum.size != static_cast<int32_t>(config::kConfigRecordSize)) return false;
    if (sum.adBit < 0 || sum.adBit > 31) return false;
    const float full = sum.fullScaleCode;
    if (!std::isfinite(full) || full < -1.0f || full >= 4294967296.0f) return false;
    const auto truncated = static_cast<int64_t>(std::trunc(full));
    return (int64_t{1} << sum.adBit) == truncated + 1;
}

ConsoleReader::ConsoleReader(Sink sink) : sink_(std::move(sink)), record_(config::kConfigRecordSize) {}

void ConsoleReader::enter(Phase phase, std::size_t expected) {
    phase_ = phase;
    expected_ = expected;
    received_ = 0;
}

void ConsoleReader::halt(Outcome outcome, std::string_view text) {
    halted_ = Result{outcome, text};
    enter(Phase::Halted, 0);
    sink_(ConsoleEvent{outcome == Outcome::Drop ? ConsoleEventKind::Drop : ConsoleEventKind::ConfigRejected,
                       text, {}, 0});
}

void ConsoleReader::reset() {
    ++epoch_;
    halted_ = Result{};
    enter(Phase::Kind, 1);
}

void ConsoleReader::stopped() {
    ++epoch_;
    halted_ = Result{};
    enter(Phase::Configuration, config::kConfigRecordSize);
}

ConsoleReader::Result ConsoleReader::feed(std::span<const uint8_t> bytes) {
    // A sink that calls reset() or stopped() changes epoch_, which ends this loop and drops the
    // unread rest of `bytes`.
    const unsigned epoch = epoch_;
    while (phase_ != Phase::Halted && epoch == epoch_) {
        uint8_t* target = nullptr;
        switch (phase_) {
            case Phase::Configuration: target = record_.data(); break;
            case Phase::Kind: target = &kindCell_; break;
            case Phase::Length: target = lengthCell_; break;
            case Phase::Packed: target = packed_.data(); break;
            case Phase::Raw: target = block_.data(); break;
            case Phase::Halted: break;
        }
        // Takes only what the phase still lacks; leftover bytes stay in `bytes` for the next phase
        // in the same loop.
        const std::size_t take = std::min(expected_ - received_, bytes.size());
        if (take > 0) {
            std::memcpy(target + received_, bytes.data(), take);
            received_ += take;
            bytes = bytes.subspan(take);
        }
        if (received_ < expected_) break;  // wait for more
        switch (phase_) {
            case Phase::Configuration: onConfiguration(); break;
            case Phase::Kind: onKind(kindCell_); break;
            case Phase::Length: onLength(); break;
            case Phase::Packed: onPacked(); break;
            case Phase::Raw:
                // The phase moves on before the event, so a reset() or stopped() made by the sink
                // during the event is not overwritten.
                enter(Phase::Kind, 1);
                emitBlock();
                break;
            case Phase::Halted: break;
        }
    }
    if (phase_ == Phase::Halted) return halted_;
    return Result{};
}

void ConsoleReader::onConfiguration() {
    // Both the console's own two checks and the full record check: a record
    // the apply step would refuse is refused here, so the blocks that follow
    // never meet a configuration they were not made for.
    if (!consoleRecordAcceptable(record_) || !config::checkConfigRecord(record_)) {
        halt(Outcome::Stop, kBadConfigText);
        return;
    }
    const config::ConfigRecordSummary sum = config::summarizeConfigRecord(record_);
    const BlockShape shape{sum.numChn, sum.numSamp, sum.analogNum};
    const std::size_t s = shape.bytes();
    // A layout with no words, no frames or a block above kMaxLinkBlockBytes drops the connection
    // instead of sizing buffers from it.
    if (shape.words < 1 || shape.frames < 1 || s == 0 || s > kMaxLinkBlockBytes) {
        halt(Outcome::Drop, kBadShape);
        return;
    }
    shape_ = shape;
    blockBytes_ = s;
    // Sized once per configuration; resize keeps the capacity when a later
    // configuration has the same or a smaller block.
    packed_.resize(s - 1);
    block_.resize(s + 1);
    unpacked_.resize(s + 1);
    enter(Phase::Kind, 1);
    sink_(ConsoleEvent{ConsoleEventKind::Configuration, {}, record_, 0});
}

void ConsoleReader::onKind(uint8_t kind) {
    lastKind_ = kind;
    switch (kind) {
        // Notices keep the reader at a kind byte. Kind 3 instead expects a whole configuration
        // record next.
        case static_cast<uint8_t>(LinkKind::StationIdle):
            enter(Phase::Kind, 1);
            sink_(ConsoleEvent{ConsoleEventKind::StationIdle, kIdleText, {}, 0});
            return;
        case static_cast<uint8_t>(LinkKind::StationStopped):
            enter(Phase::Kind, 1);
            sink_(ConsoleEvent{ConsoleEventKind::StationStopped, kStoppedText, {}, 0});
            return;
        case static_cast<uint8_t>(LinkKind::StationStarted):
            enter(Phase::Configuration, config::kConfigRecordSize);
            sink_(ConsoleEvent{ConsoleEventKind::StationStarted, kStartedText, {}, 0});
            return;
        default: break;
    }
    // Any block kind before the first accepted configuration has no size to read by, so the
    // connection is dropped.
    if (blockBytes_ == 0) {
        halt(Outcome::Drop, kBlockBeforeConfig);
        return;
    }
    if (kind == static_cast<uint8_t>(LinkKind::PackedBlock) ||
        kind == static_cast<uint8_t>(LinkKind::PredictedPackedBlock))
        enter(Phase::Length, 4);
    else
        enter(Phase::Raw, blockBytes_);
}

void ConsoleReader::onLength() {
    // Read as signed, so a word with its top bit set counts as negative and is skipped. Example:
    // with S = 1000, lengths 1…999 are read and 1000 is ignored.
    const auto len = static_cast<int32_t>(base::getU32le(lengthCell_));
    if (len > 0 && static_cast<std::size_t>(len) < blockBytes_)
        enter(Phase::Packed, static_cast<std::size_t>(len));
    else
        enter(Phase::Kind, 1);  // ignored; the next byte is a kind byte
}

void ConsoleReader::onPacked() {
    // The view is taken before enter(), which resets expected_ to 1.
    const std::span<const uint8_t> stream(packed_.data(), expected_);
    enter(Phase::Kind, 1);
    const std::size_t s = blockBytes_;
    if (lastKind_ == static_cast<uint8_t>(LinkKind::PredictedPackedBlock)) {
        const auto len = lzssUnpack(stream, unpacked_);
        // A failed unpack or decode returns without an event, and the reader already waits for the
        // next kind byte.
        if (!len || *len != s) return;
        if (!predictiveDecode(shape_, std::span<const uint8_t>(unpacked_).first(s),
                              std::span<uint8_t>(block_).first(s)))
            return;
    } else {
        const auto len = lzssUnpack(stream, block_);
        if (!len || *len != s) return;
    }
    emitBlock();
}

void ConsoleReader::emitBlock() {
    // The sequence is the block's first two bytes, read little-endian.
    const uint16_t seq = base::getU16le(block_.data());
    sink_(ConsoleEvent{ConsoleEventKind::Block, {}, std::span<const uint8_t>(block_).first(blockBytes_), seq});
}

}  // namespace movanta::net
