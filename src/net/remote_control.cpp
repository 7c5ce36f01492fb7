/*
 * Implements both ends of the remote-control link. Helpers pack and parse the three-field control
 * record and the longer status record. RemoteControlledReader, on the controlled side, reassembles
 * incoming bytes into commands for its sink. RemoteController, on the controlling side, keeps at
 * most one command outstanding and turns each reply into events. Both readers are byte-stream
 * state machines that collect a known number of bytes before acting, and both bump an epoch on
 * every connect or disconnect, so a feed loop already running stops when a sink callback resets
 * the connection.
 */
#include "net/remote_control.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/gbk.h"

namespace movanta::net {

namespace {

constexpr std::string_view kNegativeAddress = "remote controller announced a negative address length";
constexpr std::string_view kLongAddress = "remote controller announced an address longer than 255 bytes";

constexpr std::string_view kWaitingPeer = "等待被控方响应...";
constexpr std::string_view kWaitingGreeting = "等待对方返回状态...";
constexpr std::string_view kReady = "准备就绪!";
constexpr std::string_view kGreetingBad = "对方未正确响应!";
constexpr std::string_view kGreetingOk = "遥控对方成功!";
constexpr std::string_view kGreetingTaken = "对方已被别人控制!";

// An unknown mode yields an empty string, which makes onReply emit no status text at all.
std::string modeText(int32_t mode) {
    switch (mode) {
        case kModeAlone: return "对方为脱机模式!";
        case kModeStation: return "对方为现场采集站模式!";
        case kModeConsole: return "对方为远程控制台模式!";
        default: return {};
    }
}

}  // namespace

// Alone takes precedence over server; when neither item is checked the mode is console.
int32_t networkModeFromMenus(bool aloneChecked, bool serverChecked) {
    if (aloneChecked) return kModeAlone;
    if (serverChecked) return kModeStation;
    return kModeConsole;
}

// Fields are written as code, argument and reserved, in that order; readControlRecord reads them
// back in the same order.
ControlBytes packControlRecord(const ControlRecord& rec) {
    ControlBytes out{};
    base::ByteWriter w(out);
    w.i32(rec.code);
    w.i32(rec.argument);
    w.i32(rec.reserved);
    return out;
}

ControlBytes packControlRecord(ControlCode code, int32_t argument) {
    return packControlRecord(ControlRecord{static_cast<int32_t>(code), argument, 0});
}

ControlRecord readControlRecord(std::span<const uint8_t> bytes) {
    // Input that is too short yields a default record rather than fields read from partial data.
    if (bytes.size() < kControlRecordSize) return {};
    base::ByteReader r(bytes);
    ControlRecord rec;
    rec.code = r.i32();
    rec.argument = r.i32();
    rec.reserved = r.i32();
    return rec;
}

ControlBytes greetingRecord(int32_t connections) { return packControlRecord(ControlCode::Greeting, connections); }

// The sequence travels in the argument field and the run state in reserved; onIdleRecord reads
// them back from the same places.
ControlBytes statusReportRecord(uint16_t sequence, int32_t runState) {
    return packControlRecord(ControlRecord{static_cast<int32_t>(ControlCode::StatusReport), sequence, runState});
}

StatusBytes packStatusRecord(const ControlledStatus& status) {
    StatusBytes out{};
    base::ByteWriter w(out);
    w.i32(static_cast<int32_t>(ControlCode::QueryStatus));
    w.i32(status.variant);
    w.i32(status.runState);
    w.i32(status.networkMode);
    w.f64(status.startTime);
    w.i32(status.startNum);
    // The card name sits at offset 28 because the fields before it take 4 + 4 + 4 + 4 + 8 + 4 = 28
    // bytes, and it fills a 16-byte GBK field.
    base::putGbkField(std::span<uint8_t>(out).subspan(28, 16), status.cardName);
    return out;
}

ControlledStatus readStatusRecord(std::span<const uint8_t> bytes) {
    ControlledStatus s;
    if (bytes.size() < kStatusRecordSize) return s;
    base::ByteReader r(bytes);
    // The code field is skipped unchecked; onReply verifies that it is QueryStatus before calling
    // this.
    r.skip(4);
    s.variant = r.i32();
    s.runState = r.i32();
    s.networkMode = r.i32();
    s.startTime = r.f64();
    s.startNum = r.i32();
    s.cardName = base::getGbkField(bytes.subspan(28, 16));
    return s;
}

std::string controlTakenLogLine(std::string_view peerIp, std::string_view when) {
    std::string s = "\r\n受控于 ";
    s.append(peerIp).append(" 于:").append(when);
    return s;
}

std::string controlReleasedLogLine(std::string_view peerIp, std::string_view when) {
    std::string s = "\r\n脱离遥控方 ";
    s.append(peerIp).append(" 于:").append(when);
    return s;
}

// ---------------------------------------------------------------------------
// Controlled side

RemoteControlledReader::RemoteControlledReader(Sink sink) : sink_(std::move(sink)) {}

// Every connect starts a new epoch and clears any earlier halt. Only a connection count of 1 gets
// status reports and the command reader; for any other count the reader is left Unserved, so feed
// ignores that peer's bytes.
ControlBytes RemoteControlledReader::connected(int32_t connections) {
    ++epoch_;
    halted_ = Result{};
    if (connections == 1) {
        reportOn_ = true;
        enterCommand();
    } else {
        // A second controller only gets the greeting and is expected to leave.
        reportOn_ = false;
        phase_ = Phase::Unserved;
        expected_ = received_ = 0;
    }
    return greetingRecord(connections);
}

bool RemoteControlledReader::disconnected(int32_t connections) {
    // For any count other than 1 the reader state is left untouched and false is returned.
    if (connections != 1) return false;
    ++epoch_;
    reportOn_ = false;
    phase_ = Phase::Unserved;
    expected_ = received_ = 0;
    return true;
}

// Each record boundary returns here: the next kControlRecordSize bytes are gathered into cell_.
void RemoteControlledReader::enterCommand() {
    phase_ = Phase::Command;
    expected_ = kControlRecordSize;
    received_ = 0;
}

std::optional<ControlBytes> RemoteControlledReader::blockReport(uint16_t sequence, int32_t runState,
                                                                int32_t connections) const {
    // No report is sent while idle, when the count is not 1, or after reporting was switched off.
    if (runState == kRunIdle || connections != 1 || !reportOn_) return std::nullopt;
    return statusReportRecord(sequence, runState);
}

// Bytes are copied into the current target until it holds expected_ bytes, then dispatched, so one
// call can complete several records and payloads. Bytes left over after a halt or an epoch change
// are dropped. The halt result is returned on this call and every later one for as long as the
// phase stays Halted.
RemoteControlledReader::Result RemoteControlledReader::feed(std::span<const uint8_t> bytes) {
    const unsigned epoch = epoch_;
    while (epoch == epoch_ && (phase_ == Phase::Command || phase_ == Phase::Payload)) {
        uint8_t* target = cell_.data();
        if (phase_ == Phase::Payload)
            target = payloadCode_ == ControlCode::SendConfig ? record_.data() : address_.data();
        const std::size_t take = std::min(expected_ - received_, bytes.size());
        if (take > 0) {
            std::memcpy(target + received_, bytes.data(), take);
            received_ += take;
            bytes = bytes.subspan(take);
        }
        // A partial record or payload keeps received_, and the next feed call continues from
        // there.
        if (received_ < expected_) break;
        if (phase_ == Phase::Command)
            onCommand();
        else
            onPayload();
    }
    if (phase_ == Phase::Halted) return halted_;
    return Result{};
}

void RemoteControlledReader::onCommand() {
    const ControlRecord rec = readControlRecord(cell_);
    // The reader is reset to command mode first, so each case overrides only what it needs, and
    // the ignored codes simply wait for the next record.
    enterCommand();
    switch (rec.code) {
        case static_cast<int32_t>(ControlCode::SendConfig):
            // The size is fixed; the announced argument is not trusted.
            record_.resize(config::kConfigRecordSize);
            payloadCode_ = ControlCode::SendConfig;
            phase_ = Phase::Payload;
            expected_ = config::kConfigRecordSize;
            return;
        case static_cast<int32_t>(ControlCode::SetAsClient):
            if (rec.argument < 0) {
                halted_ = Result{Outcome::Drop, kNegativeAddress};
                phase_ = Phase::Halted;
                return;
            }
            // The length is rejected before a single payload byte is copied into address_.
            if (static_cast<std::size_t>(rec.argument) > kMaxRemoteAddressBytes) {
                halted_ = Result{Outcome::Drop, kLongAddress};
                phase_ = Phase::Halted;
                return;
            }
            payloadCode_ = ControlCode::SetAsClient;
            if (rec.argument == 0) {
                // Nothing to wait for: the command completes at once.
                sink_(RemoteCommand{ControlCode::SetAsClient, {}, {}, {}});
                return;
            }
            // From here on feed copies exactly rec.argument bytes before onPayload runs.
            phase_ = Phase::Payload;
            expected_ = static_cast<std::size_t>(rec.argument);
            return;
        case static_cast<int32_t>(ControlCode::GetConfig):
        case static_cast<int32_t>(ControlCode::ToggleRecorder):
        case static_cast<int32_t>(ControlCode::ToggleOscil):
        case static_cast<int32_t>(ControlCode::SetAsServer):
        case static_cast<int32_t>(ControlCode::SetAsAlone):
        case static_cast<int32_t>(ControlCode::QueryStatus):
            sink_(RemoteCommand{static_cast<ControlCode>(rec.code), {}, {}, {}});
            return;
        default:
            return;  // 0 and above 8: ignored, no reply
    }
}

void RemoteControlledReader::onPayload() {
    // expected_ holds the payload length and must be read before enterCommand resets it.
    const std::size_t n = expected_;
    enterCommand();
    if (payloadCode_ == ControlCode::SendConfig) {
        // The span refers to record_, which the next SendConfig overwrites, so a sink that keeps
        // the data must copy it.
        sink_(RemoteCommand{ControlCode::SendConfig, std::span<const uint8_t>(record_).first(n), {}, {}});
    } else {
        const std::span<const uint8_t> raw(address_.data(), n);
        // The sink receives both the raw GBK bytes, which point into address_ and are overwritten
        // by the next address, and a UTF-8 copy.
        std::string text = base::gbkToUtf8(std::string_view(reinterpret_cast<const char*>(raw.data()), n));
        sink_(RemoteCommand{ControlCode::SetAsClient, {}, raw, std::move(text)});
    }
}

// ---------------------------------------------------------------------------
// Controller side

ReceivedConfigVerdict judgeReceivedConfig(std::span<const uint8_t> record, int32_t ownVariant,
                                          bool borrowedInForce, const std::string& ownCardName) {
    const config::ConfigRecordSummary sum = config::summarizeConfigRecord(record);
    // The summary is computed first, but a record shorter than kConfigRecordSize or one from
    // another variant is refused regardless of it.
    if (record.size() < config::kConfigRecordSize || sum.variant != ownVariant)
        return {ReceivedConfigAction::Refuse, "接收配置信息有误,如录波器与示波器混淆"};
    if (borrowedInForce) return {ReceivedConfigAction::Apply, "接收配置信息成功!"};
    // With no borrowed configuration in force, a matching card-name field applies the record as
    // this machine's own; a differing name applies it as a borrowed configuration.
    if (config::recordCardNameField(record) == config::cardNameField(ownCardName))
        return {ReceivedConfigAction::Apply, "接收配置信息成功!"};
    return {ReceivedConfigAction::ApplyBorrowed, "接收远程配置信息成功!"};
}

std::string statusBoxText(const ControlledStatus& s, std::string_view startTimeText) {
    // Variant 0 selects the recorder wording and any other value the oscilloscope wording; an
    // unknown run state or network mode leaves its label without a value.
    std::string t = s.variant == 0 ? "对方工作于录波器方式!" : "对方工作于记录示波器方式!";
    t.append("\r\n 程序启动于").append(startTimeText);
    t.append("\r\n  这是第 ").append(std::to_string(s.startNum)).append(" 次运行!");
    t.append("\r\n 使用AD板类型:").append(s.cardName);
    t.append("\r\n 程序运行于");
    switch (s.runState) {
        case kRunIdle: t.append("准备状态"); break;
        case kRunRecorder: t.append("录波器/记录示波器状态"); break;
        case kRunOscil: t.append("双踪示波器状态"); break;
        default: break;
    }
    t.append("\r\n 网络状态为:");
    switch (s.networkMode) {
        case kModeAlone: t.append("脱机"); break;
        case kModeStation: t.append("现场采集站方式"); break;
        case kModeConsole: t.append("远程控制台方式"); break;
        default: break;
    }
    return t;
}

RemoteController::RemoteController(std::string title, Sink sink) : title_(std::move(title)), sink_(std::move(sink)) {}

std::string RemoteController::buttonCaptionStartRecorder() const { return "遥启/停" + title_; }

std::string_view RemoteController::connecting() {
    ++epoch_;
    state_ = State::Connecting;
    return kWaitingPeer;
}

// The greeting is expected as soon as the link is up; reply_ grows to at least one record, and all
// counters are reset so leftovers from an earlier connection are discarded.
std::string_view RemoteController::connected() {
    ++epoch_;
    state_ = State::AwaitingGreeting;
    sent_ = ControlCode::Greeting;
    expected_ = kControlRecordSize;
    received_ = 0;
    idleReceived_ = 0;
    reply_.resize(std::max(reply_.size(), kControlRecordSize));
    return kWaitingGreeting;
}

std::string_view RemoteController::disconnect() {
    ++epoch_;
    state_ = State::NotConnected;
    expected_ = received_ = idleReceived_ = 0;
    return kReady;
}

std::optional<RemoteController::Outgoing> RemoteController::begin(ControlCode code, std::size_t replyBytes,
                                                                  std::string text) {
    // Only one command may be outstanding, so nothing is returned unless the state is Idle; this
    // also refuses every command until the greeting has been handled.
    if (state_ != State::Idle) return std::nullopt;
    state_ = State::AwaitingReply;
    sent_ = code;
    expected_ = replyBytes;
    received_ = 0;
    // reply_ only ever grows, so a buffer once sized for a configuration record is reused by
    // later, shorter replies.
    if (reply_.size() < replyBytes) reply_.resize(replyBytes);
    Outgoing out;
    const ControlBytes rec = packControlRecord(code, 0);
    out.bytes.assign(rec.begin(), rec.end());
    out.text = std::move(text);
    return out;
}

std::optional<RemoteController::Outgoing> RemoteController::command(ControlCode code) {
    switch (code) {
        // The reply size depends on the command: a whole configuration record for GetConfig, a
        // status record for QueryStatus, and one control record for the rest.
        case ControlCode::GetConfig: return begin(code, config::kConfigRecordSize, "正在等待配置信息...");
        case ControlCode::ToggleRecorder: return begin(code, kControlRecordSize, "正在启动对方" + title_ + "...");
        case ControlCode::ToggleOscil: return begin(code, kControlRecordSize, "正在启动对方双踪示波器...");
        case ControlCode::SetAsServer: return begin(code, kControlRecordSize, "正在置对方为现场采集站方式...");
        case ControlCode::SetAsAlone: return begin(code, kControlRecordSize, "正在置对方为脱机方式...");
        case ControlCode::QueryStatus: return begin(code, kStatusRecordSize, "正在取对方工作状态...");
        default: return std::nullopt;  // commands with follow-up bytes have their own calls
    }
}

std::optional<RemoteController::Outgoing> RemoteController::sendConfig(
    std::span<const uint8_t, config::kConfigRecordSize> record) {
    auto out = begin(ControlCode::SendConfig, kControlRecordSize, "正在发送配置信息...");
    if (!out) return out;
    // The header announces kConfigRecordSize, but the controlled side ignores the argument and
    // always reads that many bytes.
    const ControlBytes head =
        packControlRecord(ControlCode::SendConfig, static_cast<int32_t>(config::kConfigRecordSize));
    out->bytes.assign(head.begin(), head.end());
    out->bytes.insert(out->bytes.end(), record.begin(), record.end());
    return out;
}

std::optional<RemoteController::Outgoing> RemoteController::setAsClient(std::string_view addressUtf8) {
    auto out = begin(ControlCode::SetAsClient, kControlRecordSize, "正在置对方为远程控制台方式...");
    if (!out) return out;
    const std::string gbk = base::utf8ToGbk(addressUtf8);
    // The GBK text is cut to at most kMaxRemoteAddressBytes, so its announced length passes the
    // controlled side's check instead of halting the reader.
    const std::size_t n = base::gbkCutLength(gbk, kMaxRemoteAddressBytes);
    const ControlBytes head = packControlRecord(ControlCode::SetAsClient, static_cast<int32_t>(n));
    out->bytes.assign(head.begin(), head.end());
    out->bytes.insert(out->bytes.end(), gbk.begin(), gbk.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

void RemoteController::feed(std::span<const uint8_t> bytes) {
    const unsigned epoch = epoch_;
    // The epoch check stops the loop when a sink callback reconnects or disconnects partway
    // through.
    while (!bytes.empty() && epoch == epoch_) {
        if (state_ == State::NotConnected || state_ == State::Connecting) return;
        // A record begun before a command was sent is finished first, so the
        // reply is counted from a record boundary.
        if (state_ == State::Idle || idleReceived_ > 0) {
            const std::size_t take = std::min(kControlRecordSize - idleReceived_, bytes.size());
            std::memcpy(idle_.data() + idleReceived_, bytes.data(), take);
            idleReceived_ += take;
            bytes = bytes.subspan(take);
            if (idleReceived_ == kControlRecordSize) {
                idleReceived_ = 0;
                onIdleRecord();
            }
            continue;
        }
        const std::size_t take = std::min(expected_ - received_, bytes.size());
        std::memcpy(reply_.data() + received_, bytes.data(), take);
        received_ += take;
        bytes = bytes.subspan(take);
        // A reply may arrive split over several calls; received_ keeps the progress between them.
        if (received_ < expected_) break;
        received_ = 0;
        if (state_ == State::AwaitingGreeting)
            onGreeting();
        else
            onReply();
    }
}

void RemoteController::onIdleRecord() {
    const ControlRecord rec = readControlRecord(idle_);
    if (rec.code != static_cast<int32_t>(ControlCode::StatusReport)) return;  // discarded
    // The sequence is printed unsigned; a reserved value of kRunRecorder selects the recorder
    // wording and any other value the oscilloscope wording.
    const std::string seq = std::to_string(static_cast<uint32_t>(rec.argument));
    std::string text = rec.reserved == kRunRecorder ? "受控方为录波器，SeqNo=" : "受控方为示波器，SeqNo=";
    sink_(ControllerEvent{ControllerEventKind::StatusText, text + seq, {}, {}});
}

void RemoteController::onGreeting() {
    const ControlRecord rec = readControlRecord(std::span<const uint8_t>(reply_).first(kControlRecordSize));
    if (rec.code != static_cast<int32_t>(ControlCode::Greeting)) {
        state_ = State::Idle;
        sink_(ControllerEvent{ControllerEventKind::Disconnect, std::string(kGreetingBad), {}, {}});
        return;
    }
    // The controlled side greets with its connection count, so a value below 2 means this
    // controller is the one being served; 2 or more raises a Disconnect event.
    if (rec.argument < 2) {
        state_ = State::Idle;
        sink_(ControllerEvent{ControllerEventKind::StatusText, std::string(kGreetingOk), {}, {}});
        return;
    }
    state_ = State::Idle;
    sink_(ControllerEvent{ControllerEventKind::Disconnect, std::string(kGreetingTaken), {}, {}});
}

void RemoteController::onReply() {
    const std::span<const uint8_t> reply = std::span<const uint8_t>(reply_).first(expected_);
    const ControlRecord rec = readControlRecord(reply);
    const ControlCode sent = sent_;
    // The state is set to Idle before any sink call, so a sink may begin the next command straight
    // away.
    state_ = State::Idle;
    const auto is = [&](ControlCode c) { return rec.code == static_cast<int32_t>(c); };
    std::string text;
    switch (sent) {
        case ControlCode::SendConfig:
            if (!is(ControlCode::SendConfig)) text = "送配置信息失败!";
            else if (rec.argument == 1) text = "对方按本机配置信息设置成功!";
            else text = "对方拒绝按本机配置信息设置!";
            break;
        case ControlCode::GetConfig:
            // The whole reply, a configuration record, goes to the sink unparsed; the span points
            // into reply_, which the next reply overwrites.
            sink_(ControllerEvent{ControllerEventKind::Configuration, {}, reply, {}});
            return;
        case ControlCode::ToggleRecorder:
            if (!is(ControlCode::ToggleRecorder)) text = "遥启对方" + title_ + "失败!";
            else if (rec.argument == kRunRecorder) text = "对方" + title_ + "已启动!";
            else text = "对方" + title_ + "已停止!";
            break;
        case ControlCode::ToggleOscil:
            if (!is(ControlCode::ToggleOscil)) text = "遥启对方双踪示波器失败!";
            else if (rec.argument == kRunOscil) text = "对方双踪示波器已启动!";
            else text = "对方双踪示波器已停止!";
            break;
        case ControlCode::SetAsServer:
            text = is(sent) ? modeText(rec.argument) : "设置对方现场采集站模式失败!";
            break;
        case ControlCode::SetAsClient:
            text = is(sent) ? modeText(rec.argument) : "设置对方远程控制台模式失败!";
            break;
        case ControlCode::SetAsAlone:
            text = is(sent) ? modeText(rec.argument) : "设置对方脱机模式失败!";
            break;
        case ControlCode::QueryStatus:
            if (!is(ControlCode::QueryStatus)) {
                text = "取状态信息失败!";
                break;
            }
            // The event carries both the raw reply bytes and the record parsed from them.
            sink_(ControllerEvent{ControllerEventKind::Status, "取对方工作状态成功!", reply, readStatusRecord(reply)});
            return;
        default:
            return;
    }
    if (!text.empty()) sink_(ControllerEvent{ControllerEventKind::StatusText, std::move(text), {}, {}});
}

}  // namespace movanta::net
