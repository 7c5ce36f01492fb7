// The console's side of the data link: a reader fed whatever pieces of the
// station's byte stream arrive and turning them into events. It reassembles
// messages split over any number of pieces and handles any number of
// messages in one piece.
//
// Phases: configuration (39784 bytes) → kind byte → length (int32) → packed
// payload, or kind byte → raw payload (S bytes), each followed by the kind
// byte again. Kind 2 and 4 are notices; 3 brings a configuration; 1 and 5 a
// packed block; every other value (0 included) a raw block. A length outside
// 1 … S−1 is ignored and the next byte read as a kind byte; a packed block
// that does not unpack to exactly S bytes is dropped without a word.
//
// Buffers are sized when a configuration arrives (bounded by
// kMaxLinkBlockBytes) and reused for every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "net/predictive_coding.h"

namespace movanta::net {

enum class ConsoleEventKind {
    /// A configuration record passed the checks; `data` holds its 39784
    /// bytes. The caller applies it and runs its start checks (on failure
    /// it stops the run with "系统参数设置错误!").
    Configuration,
    /// Kind 3 read; a configuration follows. `text` "采集站开始采样!".
    StationStarted,
    /// Kind 2; `text` "采集站还未开始采样!".
    StationIdle,
    /// Kind 4; `text` "采集站停止采样!" (the caller logs the time). The
    /// console's run keeps running.
    StationStopped,
    /// A whole block, S bytes in `data` (decoded for kind 5); `sequence` is
    /// its first word, to be sent back as the acknowledgement before the
    /// block is processed.
    Block,
    /// The received record failed its checks; `text`
    /// "接收到错误的配置信息,停止!". The run must stop; the reader halts.
    ConfigRejected,
    /// Input the link's format cannot make sense of; `text` is a one-line
    /// reason for the event log. The connection must be dropped; the reader
    /// halts.
    Drop,
};

struct ConsoleEvent {
    ConsoleEventKind kind;
    std::string_view text;          // empty for Configuration and Block
    std::span<const uint8_t> data;  // valid only during the callback
    uint16_t sequence = 0;
};

class ConsoleReader {
public:
    using Sink = std::function<void(const ConsoleEvent&)>;

    /// What feed() leaves the connection in.
    enum class Outcome {
        Continue,  // keep reading
        Stop,      // a rejected record: stop the run (text is the notice to post)
        Drop,      // malformed input: drop the connection (text is the reason)
    };
    struct Result {
        Outcome outcome = Outcome::Continue;
        std::string_view text;
    };

    explicit ConsoleReader(Sink sink);

    /// Feeds the next piece of the stream; events go to the sink as they
    /// complete. Once halted (Stop or Drop) the reader ignores all input and
    /// returns the same result until reset. The sink may call reset() or
    /// stopped(); feed() then returns at once, dropping the rest of `bytes`.
    Result feed(std::span<const uint8_t> bytes);

    /// At connect: expect a kind byte. The block shape of the last accepted
    /// configuration is kept.
    void reset();
    /// At run stop: expect a configuration record next.
    void stopped();

    /// Raw block size S of the configuration in force, 0 before the first one.
    std::size_t blockBytes() const { return blockBytes_; }
    const BlockShape& shape() const { return shape_; }

private:
    enum class Phase { Configuration, Kind, Length, Packed, Raw, Halted };

    void enter(Phase phase, std::size_t expected);
    void halt(Outcome outcome, std::string_view text);
    void onConfiguration();
    void onKind(uint8_t kind);
    void onLength();
    void onPacked();
    void emitBlock();

    Sink sink_;
    Phase phase_ = Phase::Kind;
    std::size_t expected_ = 1;
    std::size_t received_ = 0;
    uint8_t lastKind_ = 0;
    unsigned epoch_ = 0;  // bumped by reset()/stopped() to end a running feed()
    Result halted_;

    BlockShape shape_;
    std::size_t blockBytes_ = 0;
    std::vector<uint8_t> record_;    // kConfigRecordSize
    uint8_t kindCell_ = 0;
    uint8_t lengthCell_[4] = {};
    std::vector<uint8_t> packed_;    // S − 1: the longest length accepted
    std::vector<uint8_t> block_;     // S + 1: one spare byte tells an overlong stream
    std::vector<uint8_t> unpacked_;  // S + 1, for kind 5 before decoding
};

/// The console's two checks of a received record: its size field is 39784
/// and 2 to the power of its A/D bit count equals its full-scale code,
/// truncated, plus one.
bool consoleRecordAcceptable(std::span<const uint8_t> record);

}  // namespace movanta::net
