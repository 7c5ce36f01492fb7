// Remote control over TCP port 2001: one instance (the controller) operates
// another (the controlled side). Every command and every short reply is a
// 12-byte record {code, argument/result, reserved}, 32-bit little-endian.
//
// Controlled side: RemoteControlledReader turns the controller's byte stream
// into decoded commands for the main window to execute; the reply builders
// below produce the bytes it sends back. Controller side: RemoteController
// builds the commands of the panel's buttons, keeps the one-outstanding-
// command rule and turns replies into status-bar texts.
//
// Both machines are fed whatever pieces arrive: a message may be split over
// any number of pieces and a piece may hold any number of messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"

namespace movanta::net {

inline constexpr uint16_t kRemoteControlPort = 2001;
inline constexpr std::size_t kControlRecordSize = 12;
inline constexpr std::size_t kStatusRecordSize = 44;
/// Longest station address SetAsClient may announce; a longer one drops the
/// connection.
inline constexpr std::size_t kMaxRemoteAddressBytes = 255;

enum class ControlCode : int32_t {
    Greeting = 0,        // controlled → controller on connect; argument: connection count
    SendConfig = 1,      // argument 39784, then a configuration record
    GetConfig = 2,       // reply: the configuration record
    ToggleRecorder = 3,  // reply: code 3, run state
    ToggleOscil = 4,     // reply: code 4, run state
    SetAsServer = 5,     // reply: code 5, network mode
    SetAsClient = 6,     // argument n, then n bytes of address text; reply code 6, mode
    SetAsAlone = 7,      // reply: code 7, network mode
    QueryStatus = 8,     // reply: the 44-byte status record
    StatusReport = 9,    // controlled → controller per block; argument: sequence number
};

/// Run state: 0 idle, 1 recorder running, 2 oscilloscope running.
enum RunState : int32_t { kRunIdle = 0, kRunRecorder = 1, kRunOscil = 2 };
/// Network mode: 0 stand-alone, 1 acquisition station, 2 remote console.
enum NetworkMode : int32_t { kModeAlone = 0, kModeStation = 1, kModeConsole = 2 };

/// The mode a reply to 5, 6 or 7 carries, derived from the menu checks.
int32_t networkModeFromMenus(bool aloneChecked, bool serverChecked);

struct ControlRecord {
    int32_t code = 0;
    int32_t argument = 0;
    int32_t reserved = 0;
};
using ControlBytes = std::array<uint8_t, kControlRecordSize>;

ControlBytes packControlRecord(const ControlRecord& rec);
ControlBytes packControlRecord(ControlCode code, int32_t argument = 0);
/// Needs at least 12 bytes; fewer gives a zeroed record.
ControlRecord readControlRecord(std::span<const uint8_t> bytes);

/// The greeting sent on every connect.
ControlBytes greetingRecord(int32_t connections);
/// The per-block StatusReport: sequence number zero-extended, run state in the third word.
ControlBytes statusReportRecord(uint16_t sequence, int32_t runState);

/// The 44-byte status record answering QueryStatus.
struct ControlledStatus {
    int32_t variant = 0;      // 0 fault recorder, 1 recording oscilloscope
    int32_t runState = 0;
    int32_t networkMode = 0;
    double startTime = 0.0;   // OLE Automation date: days since 30 December 1899
    int32_t startNum = 0;
    std::string cardName;     // UTF-8; stored as GBK, at most 15 bytes and a NUL
    bool operator==(const ControlledStatus&) const = default;
};
using StatusBytes = std::array<uint8_t, kStatusRecordSize>;
StatusBytes packStatusRecord(const ControlledStatus& status);
/// Needs at least 44 bytes; fewer gives a default status. The first word
/// (always 8) is not checked here.
ControlledStatus readStatusRecord(std::span<const uint8_t> bytes);

/// Event-log lines on taking and leaving remote control; `when` is the
/// rendered current date and time.
std::string controlTakenLogLine(std::string_view peerIp, std::string_view when);
std::string controlReleasedLogLine(std::string_view peerIp, std::string_view when);

// ---------------------------------------------------------------------------
// Controlled side

/// A decoded command for the main window to execute synchronously. The
/// caller replies with the builders: SendConfig → packControlRecord(SendConfig,
/// applied ? 1 : 0); GetConfig → its packed configuration record;
/// ToggleRecorder/ToggleOscil → the code and the run state after the toggle;
/// SetAsServer/SetAsClient/SetAsAlone → the code and networkModeFromMenus();
/// QueryStatus → packStatusRecord().
struct RemoteCommand {
    ControlCode code = ControlCode::Greeting;
    /// SendConfig: the received 39784-byte record, valid only during the callback.
    std::span<const uint8_t> configuration;
    /// SetAsClient: the address exactly as received (GBK) and as UTF-8. An
    /// empty address means the controller entered nothing: the caller then
    /// keeps its ServerIP, does not switch, and replies with the current mode.
    std::span<const uint8_t> addressBytes;
    std::string address;
};

class RemoteControlledReader {
public:
    using Sink = std::function<void(const RemoteCommand&)>;

    enum class Outcome {
        Continue,  // keep reading
        Drop,      // the controller announced something not to be waited for; close (text: reason)
    };
    struct Result {
        Outcome outcome = Outcome::Continue;
        std::string_view text;
    };

    explicit RemoteControlledReader(Sink sink);

    /// One reader per control connection.
    /// A controller connected; `connections` counts this one. Returns the
    /// greeting to send. Only the first controller (count 1) is served: the
    /// reader enters the command phase and switches the per-block report on
    /// (the caller adds controlTakenLogLine). For a later controller the
    /// reader stays unserved and ignores its bytes; it is expected to leave.
    ControlBytes connected(int32_t connections);

    /// The controller disconnected or its connection failed; `connections`
    /// is the count at that moment. Returns true when it was the served
    /// controller (the caller then adds controlReleasedLogLine): the report
    /// is switched off and the reader stops serving.
    bool disconnected(int32_t connections);

    /// Feeds the next piece of the controller's stream; commands go to the
    /// sink as they complete. Codes 0 and above 8 are ignored without reply.
    /// After a Drop the reader ignores all input and returns the same result
    /// until the next connected(). The sink may call connected() or
    /// disconnected(); feed() then returns at once, dropping the rest.
    Result feed(std::span<const uint8_t> bytes);

    /// The per-block report: the StatusReport to send at the start of a
    /// block's processing, or nothing when no run is active, the connection
    /// count is not exactly one, or the report is switched off.
    std::optional<ControlBytes> blockReport(uint16_t sequence, int32_t runState, int32_t connections) const;

    bool serving() const { return phase_ != Phase::Unserved; }
    bool reportOn() const { return reportOn_; }

private:
    enum class Phase { Unserved, Command, Payload, Halted };

    void enterCommand();
    void onCommand();
    void onPayload();

    Sink sink_;
    Phase phase_ = Phase::Unserved;
    bool reportOn_ = false;
    std::size_t expected_ = 0;
    std::size_t received_ = 0;
    ControlCode payloadCode_ = ControlCode::Greeting;
    unsigned epoch_ = 0;
    Result halted_;
    ControlBytes cell_{};
    std::array<uint8_t, kMaxRemoteAddressBytes> address_{};
    std::vector<uint8_t> record_;  // sized to 39784 at the first SendConfig
};

// ---------------------------------------------------------------------------
// Controller side

/// What the controller does with a received configuration (reply to GetConfig).
enum class ReceivedConfigAction {
    Refuse,         // wrong recorder variant: nothing applied
    Apply,          // apply as it is (not marked borrowed, no machine configuration taken)
    ApplyBorrowed,  // take the machine configuration, apply, mark as borrowed
};
struct ReceivedConfigVerdict {
    ReceivedConfigAction action;
    std::string_view text;
};
ReceivedConfigVerdict judgeReceivedConfig(std::span<const uint8_t> record, int32_t ownVariant,
                                          bool borrowedInForce, const std::string& ownCardName);

/// The text of the status message box (caption kStatusBoxCaption).
/// `startTimeText` is the rendered start time.
std::string statusBoxText(const ControlledStatus& status, std::string_view startTimeText);
inline constexpr std::string_view kStatusBoxCaption = "被控方工作状态";

enum class ControllerEventKind {
    /// Show `text` in the status bar.
    StatusText,
    /// Greeting refused or malformed: run the disconnect, then show `text`.
    Disconnect,
    /// Reply to GetConfig: `data` holds the 39784-byte record (valid during
    /// the callback); judge it with judgeReceivedConfig and show its text.
    Configuration,
    /// Reply to QueryStatus: show the message box for `status`, then `text`.
    Status,
};

struct ControllerEvent {
    ControllerEventKind kind;
    std::string text;
    std::span<const uint8_t> data;
    ControlledStatus status;
};

class RemoteController {
public:
    using Sink = std::function<void(const ControllerEvent&)>;

    enum class State { NotConnected, Connecting, AwaitingGreeting, Idle, AwaitingReply };

    /// `title` is the program's title text, used in the recorder toggle texts.
    RemoteController(std::string title, Sink sink);

    /// The connect button while not connected: returns "等待被控方响应...".
    std::string_view connecting();
    /// The connection is up: awaits the greeting; returns "等待对方返回状态...".
    std::string_view connected();
    /// The connect button while connected, the exit button, or an internal
    /// disconnect: returns "准备就绪!". Clears the awaiting mark.
    std::string_view disconnect();

    /// A command to send and the status text to show while waiting; nothing
    /// while not connected or while a reply or the greeting is awaited.
    struct Outgoing {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    /// Codes GetConfig, ToggleRecorder, ToggleOscil, SetAsServer, SetAsAlone,
    /// QueryStatus (commands without follow-up bytes).
    std::optional<Outgoing> command(ControlCode code);
    std::optional<Outgoing> sendConfig(std::span<const uint8_t, config::kConfigRecordSize> record);
    /// The address is sent as GBK, cut to 255 bytes on a character boundary.
    std::optional<Outgoing> setAsClient(std::string_view addressUtf8);

    /// Feeds the next piece from the controlled side.
    void feed(std::span<const uint8_t> bytes);

    State state() const { return state_; }
    bool awaitingReply() const { return state_ == State::AwaitingReply || state_ == State::AwaitingGreeting; }
    std::string buttonCaptionStartRecorder() const;

private:
    std::optional<Outgoing> begin(ControlCode code, std::size_t replyBytes, std::string text);
    void onGreeting();
    void onReply();
    void onIdleRecord();

    std::string title_;
    Sink sink_;
    State state_ = State::NotConnected;
    ControlCode sent_ = ControlCode::Greeting;
    std::size_t expected_ = 0;
    std::size_t received_ = 0;
    unsigned epoch_ = 0;
    ControlBytes idle_{};
    std::size_t idleReceived_ = 0;
    std::vector<uint8_t> reply_;  // grows to the largest reply awaited
};

}  // namespace movanta::net
