#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "config/settings.h"
#include "net/remote_control.h"

namespace movanta::net {
namespace {

using Bytes = std::vector<uint8_t>;

config::ConfigRecord defaultRecord() {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    return config::packConfigRecord(cfg, 0);
}

Bytes rec12(int32_t code, int32_t arg, int32_t reserved = 0) {
    const auto b = packControlRecord(ControlRecord{code, arg, reserved});
    return Bytes(b.begin(), b.end());
}

void append(Bytes& to, std::span<const uint8_t> what) { to.insert(to.end(), what.begin(), what.end()); }

struct SeenCommand {
    ControlCode code;
    Bytes configuration;
    Bytes addressBytes;
    std::string address;
    bool operator==(const SeenCommand&) const = default;
};

struct Controlled {
    std::vector<SeenCommand> seen;
    RemoteControlledReader reader{[this](const RemoteCommand& c) {
        seen.push_back(SeenCommand{c.code, Bytes(c.configuration.begin(), c.configuration.end()),
                                   Bytes(c.addressBytes.begin(), c.addressBytes.end()), c.address});
    }};
    Controlled() { reader.connected(1); }
};

enum class Split { Whole, Bytewise };

RemoteControlledReader::Result feedSplit(RemoteControlledReader& r, const Bytes& stream, Split split) {
    if (split == Split::Whole) return r.feed(stream);
    RemoteControlledReader::Result last;
    for (std::size_t i = 0; i < stream.size(); ++i) last = r.feed(std::span<const uint8_t>(stream).subspan(i, 1));
    return last;
}

// ---------------------------------------------------------------------------
// Records

TEST(RemoteControl, ControlRecordLayout) {
    const auto b = packControlRecord(ControlRecord{0x01020304, -2, 7});
    const Bytes expect{4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0};
    EXPECT_EQ(Bytes(b.begin(), b.end()), expect);
    const auto back = readControlRecord(b);
    EXPECT_EQ(back.code, 0x01020304);
    EXPECT_EQ(back.argument, -2);
    EXPECT_EQ(back.reserved, 7);
}

TEST(RemoteControl, GreetingAndStatusReport) {
    const auto g = greetingRecord(2);
    EXPECT_EQ(Bytes(g.begin(), g.end()), rec12(0, 2));
    const auto r = statusReportRecord(0xABCD, kRunOscil);
    EXPECT_EQ(Bytes(r.begin(), r.end()), (Bytes{9, 0, 0, 0, 0xCD, 0xAB, 0, 0, 2, 0, 0, 0}));
}

TEST(RemoteControl, StatusRecordGoldenBytes) {
    ControlledStatus s;
    s.variant = 1;
    s.runState = kRunRecorder;
    s.networkMode = kModeConsole;
    s.startTime = 45000.5;  // 0x40E5F91000000000
    s.startNum = 0x12345678;
    s.cardName = "PCI-1713";
    const auto b = packStatusRecord(s);
    ASSERT_EQ(b.size(), 44u);
    struct Field { std::size_t offset; Bytes bytes; };
    const Field fields[] = {
        {0, {8, 0, 0, 0}},
        {4, {1, 0, 0, 0}},
        {8, {1, 0, 0, 0}},
        {12, {2, 0, 0, 0}},
        {16, {0, 0, 0, 0, 0x10, 0xF9, 0xE5, 0x40}},
        {24, {0x78, 0x56, 0x34, 0x12}},
        {28, {'P', 'C', 'I', '-', '1', '7', '1', '3', 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& f : fields)
        EXPECT_EQ(Bytes(b.begin() + f.offset, b.begin() + f.offset + f.bytes.size()), f.bytes) << f.offset;
    EXPECT_EQ(readStatusRecord(b), s);
}

TEST(RemoteControl, StatusRecordCardNameCutTo15Bytes) {
    ControlledStatus s;
    s.cardName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const auto b = packStatusRecord(s);
    EXPECT_EQ(b[28 + 14], 'O');
    EXPECT_EQ(b[43], 0);
    EXPECT_EQ(readStatusRecord(b).cardName, "ABCDEFGHIJKLMNO");
}

TEST(RemoteControl, NetworkModeFromMenus) {
    struct Case { bool alone, server; int32_t mode; };
    const Case cases[] = {{true, true, 0}, {true, false, 0}, {false, true, 1}, {false, false, 2}};
    for (const auto& c : cases) EXPECT_EQ(networkModeFromMenus(c.alone, c.server), c.mode);
}

// ---------------------------------------------------------------------------
// Controlled side

TEST(RemoteControlled, EveryCommandDecodedWholeAndBytewise) {
    const auto record = defaultRecord();
    Bytes sendConfig = rec12(1, 39784);
    append(sendConfig, record);
    Bytes setClient = rec12(6, 9);
    append(setClient, Bytes{'1', '0', '.', '0', '.', '0', '.', '1', '2'});
    struct Case { std::string name; Bytes input; SeenCommand expect; };
    const std::vector<Case> cases = {
        {"SendConfig", sendConfig, {ControlCode::SendConfig, Bytes(record.begin(), record.end()), {}, {}}},
        {"GetConfig", rec12(2, 0), {ControlCode::GetConfig, {}, {}, {}}},
        {"ToggleRecorder", rec12(3, 0), {ControlCode::ToggleRecorder, {}, {}, {}}},
        {"ToggleOscil", rec12(4, 0), {ControlCode::ToggleOscil, {}, {}, {}}},
        {"SetAsServer", rec12(5, 0), {ControlCode::SetAsServer, {}, {}, {}}},
        {"SetAsClient", setClient,
         {ControlCode::SetAsClient, {}, Bytes{'1', '0', '.', '0', '.', '0', '.', '1', '2'}, "10.0.0.12"}},
        {"SetAsClientEmpty", rec12(6, 0), {ControlCode::SetAsClient, {}, {}, {}}},
        {"SetAsAlone", rec12(7, 0), {ControlCode::SetAsAlone, {}, {}, {}}},
        {"QueryStatus", rec12(8, 0), {ControlCode::QueryStatus, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            Controlled t;
            const auto res = feedSplit(t.reader, c.input, split);
            EXPECT_EQ(res.outcome, RemoteControlledReader::Outcome::Continue) << c.name;
            ASSERT_EQ(t.seen.size(), 1u) << c.name;
            EXPECT_TRUE(t.seen[0] == c.expect) << c.name;
        }
    }
}

TEST(RemoteControlled, IgnoredCodesGiveNothing) {
    const int32_t codes[] = {0, 9, 10, -1, 1000};
    for (int32_t code : codes) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            Controlled t;
            Bytes in = rec12(code, 123);
            append(in, rec12(8, 0));  // the stream stays aligned after an ignored code
            EXPECT_EQ(feedSplit(t.reader, in, split).outcome, RemoteControlledReader::Outcome::Continue);
            ASSERT_EQ(t.seen.size(), 1u) << code;
            EXPECT_EQ(t.seen[0].code, ControlCode::QueryStatus);
        }
    }
}

TEST(RemoteControlled, SeveralCommandsInOnePiece) {
    const auto record = defaultRecord();
    Bytes in;
    append(in, rec12(3, 0));
    append(in, rec12(6, 3));
    append(in, Bytes{'a', 'b', 'c'});
    append(in, rec12(1, 39784));
    append(in, record);
    append(in, rec12(8, 0));
    append(in, rec12(0, 0));
    append(in, rec12(4, 0));
    for (Split split : {Split::Whole, Split::Bytewise}) {
        Controlled t;
        EXPECT_EQ(feedSplit(t.reader, in, split).outcome, RemoteControlledReader::Outcome::Continue);
        std::vector<ControlCode> codes;
        for (const auto& s : t.seen) codes.push_back(s.code);
        EXPECT_EQ(codes, (std::vector<ControlCode>{ControlCode::ToggleRecorder, ControlCode::SetAsClient,
                                                   ControlCode::SendConfig, ControlCode::QueryStatus,
                                                   ControlCode::ToggleOscil}));
        ASSERT_EQ(t.seen.size(), 5u);
        EXPECT_EQ(t.seen[1].address, "abc");
        EXPECT_EQ(t.seen[2].configuration, Bytes(record.begin(), record.end()));
    }
}

TEST(RemoteControlled, SetAsClientAddressLengths) {
    struct Case { int32_t length; bool dropped; };
    const Case cases[] = {
        {9, false}, {255, false}, {0, false}, {-1, true}, {INT32_MIN, true}, {256, true}, {INT32_MAX, true},
    };
    for (const auto& c : cases) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            Controlled t;
            Bytes in = rec12(6, c.length);
            if (!c.dropped) in.insert(in.end(), static_cast<std::size_t>(c.length), 'x');
            append(in, rec12(8, 0));
            const auto res = feedSplit(t.reader, in, split);
            if (c.dropped) {
                EXPECT_EQ(res.outcome, RemoteControlledReader::Outcome::Drop) << c.length;
                EXPECT_FALSE(res.text.empty());
                EXPECT_EQ(res.text.find('\n'), std::string_view::npos);
                EXPECT_TRUE(t.seen.empty());
                // Halted: later input is ignored until a new connection.
                EXPECT_EQ(t.reader.feed(rec12(8, 0)).outcome, RemoteControlledReader::Outcome::Drop);
                EXPECT_TRUE(t.seen.empty());
            } else {
                EXPECT_EQ(res.outcome, RemoteControlledReader::Outcome::Continue) << c.length;
                ASSERT_EQ(t.seen.size(), 2u) << c.length;
                EXPECT_EQ(t.seen[0].code, ControlCode::SetAsClient);
                EXPECT_EQ(t.seen[0].address, std::string(static_cast<std::size_t>(c.length), 'x'));
                EXPECT_EQ(t.seen[1].code, ControlCode::QueryStatus);
            }
        }
    }
}

TEST(RemoteControlled, SecondControllerIsNotServed) {
    Controlled first;
    EXPECT_TRUE(first.reader.serving());
    EXPECT_TRUE(first.reader.reportOn());

    std::vector<ControlCode> seen;
    RemoteControlledReader second([&](const RemoteCommand& c) { seen.push_back(c.code); });
    const auto g = second.connected(2);
    EXPECT_EQ(Bytes(g.begin(), g.end()), rec12(0, 2));
    EXPECT_FALSE(second.serving());
    EXPECT_EQ(second.feed(rec12(8, 0)).outcome, RemoteControlledReader::Outcome::Continue);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(second.disconnected(2));
}

TEST(RemoteControlled, BlockReportRule) {
    struct Case { bool connected; int32_t runState; int32_t connections; bool sent; };
    const Case cases[] = {
        {true, kRunRecorder, 1, true}, {true, kRunOscil, 1, true}, {true, kRunIdle, 1, false},
        {true, kRunRecorder, 2, false}, {false, kRunRecorder, 1, false},
    };
    for (const auto& c : cases) {
        RemoteControlledReader r([](const RemoteCommand&) {});
        if (c.connected) r.connected(1);
        const auto rep = r.blockReport(0x1234, c.runState, c.connections);
        EXPECT_EQ(rep.has_value(), c.sent);
        if (rep) EXPECT_EQ(Bytes(rep->begin(), rep->end()), rec12(9, 0x1234, c.runState));
    }
    RemoteControlledReader r([](const RemoteCommand&) {});
    r.connected(1);
    EXPECT_TRUE(r.disconnected(1));
    EXPECT_FALSE(r.reportOn());
    EXPECT_FALSE(r.blockReport(1, kRunRecorder, 1).has_value());
}

TEST(RemoteControlled, LogLines) {
    EXPECT_EQ(controlTakenLogLine("10.0.0.2", "2024-01-02 03:04:05"), "\r\n受控于 10.0.0.2 于:2024-01-02 03:04:05");
    EXPECT_EQ(controlReleasedLogLine("10.0.0.2", "t"), "\r\n脱离遥控方 10.0.0.2 于:t");
}

TEST(RemoteControlled, RandomBytesNeverCrash) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        Controlled t;
        Bytes noise(std::uniform_int_distribution<std::size_t>(1, 50000)(rng));
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        // Plant plausible codes now and then.
        for (std::size_t i = 0; i + 12 < noise.size(); i += 12)
            if (rng() % 3 == 0) noise[i] = static_cast<uint8_t>(rng() % 10), noise[i + 1] = noise[i + 2] = noise[i + 3] = 0;
        std::size_t pos = 0;
        while (pos < noise.size()) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 300, noise.size() - pos);
            t.reader.feed(std::span<const uint8_t>(noise).subspan(pos, n));
            pos += n;
        }
        for (const auto& s : t.seen) {
            if (s.code == ControlCode::SendConfig) EXPECT_EQ(s.configuration.size(), config::kConfigRecordSize);
            if (s.code == ControlCode::SetAsClient) EXPECT_LE(s.addressBytes.size(), kMaxRemoteAddressBytes);
        }
    }
}

// ---------------------------------------------------------------------------
// Controller side

struct Seen {
    ControllerEventKind kind;
    std::string text;
};

struct Controller {
    std::vector<Seen> events;
    Bytes lastData;
    ControlledStatus lastStatus;
    RemoteController c{"录波器", [this](const ControllerEvent& e) {
                           events.push_back(Seen{e.kind, e.text});
                           lastData.assign(e.data.begin(), e.data.end());
                           lastStatus = e.status;
                       }};
    Controller() {
        c.connecting();
        c.connected();
        c.feed(rec12(0, 1));
        events.clear();
    }
};

void feedBytewise(RemoteController& c, const Bytes& in) {
    for (std::size_t i = 0; i < in.size(); ++i) c.feed(std::span<const uint8_t>(in).subspan(i, 1));
}

TEST(RemoteController, Greeting) {
    struct Case { Bytes greeting; ControllerEventKind kind; std::string text; };
    const std::vector<Case> cases = {
        {rec12(0, 1), ControllerEventKind::StatusText, "遥控对方成功!"},
        {rec12(0, 0), ControllerEventKind::StatusText, "遥控对方成功!"},
        {rec12(0, 2), ControllerEventKind::Disconnect, "对方已被别人控制!"},
        {rec12(9, 1, 1), ControllerEventKind::Disconnect, "对方未正确响应!"},
    };
    for (const auto& c : cases) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            std::vector<Seen> seen;
            RemoteController rc("t", [&](const ControllerEvent& e) { seen.push_back(Seen{e.kind, e.text}); });
            EXPECT_EQ(rc.connecting(), "等待被控方响应...");
            EXPECT_EQ(rc.connected(), "等待对方返回状态...");
            EXPECT_FALSE(rc.command(ControlCode::QueryStatus).has_value());  // greeting awaited
            if (split == Split::Whole) rc.feed(c.greeting); else feedBytewise(rc, c.greeting);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].kind, c.kind);
            EXPECT_EQ(seen[0].text, c.text);
        }
    }
}

TEST(RemoteController, CommandBytesAndWaitingTexts) {
    struct Case { ControlCode code; std::string text; };
    const Case cases[] = {
        {ControlCode::GetConfig, "正在等待配置信息..."},
        {ControlCode::ToggleRecorder, "正在启动对方录波器..."},
        {ControlCode::ToggleOscil, "正在启动对方双踪示波器..."},
        {ControlCode::SetAsServer, "正在置对方为现场采集站方式..."},
        {ControlCode::SetAsAlone, "正在置对方为脱机方式..."},
        {ControlCode::QueryStatus, "正在取对方工作状态..."},
    };
    for (const auto& c : cases) {
        Controller t;
        const auto out = t.c.command(c.code);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->bytes, rec12(static_cast<int32_t>(c.code), 0));
        EXPECT_EQ(out->text, c.text);
        EXPECT_FALSE(t.c.command(c.code).has_value());  // one outstanding command
    }
    Controller t;
    const auto record = defaultRecord();
    const auto cfg = t.c.sendConfig(record);
    ASSERT_TRUE(cfg.has_value());
    Bytes expect = rec12(1, 39784);
    append(expect, record);
    EXPECT_EQ(cfg->bytes, expect);
    EXPECT_EQ(cfg->text, "正在发送配置信息...");

    Controller u;
    const auto cl = u.c.setAsClient("192.168.1");
    ASSERT_TRUE(cl.has_value());
    EXPECT_EQ(cl->bytes.size(), 12u + 9u);
    EXPECT_EQ(cl->text, "正在置对方为远程控制台方式...");
    Bytes expectClient = rec12(6, 9);
    append(expectClient, Bytes{'1', '9', '2', '.', '1', '6', '8', '.', '1'});
    EXPECT_EQ(cl->bytes, expectClient);

    Controller v;
    const auto longAddr = v.c.setAsClient(std::string(400, 'a'));
    ASSERT_TRUE(longAddr.has_value());
    EXPECT_EQ(longAddr->bytes.size(), 12u + 255u);

    RemoteController off("t", [](const ControllerEvent&) {});
    EXPECT_FALSE(off.command(ControlCode::QueryStatus).has_value());
}

TEST(RemoteController, ReplyTexts) {
    struct Case { ControlCode sent; Bytes reply; std::string text; };
    const std::vector<Case> cases = {
        {ControlCode::SendConfig, rec12(1, 1), "对方按本机配置信息设置成功!"},
        {ControlCode::SendConfig, rec12(1, 0), "对方拒绝按本机配置信息设置!"},
        {ControlCode::SendConfig, rec12(9, 1), "送配置信息失败!"},
        {ControlCode::ToggleRecorder, rec12(3, 1), "对方录波器已启动!"},
        {ControlCode::ToggleRecorder, rec12(3, 0), "对方录波器已停止!"},
        {ControlCode::ToggleRecorder, rec12(9, 1, 1), "遥启对方录波器失败!"},
        {ControlCode::ToggleOscil, rec12(4, 2), "对方双踪示波器已启动!"},
        {ControlCode::ToggleOscil, rec12(4, 1), "对方双踪示波器已停止!"},
        {ControlCode::ToggleOscil, rec12(3, 2), "遥启对方双踪示波器失败!"},
        {ControlCode::SetAsServer, rec12(5, 0), "对方为脱机模式!"},
        {ControlCode::SetAsServer, rec12(5, 1), "对方为现场采集站模式!"},
        {ControlCode::SetAsServer, rec12(5, 5), ""},
        {ControlCode::SetAsServer, rec12(9, 1), "设置对方现场采集站模式失败!"},
        {ControlCode::SetAsClient, rec12(6, 2), "对方为远程控制台模式!"},
        {ControlCode::SetAsClient, rec12(0, 2), "设置对方远程控制台模式失败!"},
        {ControlCode::SetAsAlone, rec12(7, 0), "对方为脱机模式!"},
        {ControlCode::SetAsAlone, rec12(7, 2), "对方为远程控制台模式!"},
        {ControlCode::SetAsAlone, rec12(5, 0), "设置对方脱机模式失败!"},
    };
    for (const auto& c : cases) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            Controller t;
            std::optional<RemoteController::Outgoing> out;
            if (c.sent == ControlCode::SendConfig) out = t.c.sendConfig(defaultRecord());
            else if (c.sent == ControlCode::SetAsClient) out = t.c.setAsClient("1.2.3.4");
            else out = t.c.command(c.sent);
            ASSERT_TRUE(out.has_value());
            if (split == Split::Whole) t.c.feed(c.reply); else feedBytewise(t.c, c.reply);
            EXPECT_EQ(t.c.state(), RemoteController::State::Idle) << c.text;
            if (c.text.empty()) {
                EXPECT_TRUE(t.events.empty());
            } else {
                ASSERT_EQ(t.events.size(), 1u) << c.text;
                EXPECT_EQ(t.events[0].kind, ControllerEventKind::StatusText);
                EXPECT_EQ(t.events[0].text, c.text);
            }
        }
    }
}

TEST(RemoteController, QueryStatusAndConfigurationReplies) {
    ControlledStatus s{0, kRunOscil, kModeStation, 45000.25, 17, "PCL-818"};
    const auto status = packStatusRecord(s);
    for (Split split : {Split::Whole, Split::Bytewise}) {
        Controller t;
        ASSERT_TRUE(t.c.command(ControlCode::QueryStatus));
        const Bytes in(status.begin(), status.end());
        if (split == Split::Whole) t.c.feed(in); else feedBytewise(t.c, in);
        ASSERT_EQ(t.events.size(), 1u);
        EXPECT_EQ(t.events[0].kind, ControllerEventKind::Status);
        EXPECT_EQ(t.events[0].text, "取对方工作状态成功!");
        EXPECT_EQ(t.lastStatus, s);
    }
    {
        Controller t;
        ASSERT_TRUE(t.c.command(ControlCode::QueryStatus));
        Bytes in = rec12(9, 1, 1);  // a block report read as (part of) the reply
        in.resize(44);
        t.c.feed(in);
        ASSERT_EQ(t.events.size(), 1u);
        EXPECT_EQ(t.events[0].text, "取状态信息失败!");
    }
    EXPECT_EQ(statusBoxText(s, "2023-03-15 06:00:00"),
              "对方工作于录波器方式!\r\n 程序启动于2023-03-15 06:00:00\r\n  这是第 17 次运行!"
              "\r\n 使用AD板类型:PCL-818\r\n 程序运行于双踪示波器状态\r\n 网络状态为:现场采集站方式");

    const auto record = defaultRecord();
    for (Split split : {Split::Whole, Split::Bytewise}) {
        Controller t;
        ASSERT_TRUE(t.c.command(ControlCode::GetConfig));
        const Bytes in(record.begin(), record.end());
        if (split == Split::Whole) t.c.feed(in); else feedBytewise(t.c, in);
        ASSERT_EQ(t.events.size(), 1u);
        EXPECT_EQ(t.events[0].kind, ControllerEventKind::Configuration);
        EXPECT_EQ(t.lastData, in);
    }
}

TEST(RemoteController, JudgeReceivedConfig) {
    const auto record = defaultRecord();  // variant 0
    const std::string card = config::summarizeConfigRecord(record).cardName;
    struct Case { int32_t ownVariant; bool borrowed; std::string ownCard; ReceivedConfigAction action; std::string text; };
    const std::vector<Case> cases = {
        {1, false, card, ReceivedConfigAction::Refuse, "接收配置信息有误,如录波器与示波器混淆"},
        {0, true, "other", ReceivedConfigAction::Apply, "接收配置信息成功!"},
        {0, false, card, ReceivedConfigAction::Apply, "接收配置信息成功!"},
        {0, false, card + "X", ReceivedConfigAction::ApplyBorrowed, "接收远程配置信息成功!"},
    };
    for (const auto& c : cases) {
        const auto v = judgeReceivedConfig(record, c.ownVariant, c.borrowed, c.ownCard);
        EXPECT_EQ(v.action, c.action) << c.text;
        EXPECT_EQ(v.text, c.text);
    }
}

TEST(RemoteController, BlockReportsWhileIdleAndSeveralInOnePiece) {
    Bytes in;
    append(in, rec12(9, 5, 1));
    append(in, rec12(3, 1));  // not a report: discarded
    append(in, rec12(9, 65535, 2));
    for (Split split : {Split::Whole, Split::Bytewise}) {
        Controller t;
        if (split == Split::Whole) t.c.feed(in); else feedBytewise(t.c, in);
        ASSERT_EQ(t.events.size(), 2u);
        EXPECT_EQ(t.events[0].text, "受控方为录波器，SeqNo=5");
        EXPECT_EQ(t.events[1].text, "受控方为示波器，SeqNo=65535");
    }
    // A reply followed by a report in the same piece.
    Controller t;
    ASSERT_TRUE(t.c.command(ControlCode::ToggleRecorder));
    Bytes both = rec12(3, 1);
    append(both, rec12(9, 7, 1));
    t.c.feed(both);
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[0].text, "对方录波器已启动!");
    EXPECT_EQ(t.events[1].text, "受控方为录波器，SeqNo=7");
}

TEST(RemoteController, DisconnectClearsAwaiting) {
    Controller t;
    ASSERT_TRUE(t.c.command(ControlCode::GetConfig));
    t.c.feed(Bytes(100, 0));
    EXPECT_EQ(t.c.disconnect(), "准备就绪!");
    EXPECT_FALSE(t.c.awaitingReply());
    t.c.feed(Bytes(40000, 0));  // ignored while not connected
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(t.c.buttonCaptionStartRecorder(), "遥启/停录波器");
}

TEST(RemoteController, RandomBytesNeverCrash) {
    std::mt19937 rng(99);
    const ControlCode codes[] = {ControlCode::GetConfig, ControlCode::ToggleRecorder, ControlCode::QueryStatus,
                                 ControlCode::SetAsAlone};
    for (int round = 0; round < 100; ++round) {
        Controller t;
        Bytes noise(std::uniform_int_distribution<std::size_t>(1, 60000)(rng));
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        std::size_t pos = 0;
        while (pos < noise.size()) {
            if (rng() % 4 == 0) t.c.command(codes[rng() % 4]);
            const std::size_t n = std::min<std::size_t>(1 + rng() % 600, noise.size() - pos);
            t.c.feed(std::span<const uint8_t>(noise).subspan(pos, n));
            pos += n;
        }
    }
}

}  // namespace
}  // namespace movanta::net
