// A station with 16 consoles on loopback at the largest frame: 112 words
// (100 analog channels, 12 switch words) × 600 frames, S = 134 402 bytes,
// one block every 50 ms at 12 kHz per channel.
//
// The station (network service, listener, its 16 connections) runs on the
// benchmark thread as it runs on the program's main thread; the 16 consoles
// are plain sockets on a second thread that read and count everything. One
// iteration is one block: stationSendBlock(), then the event loop until the
// station has handed the message to the kernel for every console, as at
// the nominal rate, where a block goes out long before the next arrives.
// Kernel loopback work done on the station's behalf counts as its time.
//
// Reported besides the time:
//   cpu_s_per_data_s          station thread CPU seconds per second of data
//   process_cpu_s_per_data_s  the same for the whole process, consoles
//                             reading included
//   ratio_vs_copy16           station CPU per block over 16 plain copies of
//                             the block, measured in the same run
//   wire_pct                  bytes handed to the sockets in % of 16 × S
//   blocks                    blocks sent
//
// Argument: 0 compression off, 1 compression and predictive coding on.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "acquisition/card_driver.h"
#include "acquisition/host.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "bench_baseline.h"
#include "silent_host.h"
#include "net/ui/network_service.h"

using namespace movanta;

namespace {

constexpr int kConsoles = 16;
constexpr int kWords = 112;
constexpr int kAnalog = 100;
constexpr int kSwitches = 192;  // 12 switch words
constexpr int kFrames = 600;
constexpr double kRate = 12000.0;
constexpr double kSecondsPerBlock = kFrames / kRate;
constexpr std::size_t kBlockWords = 1 + static_cast<std::size_t>(kWords) * kFrames;
constexpr int kVariants = 8;  // distinct blocks, sent in turn
constexpr int kBlocks = 160;  // per benchmark run
constexpr int kWaitMs = 20000;  // a hung loopback fails the run instead of stalling it

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/// A block like the simulated source's: sines with a little noise on the
/// analog columns, slowly changing switch words.
std::vector<uint16_t> makeBlock(int variant) {
    std::mt19937 rng(42 + variant);
    std::vector<uint16_t> b(kBlockWords);
    b[0] = static_cast<uint16_t>(variant);
    std::size_t at = 1;
    for (int s = 0; s < kFrames; ++s) {
        const int t = variant * kFrames + s;
        for (int k = 0; k < kWords; ++k) {
            if (k < kAnalog)
                b[at++] = static_cast<uint16_t>(
                    2048 + std::lround((300 + 15 * k) * std::sin(2 * M_PI * 50 * t / kRate + 0.7 * k)) +
                    static_cast<int>(rng() % 7) - 3);
            else
                b[at++] = static_cast<uint16_t>((k == 101 && t % 1500 > 700) ? 0x0004 : (k == 110 ? 0x8001 : 0));
        }
    }
    return b;
}


/// The consoles: sockets on their own thread that read everything.
class Consoles {
public:
    Consoles() {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~Consoles() {
        onThread([this] { m_sockets.clear(); });
        m_thread.quit();
        m_thread.wait();
    }

    void open(uint16_t port) {
        onThread([this, port] {
            for (int i = 0; i < kConsoles; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                QTcpSocket* raw = s.get();
                QObject::connect(raw, &QTcpSocket::readyRead, raw, [this, raw] { drain(raw); });
                raw->connectToHost(QHostAddress::LocalHost, port);
                m_sockets.push_back(std::move(s));
            }
        });
    }

    uint64_t received() const { return m_received.load(); }
    /// Waits without spinning until the consoles have `bytes` in all.
    bool waitFor(uint64_t bytes) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_received.load() >= bytes; });
    }

private:
    template <typename Fn>
    void onThread(Fn&& fn) {
        QMetaObject::invokeMethod(&m_context, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }
    void drain(QTcpSocket* s) {
        qint64 n;
        uint64_t got = 0;
        while ((n = s->read(m_buffer.data(), static_cast<qint64>(m_buffer.size()))) > 0) got += static_cast<uint64_t>(n);
        if (got == 0) return;
        {
            std::lock_guard lock(m_mutex);
            m_received += got;
        }
        m_cv.notify_all();
    }

    QThread m_thread;
    QObject m_context;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    std::vector<char> m_buffer = std::vector<char>(256 * 1024);
    std::atomic<uint64_t> m_received{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

/// A station instance on a fresh settings root, without a card driver.
struct Station {
    Station() {
        static std::atomic<int> serial{0};
        dir = std::filesystem::temp_directory_path() /
              ("movanta-station-bench-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
               std::to_string(serial++));
        std::filesystem::create_directories(dir);
        acquisition::CommandLine cl;
        cl.settingsDir = (dir / "root").string();
        config::Instance inst;
        inst.number = cl.instance;
        inst.variant = cl.variant;
        state = std::make_unique<acquisition::ProgramState>(cl, dir.string() + "/", driver.capacity(inst));
        state->load();
        config::Configuration& cfg = state->configuration();
        cfg.channels.Analog_Num = kAnalog;
        cfg.channels.SW_Num = kSwitches;
        cfg.card.NumChn = kWords;
        cfg.card.NumSamp = kFrames;
        cfg.card.ChnFrq = kRate;
        controller = std::make_unique<acquisition::RunController>(host, *state, driver);
        service = std::make_unique<netui::NetworkService>(host, *state, 0, 0);
        service->setController(controller.get());
    }
    ~Station() {
        service.reset();
        controller.reset();
        state.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    /// Bytes the station holds for its consoles that the kernel has not
    /// taken yet.
    uint64_t unsent() const {
        uint64_t n = 0;
        for (const QTcpSocket* s : service->findChildren<QTcpSocket*>()) n += static_cast<uint64_t>(s->bytesToWrite());
        return n;
    }
    /// Runs the event loop until everything is handed to the kernel; it
    /// sleeps while the sockets cannot take more.
    bool flush() {
        QElapsedTimer t;
        t.start();
        while (unsent() > 0) {
            if (t.elapsed() > kWaitMs) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    std::filesystem::path dir;
    bench::SilentHost host;
    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    std::unique_ptr<acquisition::RunController> controller;
    std::unique_ptr<netui::NetworkService> service;
};

void BM_StationSixteenConsoles(benchmark::State& bs) {
    const bool compress = bs.range(0) != 0;
    std::vector<std::vector<uint16_t>> blocks;
    for (int v = 0; v < kVariants; ++v) blocks.push_back(makeBlock(v));
    const double copy16 = kConsoles * movanta::bench::copySeconds(kBlockWords);
    // What each block puts on the wire, from an encoder of our own: the
    // message depends only on the block and the switches.
    std::vector<uint64_t> messageBytes;
    {
        net::StationBlockEncoder encoder;
        const net::BlockShape shape{kWords, kFrames, kAnalog};
        std::vector<uint8_t> out(net::blockMessageCapacity(shape.bytes())), coded(shape.bytes());
        for (const auto& b : blocks) {
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size() * 2);
            const auto msg = encoder.encode(shape, bytes, net::SendOptions{compress, true}, out, coded);
            if (!msg) {
                bs.SkipWithError("the block does not fit its shape");
                return;
            }
            messageBytes.push_back(msg->bytes.size());
        }
    }

    Station station;
    station.service->setCompress(compress);
    station.service->setPredictive(true);
    station.service->menuServerClick();
    const uint16_t port = station.service->stationListenPort();
    if (port == 0) {
        bs.SkipWithError("the station could not listen on loopback");
        return;
    }
    // Wakes the event loop now and then, so that no wait can hang.
    QTimer heartbeat;
    heartbeat.start(50);

    Consoles consoles;
    consoles.open(port);
    // Every console connected and holding its configuration message; then
    // the run starts, which sends the configuration once more.
    QElapsedTimer t;
    t.start();
    while (station.service->consoleRows().size() < static_cast<std::size_t>(kConsoles) && t.elapsed() < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    station.service->stationRunStarted();
    const uint64_t setup = 2ull * kConsoles * net::kConfigurationMessageSize;
    if (station.service->consoleRows().size() != static_cast<std::size_t>(kConsoles) || !station.flush() ||
        !consoles.waitFor(setup)) {
        bs.SkipWithError("the consoles did not connect");
        return;
    }

    const uint64_t before = consoles.received();
    uint64_t handed = 0;
    std::size_t next = 0;
    const double cpu0 = movanta::bench::threadCpuSeconds();
    const double process0 = processCpuSeconds();
    for (auto _ : bs) {
        const std::size_t i = next++ % blocks.size();
        station.service->stationSendBlock(blocks[i], true);
        handed += kConsoles * messageBytes[i];
        if (!station.flush()) {
            bs.SkipWithError("the station could not hand a block to the kernel");
            return;
        }
    }
    const bool delivered = consoles.waitFor(before + handed);
    const double cpu = movanta::bench::threadCpuSeconds() - cpu0;
    const double process = processCpuSeconds() - process0;
    if (!delivered) {
        bs.SkipWithError("the consoles did not receive every block");
        return;
    }
    if (station.service->consoleRows().size() != static_cast<std::size_t>(kConsoles)) {
        bs.SkipWithError("a console was dropped");
        return;
    }

    const double n = static_cast<double>(bs.iterations());
    const double dataSeconds = n * kSecondsPerBlock;
    bs.counters["cpu_s_per_data_s"] = cpu / dataSeconds;
    bs.counters["process_cpu_s_per_data_s"] = process / dataSeconds;
    bs.counters["ratio_vs_copy16"] = cpu / n / copy16;
    bs.counters["wire_pct"] = 100.0 * static_cast<double>(handed) / (n * kConsoles * 2.0 * kBlockWords);
    bs.counters["blocks"] = n;
    bs.SetItemsProcessed(bs.iterations());
}

BENCHMARK(BM_StationSixteenConsoles)
    ->ArgName("compress")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kBlocks)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
