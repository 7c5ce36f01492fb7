// The run controller's test bench: a card driver whose blocks the test
// queues, a network port that records what it is asked, stages that trigger,
// and the fixture that builds a program state and controller over them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "acquisition/device_services.h"
#include "acquisition/run_controller.h"
#include "config/config_record.h"
#include "recording/record_file.h"
#include "recording_host.h"
#include "../config/test_support.h"

// Heap allocations counted by the test program's operator new.
extern std::atomic<long> g_allocations;
extern std::atomic<std::size_t> g_largestAllocation;

namespace movanta::acquisition::rctest {

using movanta::testing::RecordingHost;
using movanta::testing::TempDir;

/// A card driver kept in this test: blocks are queued by the test and
/// fetched by the controller.
struct FakeCard {
    int32_t initialResult = 1;
    int32_t startResult = 1;
    int32_t lastError = 0;
    int words = 0;  // 1 + NumChn × frames, fixed at start
    std::deque<uint16_t> sequences;  // queued blocks, by sequence number
    int registered = 0, unregistered = 0, stops = 0, fetches = 0;
    bool endless = false;  // every fetch succeeds with the next number
    uint16_t next = 0;
    std::vector<std::string> services;  // device-data, D/A and PID calls, in order
};
inline FakeCard g_card;

inline int32_t fakeInitial(int32_t, int32_t, int32_t, int32_t) { return g_card.initialResult; }
inline float fakeChannelFrq(int32_t, int32_t f) { return static_cast<float>(f); }
inline int32_t fakeRegisterNotify(int32_t, int32_t handle, int32_t, int32_t, int32_t) {
    ++(handle ? g_card.registered : g_card.unregistered);
    return 1;
}
inline int32_t fakeStartIntr(int32_t, int32_t frames, int32_t, int32_t numChn, int32_t, int32_t, int32_t) {
    g_card.words = 1 + frames * numChn;
    return g_card.startResult;
}
inline int32_t fakeQueryBuf() { return g_card.endless ? 0 : static_cast<int32_t>(g_card.sequences.size()); }
inline int32_t fakeADResult(uint16_t* block) {
    ++g_card.fetches;
    uint16_t seq;
    if (g_card.endless) {
        seq = g_card.next++;
    } else {
        if (g_card.sequences.empty()) return 0;
        seq = g_card.sequences.front();
        g_card.sequences.pop_front();
    }
    block[0] = seq;
    for (int i = 1; i < g_card.words; ++i) block[i] = static_cast<uint16_t>(2048 + i % 7);
    return 1;
}
inline int32_t fakeStopIntr() { return ++g_card.stops; }
inline int32_t fakeLastError() { return g_card.lastError; }
inline int32_t fakeInitialDA(int32_t base, int32_t channels, int32_t bits, int32_t io) {
    g_card.services.push_back("InitialDA " + std::to_string(base) + " " + std::to_string(channels) + " " +
                              std::to_string(bits) + " " + std::to_string(io));
    return 1;
}
inline int32_t fakeSetupPID(int32_t mode, int32_t enable, int32_t ad, int32_t da, float, float, float, float t, float,
                     float) {
    g_card.services.push_back("SetupPID " + std::to_string(mode) + " " + std::to_string(enable) + " " +
                              std::to_string(ad) + " " + std::to_string(da) + " T=" + std::to_string(t));
    return 1;
}
inline int32_t fakeDisablePID() {
    g_card.services.push_back("DisablePID");
    return 1;
}
inline int32_t fakeCardSpecSetting() { return 1; }
inline int32_t fakeSettingName(char* buffer) {
    std::strcpy(buffer, "卡的面板");
    return 1;
}
inline int32_t fakePropSize() { return 4; }
inline int32_t fakePropString(char* buffer) {
    std::strcpy(buffer, "text");
    return 1;
}
inline int32_t fakeIOCtl(int32_t inSize, const uint8_t* in, int32_t outSize, uint8_t* out) {
    std::string line = "IOCtl";
    for (int32_t i = 0; i < inSize; ++i) line += " " + std::to_string(in[i]);
    g_card.services.push_back(line + " / " + std::to_string(outSize));
    for (int32_t i = 0; i < outSize; ++i) out[i] = i < inSize ? in[i] : 0;
    return 1;
}

/// A network role that records what run control asks of it, in order.
struct RecordingNetwork : NetworkPort {
    struct Sent {
        std::vector<uint16_t> words;
        bool recorderRun;
    };
    NetworkMode mode = NetworkMode::Alone;
    const RunController* controller = nullptr;
    /// "connect", "close", "started", "stopped", "block <n>", "report <n>".
    /// Off where the test counts allocations.
    bool keepEvents = true;
    std::vector<std::string> events;
    std::vector<Sent> sent;
    std::size_t blockBytesAtStart = 0;
    int reports = 0;
    uint16_t lastReport = 0;
    int lastReportState = -1;

    NetworkMode networkMode() const override { return mode; }
    void consoleConnect() override { event("connect"); }
    void consoleClose() override { event("close"); }
    void stationRunStarted() override {
        // The station sizes its message buffers from this.
        blockBytesAtStart = controller->blockBytes();
        event("started");
    }
    void stationRunStopped() override { event("stopped"); }
    void stationSendBlock(std::span<const uint16_t> block, bool recorderRun) override {
        sent.push_back({std::vector<uint16_t>(block.begin(), block.end()), recorderRun});
        event("block " + std::to_string(block.empty() ? -1 : block[0]));
    }
    void blockReport(uint16_t sequence, int runState) override {
        ++reports;
        lastReport = sequence;
        lastReportState = runState;
        if (keepEvents) event("report " + std::to_string(sequence));
    }
    void event(std::string e) {
        if (keepEvents) events.push_back(std::move(e));
    }
};

/// A block as the station sends it: the sequence word, then `words` − 1
/// words of data, little-endian.
inline std::vector<uint8_t> stationBlock(std::size_t bytes, uint16_t sequence) {
    std::vector<uint8_t> b(bytes);
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const uint16_t w = i == 0 ? sequence : static_cast<uint16_t>(0x0800 + (i / 2) % 1000);
        b[i] = static_cast<uint8_t>(w);
        b[i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return b;
}

/// Stages that enable triggering and count the gaps they are told of.
struct TriggeringStages : BlockStages {
    bool triggering = true;
    int gaps = 0;
    TriggerPreparation prepareTriggers() override {
        TriggerPreparation p;
        p.triggeringEnabled = triggering;
        return p;
    }
    void dataLost() override { ++gaps; }
};

class RunControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_card = FakeCard{};
        m_cl.settingsDir = (m_dir.path() / "root").string();
        m_cl.variant = 0;
    }

    /// A controller on the simulated source (no driver) or on the fake card.
    void make(bool card) {
        if (card) {
            CardDriverEntries e;
            e.Initial = fakeInitial;
            e.ChannelFrq = fakeChannelFrq;
            e.RegisterNotify = fakeRegisterNotify;
            e.StartIntr = fakeStartIntr;
            e.QueryBuf = fakeQueryBuf;
            e.ADResult = fakeADResult;
            e.StopIntr = fakeStopIntr;
            e.GetLastADError = fakeLastError;
            e.InitialDA = fakeInitialDA;
            e.SetupPID = fakeSetupPID;
            e.DisablePID = fakeDisablePID;
            e.IOCtl = fakeIOCtl;
            m_driver.bindEntries(e);
        }
        config::Instance inst;
        inst.variant = 0;
        m_state = std::make_unique<ProgramState>(m_cl, m_dir.path().string(), m_driver.capacity(inst));
        m_state->load();
        m_ctl = std::make_unique<RunController>(m_host, *m_state, m_driver);
        m_ctl->create();
    }
    /// The same with the recording network in `mode`.
    void make(bool card, NetworkMode mode) {
        make(card);
        m_net.mode = mode;
        m_net.controller = m_ctl.get();
        m_ctl->setNetwork(&m_net);
    }
    config::Configuration& cfg() { return m_state->configuration(); }
    /// The first display tick finishes start-up.
    void startUp() { m_ctl->onTimer2(); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) m_ctl->onTimer2();
    }

    TempDir m_dir;
    CommandLine m_cl;
    CardDriver m_driver;
    RecordingHost m_host;
    RecordingNetwork m_net;
    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<RunController> m_ctl;
};

}  // namespace movanta::acquisition::rctest
