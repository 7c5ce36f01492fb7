// Loopback card driver — ADCard.so without hardware.
//
// This driver behaves like an A/D card towards the program: it is bound the
// same way, takes the same start parameters, numbers its blocks, announces
// them on the notification descriptor and hands them over through ADResult or
// GetSnapshot. Instead of sampling inputs it computes them: a three-phase
// sine on the analog words and a fixed (optionally toggling) bit pattern on
// the switch words. Environment variables shape the signal and inject the
// faults the program must survive (lost blocks, silent notifications, a card
// that stops delivering, failing initialisation or start); they are read when
// Initial, StartIntr or StartSnapshot is called, so one process can try many
// set-ups. README.md beside this file lists them all.
//
// It is also the model for a driver of a real card: the threading, the block
// ring and the notification are what a hardware driver needs too; only
// generateFrames() would be replaced by reading the card's DMA buffer.

#include "acquisition/card_driver_abi.h"
#include "loopback_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#define LOOPBACK_EXPORT __attribute__((visibility("default")))

namespace {

using namespace movanta::loopback;

// ---------------------------------------------------------------------------
// The card.

enum class Mode { Idle, Ring, Snapshot };

using Clock = std::chrono::steady_clock;

class LoopbackCard {
public:
    LoopbackCard() = default;
    LoopbackCard(const LoopbackCard&) = delete;
    LoopbackCard& operator=(const LoopbackCard&) = delete;

    // Unloading the library (or ending the process) while acquisition runs
    // must not leave the producer executing code that is about to be unmapped.
    ~LoopbackCard() {
        stop();
        std::lock_guard guard(notifyMutex_);
        if (notifyFd_ >= 0) ::close(notifyFd_);
        notifyFd_ = -1;
    }

    int32_t fail(int32_t code) {
        lastError_.store(code, std::memory_order_relaxed);
        return 0;
    }
    int32_t succeed() {
        lastError_.store(MOVANTA_ERR_NONE, std::memory_order_relaxed);
        return 1;
    }
    int32_t lastError() const { return lastError_.load(std::memory_order_relaxed); }

    int32_t initial(int32_t ioBase, int32_t irq, int32_t physAddr) {
        if (const auto code = envFailure("MOVANTA_LOOPBACK_FAIL_INITIAL")) {
            std::lock_guard guard(mutex_);
            initialised_ = false;  // a card that failed its check is not ready
            return fail(*code);
        }
        std::lock_guard guard(mutex_);
        ioBase_ = ioBase;
        irq_ = irq;
        physAddr_ = physAddr;
        initialised_ = true;
        if (mode_ == Mode::Idle) signal_ = Signal::fromEnvironment();
        describe();
        return succeed();
    }

    // The program passes a descriptor it owns; the driver keeps a duplicate so
    // that a descriptor closed (and its number reused) without unregistering
    // can never make the driver write into some other file.
    int32_t registerNotify(int32_t handle) {
        int duplicate = -1;
        if (handle != 0) {
            duplicate = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
            if (duplicate < 0) return fail(MOVANTA_ERR_NOTIFY_NO);
        }
        std::lock_guard guard(notifyMutex_);
        if (notifyFd_ >= 0) ::close(notifyFd_);
        notifyFd_ = duplicate;
        return succeed();
    }

    int32_t start(Mode mode, int32_t numBuf, int32_t frames, int32_t begChn, int32_t numChn,
                  int32_t frqSamp, int32_t param, int32_t ampGain) {
        {
            std::lock_guard guard(mutex_);
            if (mode_ != Mode::Idle) return fail(MOVANTA_ERR_ALREADY_STARTED);
            if (!initialised_) return fail(MOVANTA_ERR_NOT_INITIALISED);
        }
        // The snapshot buffer is a single one however many NumBuf says.
        if (mode == Mode::Ring && numBuf < 2) return fail(MOVANTA_ERR_NUMBUF_TOO_SMALL);
        if (frames < 1) return fail(MOVANTA_ERR_NUMSAMP_TOO_SMALL);
        if (numChn < 1) return fail(MOVANTA_ERR_NUMCHN_TOO_SMALL);
        if (numChn > kMaxFrameWords) return fail(MOVANTA_ERR_NUMCHN_TOO_LARGE);
        if (begChn < 0) return fail(MOVANTA_ERR_BEGCHN);
        if (frqSamp < 1) return fail(MOVANTA_ERR_FRQ_TOO_SMALL);
        if (frqSamp > kMaxFrqSamp) return fail(MOVANTA_ERR_FRQ_TOO_LARGE);
        if (const auto code = envFailure("MOVANTA_LOOPBACK_FAIL_START")) return fail(*code);

        std::lock_guard guard(mutex_);
        signal_ = Signal::fromEnvironment();
        numBuf_ = mode == Mode::Ring ? numBuf : 1;
        frames_ = frames;
        begChn_ = begChn;
        numChn_ = numChn;
        // BegChn is the number of analog words when the card has switch
        // inputs; 0 (or a value that leaves no switch word) means all analog.
        analogWords_ = begChn > 0 && begChn < numChn ? begChn : numChn;
        frqSamp_ = frqSamp;
        param_ = param;
        ampGain_ = ampGain;
        // Snapshot acquisition is given 4 × the block; it fills its circular
        // buffer a block (a quarter of it) at a time.
        chunkFrames_ = mode == Mode::Ring ? frames : std::max(1, frames / 4);

        const std::size_t frameWords = static_cast<std::size_t>(numChn);
        const std::size_t blockWords = 1 + frameWords * static_cast<std::size_t>(frames);
        const std::size_t storedWords =
            mode == Mode::Ring ? blockWords * static_cast<std::size_t>(numBuf)
                               : frameWords * static_cast<std::size_t>(frames);
        if (storedWords > kMaxBufferBytes / sizeof(uint16_t)) return fail(MOVANTA_ERR_ALLOC);
        try {
            // Every buffer the producer touches is allocated here, never per block.
            stored_.assign(storedWords, signal_.zeroCode);
            scratch_.assign(1 + frameWords * static_cast<std::size_t>(chunkFrames_), 0);
        } catch (const std::bad_alloc&) {
            releaseBuffers();
            return fail(MOVANTA_ERR_ALLOC);
        }
        blockWords_ = blockWords;
        head_ = 0;
        waiting_ = 0;
        overruns_ = 0;
        snapshotFrames_ = 0;
        snapshotSeq_ = 0;
        snapshotTaken_ = false;
        stopRequested_ = false;
        mode_ = mode;
        try {
            producer_ = std::thread([this] { produce(); });
        } catch (const std::system_error&) {
            mode_ = Mode::Idle;
            releaseBuffers();
            return fail(MOVANTA_ERR_OTHER);
        }
        describe();
        return succeed();
    }

    // Safe at any time: without a start, twice in a row, from a static destructor.
    int32_t stop() {
        std::thread producer;
        {
            std::lock_guard guard(mutex_);
            stopRequested_ = true;
            producer = std::move(producer_);
        }
        wake_.notify_all();
        // The producer never blocks on anything but wake_ (notifications are
        // written only when they cannot block), so this join always returns.
        if (producer.joinable()) producer.join();
        std::lock_guard guard(mutex_);
        mode_ = Mode::Idle;
        releaseBuffers();
        return succeed();
    }

    int32_t queryBuf() {
        std::lock_guard guard(mutex_);
        return mode_ == Mode::Ring ? static_cast<int32_t>(std::min<std::size_t>(waiting_, 65535))
                                   : 0;
    }

    int32_t adResult(uint16_t* block) {
        if (block == nullptr) return fail(MOVANTA_ERR_OTHER);
        {
            std::lock_guard guard(mutex_);
            if (mode_ != Mode::Ring) return fail(MOVANTA_ERR_NOT_STARTED);
            if (waiting_ == 0) return fail(MOVANTA_ERR_BUFFER_EMPTY);
            std::memcpy(block, &stored_[head_ * blockWords_], blockWords_ * sizeof(uint16_t));
            head_ = (head_ + 1) % static_cast<std::size_t>(numBuf_);
            --waiting_;
        }
        wake_.notify_all();  // a consumer-paced producer may go on
        return succeed();
    }

    int32_t getSnapshot(uint16_t* block, int32_t frames, int32_t* count) {
        if (block == nullptr) return fail(MOVANTA_ERR_OTHER);
        if (frames < 1) return fail(MOVANTA_ERR_NUMSAMP_TOO_SMALL);
        {
            std::lock_guard guard(mutex_);
            if (mode_ != Mode::Snapshot) return fail(MOVANTA_ERR_NOT_STARTED);
            if (snapshotFrames_ == 0) return fail(MOVANTA_ERR_BUFFER_EMPTY);
            const std::size_t capacity = static_cast<std::size_t>(frames_);
            const std::size_t available =
                static_cast<std::size_t>(std::min<uint64_t>(snapshotFrames_, capacity));
            const std::size_t copied = std::min(available, static_cast<std::size_t>(frames));
            const std::size_t frameWords = static_cast<std::size_t>(numChn_);
            block[0] = snapshotSeq_;
            // Oldest of the copied frames first, unwinding the circle.
            std::size_t from = static_cast<std::size_t>((snapshotFrames_ - copied) % capacity);
            uint16_t* to = block + 1;
            for (std::size_t left = copied; left > 0;) {
                const std::size_t run = std::min(left, capacity - from);
                std::memcpy(to, &stored_[from * frameWords], run * frameWords * sizeof(uint16_t));
                to += run * frameWords;
                left -= run;
                from = 0;
            }
            if (count != nullptr) *count = static_cast<int32_t>(copied);
            snapshotTaken_ = true;
        }
        wake_.notify_all();
        return succeed();
    }

    std::string propertyText() {
        std::lock_guard guard(mutex_);
        if (propertyText_.empty()) describe();
        return propertyText_;
    }

    int32_t initialDA(int32_t ioBaseDA, int32_t daChannels, int32_t daBits, int32_t ioBaseIO) {
        std::lock_guard guard(mutex_);
        da_ = {ioBaseDA, daChannels, daBits, ioBaseIO};
        return succeed();
    }

    int32_t setupPID(int32_t mode, int32_t daEnable, int32_t adChannel, int32_t daChannel,
                     const std::array<float, 6>& values) {
        std::lock_guard guard(mutex_);
        pid_ = {true, mode, daEnable, adChannel, daChannel, values};
        return succeed();
    }

    int32_t disablePID() {
        std::lock_guard guard(mutex_);
        pid_.enabled = false;
        return succeed();
    }

    // Simulated port space: byte-addressed like the real one, a word or double
    // word occupies consecutive ports (least significant byte first), and
    // addresses wrap at 64 Ki. Only the caller's thread touches it.
    uint32_t inPort(int32_t port, int bytes) const {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(ports_[portIndex(port, i)]) << (8 * i);
        return value;
    }
    void outPort(int32_t port, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            ports_[portIndex(port, i)] = static_cast<uint8_t>(value >> (8 * i));
    }

private:
    static std::size_t portIndex(int32_t port, int offset) {
        return (static_cast<uint32_t>(port) + static_cast<uint32_t>(offset)) & 0xFFFFu;
    }

    void releaseBuffers() {
        std::vector<uint16_t>().swap(stored_);
        std::vector<uint16_t>().swap(scratch_);
        waiting_ = 0;
        head_ = 0;
        snapshotFrames_ = 0;
    }

    // One block period (a chunk in snapshot acquisition) at the configured
    // speed; zero when the consumer sets the pace.
    Clock::duration period() const {
        if (signal_.speed <= 0.0) return Clock::duration::zero();
        const std::chrono::duration<double> seconds(static_cast<double>(chunkFrames_) /
                                                    (frqSamp_ * signal_.speed));
        return std::max<Clock::duration>(std::chrono::microseconds(1),
                                         std::chrono::duration_cast<Clock::duration>(seconds));
    }

    // Waits until block k is due. False when acquisition is being stopped.
    bool waitForBlock(uint64_t k, Clock::time_point& due, Clock::duration step) {
        std::unique_lock lock(mutex_);
        if (signal_.stopAfter >= 0 && k >= static_cast<uint64_t>(signal_.stopAfter)) {
            // The card has delivered all it was asked to; stay idle until stopped.
            wake_.wait(lock, [this] { return stopRequested_; });
            return false;
        }
        if (step > Clock::duration::zero()) {
            due += step;
            // After a long stall (a suspended machine, a debugger) carry on
            // from now instead of producing the missed blocks in one burst;
            // the stall has already overrun the ring.
            const Clock::time_point now = Clock::now();
            if (now - due > step * numBuf_) due = now;
            wake_.wait_until(lock, due, [this] { return stopRequested_; });
        } else if (mode_ == Mode::Ring) {
            wake_.wait(lock, [this] {
                return stopRequested_ || waiting_ < static_cast<std::size_t>(numBuf_);
            });
        } else {
            wake_.wait(lock, [this, k] { return stopRequested_ || k == 0 || snapshotTaken_; });
        }
        return !stopRequested_;
    }

    // The producer thread. It owns scratch_; stored_ and the counters are
    // shared with the caller's thread under mutex_.
    void produce() {
        // A pipe whose reader has gone must give EPIPE here, not kill the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

        const Clock::duration step = period();
        const std::size_t frameWords = static_cast<std::size_t>(numChn_);
        Clock::time_point due = Clock::now();
        for (uint64_t k = 0;; ++k) {
            if (!waitForBlock(k, due, step)) return;
            const auto seq = static_cast<uint16_t>(k & 0xFFFF);
            if (mode_ == Mode::Ring) {
                // A dropped sequence number is a block the "card" lost: the
                // next block carries the next number, so the program sees a gap.
                if (signal_.dropped.test(seq)) continue;
                scratch_[0] = seq;
                generateFrames(k, &scratch_[1]);
                {
                    std::lock_guard guard(mutex_);
                    const auto slots = static_cast<std::size_t>(numBuf_);
                    if (waiting_ == slots) {
                        // Ring full: the oldest block is lost (a real overrun).
                        head_ = (head_ + 1) % slots;
                        --waiting_;
                        ++overruns_;
                    }
                    const std::size_t slot = (head_ + waiting_) % slots;
                    std::memcpy(&stored_[slot * blockWords_], scratch_.data(),
                                blockWords_ * sizeof(uint16_t));
                    ++waiting_;
                }
                if (signal_.silentAfter < 0 || k < static_cast<uint64_t>(signal_.silentAfter))
                    announceBlock();
            } else {
                // Snapshot acquisition is polled by the program; nothing is announced.
                generateFrames(k, &scratch_[1]);
                std::lock_guard guard(mutex_);
                const auto capacity = static_cast<std::size_t>(frames_);
                std::size_t at = static_cast<std::size_t>(snapshotFrames_ % capacity);
                const uint16_t* from = &scratch_[1];
                for (std::size_t left = static_cast<std::size_t>(chunkFrames_); left > 0;) {
                    const std::size_t run = std::min(left, capacity - at);
                    std::memcpy(&stored_[at * frameWords], from,
                                run * frameWords * sizeof(uint16_t));
                    from += run * frameWords;
                    left -= run;
                    at = 0;
                }
                snapshotFrames_ += static_cast<uint64_t>(chunkFrames_);
                snapshotSeq_ = seq;
                snapshotTaken_ = false;
            }
        }
    }

    // Fills the frames of block k (chunkFrames_ frames of numChn_ words). The
    // sample index runs on across blocks, lost ones included, so the sine is
    // continuous in time and a lost block leaves a gap of exactly its length.
    // Channel c lags channel 0 by c × 120°, so only three distinct analog
    // values exist per frame, like the phases of a three-phase supply.
    void generateFrames(uint64_t k, uint16_t* out) const {
        const double amplitude = signal_.amplitudeOf(k);
        const uint16_t switchWord = signal_.switchWordOf(k);
        const uint64_t first = k * static_cast<uint64_t>(chunkFrames_);
        const double zero = signal_.zeroCode;
        for (int32_t s = 0; s < chunkFrames_; ++s) {
            const double cycles =
                std::fmod(signal_.frequency * static_cast<double>(first + s) / frqSamp_, 1.0);
            const double theta = kTwoPi * cycles;
            const double level = zero + signal_.offsetAt(first + s);
            const uint16_t phase[3] = {
                signal_.code(level + amplitude * std::sin(theta)),
                signal_.code(level + amplitude * std::sin(theta - kTwoPi / 3.0)),
                signal_.code(level + amplitude * std::sin(theta - 2.0 * kTwoPi / 3.0)),
            };
            for (int32_t c = 0; c < analogWords_; ++c) *out++ = phase[c % 3];
            for (int32_t c = analogWords_; c < numChn_; ++c) *out++ = switchWord;
        }
    }

    // Writes one 8-byte little-endian 1 to the notification descriptor. Only
    // when that cannot block: a full pipe (a program that stopped reading)
    // loses the notification instead of hanging the producer, and with it
    // StopIntr. The program's watchdog polls QueryBuf/ADResult anyway.
    void announceBlock() {
        static constexpr unsigned char kOne[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        std::lock_guard guard(notifyMutex_);
        if (notifyFd_ < 0) return;
        pollfd ready{notifyFd_, POLLOUT, 0};
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0 ||
            (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        ssize_t written;
        do {
            written = ::write(notifyFd_, kOne, sizeof kOne);
        } while (written < 0 && errno == EINTR);
        // EAGAIN/EPIPE: the notification is lost, the block is not.
    }

    // Builds the property text (under mutex_). It changes only at Initial and
    // at a start, so its size stays what GetADPropStrSize said until the
    // program fetches it.
    void describe() {
        char text[768];
        const Signal& s = signal_;
        int n = std::snprintf(
            text, sizeof text,
            "Loopback card: no hardware, computed inputs. %d-bit A/D, zero code %u, "
            "full scale %u. Analog words: %.6g Hz sine of %.6g codes, each channel "
            "120 deg behind the one before",
            static_cast<int>(s.bits), static_cast<unsigned>(s.zeroCode),
            static_cast<unsigned>(s.maxCode), s.frequency, s.amplitude);
        auto append = [&](const char* format, auto... args) {
            if (n >= 0 && static_cast<std::size_t>(n) < sizeof text)
                n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format,
                                   args...);
        };
        if (s.stepBlock >= 0)
            append(", %.6g codes from block %lld", s.stepAmplitude, s.stepBlock);
        append(". Switch words: 0x%04X", static_cast<unsigned>(s.switchPattern));
        if (s.switchToggleBlocks > 0)
            append(", inverted every %lld blocks", s.switchToggleBlocks);
        append(". Initialised with IOBase 0x%X, IRQ %d, PhysAddr 0x%X", static_cast<unsigned>(ioBase_),
               static_cast<int>(irq_), static_cast<unsigned>(physAddr_));
        if (mode_ == Mode::Idle) {
            append("%s", ". Not acquiring.");
        } else {
            append(". %s acquisition at %d Hz per channel, %d words per frame (%d analog), "
                   "%d frames per block",
                   mode_ == Mode::Ring ? "Ring" : "Snapshot", frqSamp_, numChn_, analogWords_,
                   chunkFrames_);
            if (mode_ == Mode::Ring) append(", %d buffers", numBuf_);
            append(", BegChn %d, start parameter %d, AmpGain %d", begChn_, param_, ampGain_);
            if (s.speed > 0.0)
                append(", %.6gx real time.", s.speed);
            else
                append("%s", ", as fast as the program takes blocks.");
        }
        propertyText_ = text;
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // stop requested, room in the ring, snapshot taken
    std::thread producer_;
    bool stopRequested_ = false;
    Mode mode_ = Mode::Idle;
    bool initialised_ = false;
    Signal signal_;

    // Start parameters.
    int32_t numBuf_ = 0;
    int32_t frames_ = 0;  // frames per block (ring) or in the circular buffer (snapshot)
    int32_t chunkFrames_ = 0;
    int32_t begChn_ = 0;
    int32_t numChn_ = 0;
    int32_t analogWords_ = 0;
    int32_t frqSamp_ = 1;
    int32_t param_ = 0;
    int32_t ampGain_ = 0;
    int32_t ioBase_ = 0;
    int32_t irq_ = 0;
    int32_t physAddr_ = 0;

    // Ring acquisition: numBuf_ slots of blockWords_ words; waiting_ blocks
    // from slot head_ on. Snapshot acquisition: frames_ frames, the next one
    // written at snapshotFrames_ mod frames_.
    std::vector<uint16_t> stored_;
    std::vector<uint16_t> scratch_;  // the block being generated (producer only)
    std::size_t blockWords_ = 0;
    std::size_t head_ = 0;
    std::size_t waiting_ = 0;
    uint64_t overruns_ = 0;
    uint64_t snapshotFrames_ = 0;
    uint16_t snapshotSeq_ = 0;
    bool snapshotTaken_ = false;

    std::mutex notifyMutex_;
    int notifyFd_ = -1;

    std::atomic<int32_t> lastError_{MOVANTA_ERR_NONE};
    std::string propertyText_;

    // Remembered for a PID-capable "card"; the loopback card has no D/A.
    struct {
        int32_t ioBaseDA, daChannels, daBits, ioBaseIO;
    } da_{};
    struct {
        bool enabled;
        int32_t mode, daEnable, adChannel, daChannel;
        std::array<float, 6> values;  // SV, M, Kp, T, Ti, Td
    } pid_{};

    std::array<uint8_t, 65536> ports_{};
};

LoopbackCard card;

// One line per service call, appended to $MOVANTA_LOOPBACK_TRACE when it
// names a file, so that a test can see what the program asked of the card.
// Service calls are rare (start, stop, a dialog), never per block.
void trace(const std::string& line) {
    const char* path = std::getenv("MOVANTA_LOOPBACK_TRACE");
    if (path == nullptr || *path == '\0') return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string bytesText(const uint8_t* bytes, int32_t n) {
    std::string out;
    char hex[4];
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += hex;
    }
    return out;
}

std::string realText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points, looked up by name by the program.

extern "C" {

LOOPBACK_EXPORT int32_t ConfigInfo(char* name16, int32_t* maxFrameWords, int32_t* unused1,
                                   int32_t* unused2, int32_t* minBlockWordsOut, float* zeroCode,
                                   float* fullScaleCode, int32_t* maxSwitch) {
    if (name16 != nullptr) {
        std::memset(name16, 0, 16);
        const std::string name = cardName();
        std::memcpy(name16, name.data(), std::min<std::size_t>(name.size(), 15));
    }
    const int32_t bits = adBits();
    if (maxFrameWords != nullptr) *maxFrameWords = kMaxFrameWords;
    if (unused1 != nullptr) *unused1 = 0;
    if (unused2 != nullptr) *unused2 = 0;
    if (minBlockWordsOut != nullptr) *minBlockWordsOut = minBlockWords();
    if (zeroCode != nullptr) *zeroCode = zeroCodeFor(bits);
    if (fullScaleCode != nullptr) *fullScaleCode = fullScaleCodeFor(bits);
    if (maxSwitch != nullptr) *maxSwitch = kMaxSwitchChannels;
    return 1;
}

LOOPBACK_EXPORT int32_t Initial(int32_t ioBase, int32_t irq, int32_t physAddr, int32_t) {
    return card.initial(ioBase, irq, physAddr);
}

// The loopback card samples every channel at FrqSamp: the rate is per channel,
// not shared out among them as on a multiplexed converter.
LOOPBACK_EXPORT float ChannelFrq(int32_t, int32_t frqSamp) {
    return static_cast<float>(frqSamp);
}

LOOPBACK_EXPORT int32_t RegisterNotify(int32_t, int32_t handle, int32_t, int32_t, int32_t) {
    return card.registerNotify(handle);
}

LOOPBACK_EXPORT int32_t StartIntr(int32_t numBuf, int32_t frames, int32_t begChn, int32_t numChn,
                                  int32_t frqSamp, int32_t param, int32_t ampGain) {
    return card.start(Mode::Ring, numBuf, frames, begChn, numChn, frqSamp, param, ampGain);
}

LOOPBACK_EXPORT int32_t StartSnapshot(int32_t numBuf, int32_t frames, int32_t begChn,
                                      int32_t numChn, int32_t frqSamp, int32_t param,
                                      int32_t ampGain, int32_t) {
    return card.start(Mode::Snapshot, numBuf, frames, begChn, numChn, frqSamp, param, ampGain);
}

LOOPBACK_EXPORT int32_t QueryBuf(void) { return card.queryBuf(); }

LOOPBACK_EXPORT int32_t ADResult(uint16_t* block) { return card.adResult(block); }

LOOPBACK_EXPORT int32_t GetSnapshot(uint16_t* block, int32_t frames, int32_t* count) {
    return card.getSnapshot(block, frames, count);
}

LOOPBACK_EXPORT int32_t StopIntr(void) { return card.stop(); }

LOOPBACK_EXPORT int32_t GetLastADError(void) { return card.lastError(); }

// Echo: the reply is the request, cut or zero-padded to the reply size.
LOOPBACK_EXPORT int32_t IOCtl(int32_t inSize, const uint8_t* in, int32_t outSize, uint8_t* out) {
    if (inSize < 0 || outSize < 0 || (inSize > 0 && in == nullptr) ||
        (outSize > 0 && out == nullptr))
        return card.fail(MOVANTA_ERR_IOCTL_UNSUPPORTED);
    trace("IOCtl " + std::to_string(inSize) + " [" + bytesText(in, std::min(inSize, 4096)) + "] " +
          std::to_string(outSize));
    const int32_t copied = std::min(inSize, outSize);
    if (copied > 0) std::memcpy(out, in, static_cast<std::size_t>(copied));
    if (outSize > copied) std::memset(out + copied, 0, static_cast<std::size_t>(outSize - copied));
    return card.succeed();
}

LOOPBACK_EXPORT int32_t GetADPropStrSize(void) {
    return static_cast<int32_t>(card.propertyText().size());
}

LOOPBACK_EXPORT int32_t GetADPropString(char* buffer) {
    if (buffer == nullptr) return 0;
    const std::string text = card.propertyText();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// The loopback card is configured through its environment variables; it has
// no panel of its own to show.
LOOPBACK_EXPORT int32_t CardSpecSetting(void) { return 1; }

LOOPBACK_EXPORT int32_t GetCardSpecSettingName(char* buffer) {
    if (buffer == nullptr) return 0;
    std::memcpy(buffer, kSettingPanelName, sizeof kSettingPanelName);
    return 1;
}

LOOPBACK_EXPORT int32_t InitialDA(int32_t ioBaseDA, int32_t daChannels, int32_t daBits,
                                  int32_t ioBaseIO) {
    trace("InitialDA " + std::to_string(ioBaseDA) + " " + std::to_string(daChannels) + " " +
          std::to_string(daBits) + " " + std::to_string(ioBaseIO));
    return card.initialDA(ioBaseDA, daChannels, daBits, ioBaseIO);
}

LOOPBACK_EXPORT int32_t SetupPID(int32_t mode, int32_t daEnable, int32_t adChannel,
                                 int32_t daChannel, float sv, float m, float kp, float t,
                                 float ti, float td) {
    std::string line = "SetupPID " + std::to_string(mode) + " " + std::to_string(daEnable) + " " +
                       std::to_string(adChannel) + " " + std::to_string(daChannel);
    for (float v : {sv, m, kp, t, ti, td}) line += " " + realText(v);
    trace(line);
    return card.setupPID(mode, daEnable, adChannel, daChannel, {sv, m, kp, t, ti, td});
}

LOOPBACK_EXPORT int32_t DisablePID(void) {
    trace("DisablePID");
    return card.disablePID();
}

LOOPBACK_EXPORT int32_t inportb(int32_t port) { return static_cast<int32_t>(card.inPort(port, 1)); }
LOOPBACK_EXPORT int32_t inport(int32_t port) { return static_cast<int32_t>(card.inPort(port, 2)); }
LOOPBACK_EXPORT int32_t inportdw(int32_t port) {
    return static_cast<int32_t>(card.inPort(port, 4));
}
LOOPBACK_EXPORT int32_t outportb(int32_t port, int32_t value) {
    card.outPort(port, static_cast<uint32_t>(value), 1);
    return 1;
}
LOOPBACK_EXPORT int32_t outport(int32_t port, int32_t value) {
    card.outPort(port, static_cast<uint32_t>(value), 2);
    return 1;
}
LOOPBACK_EXPORT int32_t outportdw(int32_t port, int32_t value) {
    card.outPort(port, static_cast<uint32_t>(value), 4);
    return 1;
}

}  // extern "C"

// Every entry has exactly the type the program casts its symbol to.
static_assert(std::is_same_v<decltype(&ConfigInfo), MovantaConfigInfoFn>);
static_assert(std::is_same_v<decltype(&Initial), MovantaInitialFn>);
static_assert(std::is_same_v<decltype(&ChannelFrq), MovantaChannelFrqFn>);
static_assert(std::is_same_v<decltype(&RegisterNotify), MovantaRegisterNotifyFn>);
static_assert(std::is_same_v<decltype(&StartIntr), MovantaStartIntrFn>);
static_assert(std::is_same_v<decltype(&StartSnapshot), MovantaStartSnapshotFn>);
static_assert(std::is_same_v<decltype(&QueryBuf), MovantaQueryBufFn>);
static_assert(std::is_same_v<decltype(&ADResult), MovantaADResultFn>);
static_assert(std::is_same_v<decltype(&GetSnapshot), MovantaGetSnapshotFn>);
static_assert(std::is_same_v<decltype(&StopIntr), MovantaStopIntrFn>);
static_assert(std::is_same_v<decltype(&GetLastADError), MovantaGetLastADErrorFn>);
static_assert(std::is_same_v<decltype(&IOCtl), MovantaIOCtlFn>);
static_assert(std::is_same_v<decltype(&GetADPropStrSize), MovantaGetADPropStrSizeFn>);
static_assert(std::is_same_v<decltype(&GetADPropString), MovantaGetADPropStringFn>);
static_assert(std::is_same_v<decltype(&CardSpecSetting), MovantaCardSpecSettingFn>);
static_assert(std::is_same_v<decltype(&GetCardSpecSettingName), MovantaGetCardSpecSettingNameFn>);
static_assert(std::is_same_v<decltype(&InitialDA), MovantaInitialDAFn>);
static_assert(std::is_same_v<decltype(&SetupPID), MovantaSetupPIDFn>);
static_assert(std::is_same_v<decltype(&DisablePID), MovantaDisablePIDFn>);
static_assert(std::is_same_v<decltype(&inportb), MovantaInPortFn>);
static_assert(std::is_same_v<decltype(&inport), MovantaInPortFn>);
static_assert(std::is_same_v<decltype(&inportdw), MovantaInPortFn>);
static_assert(std::is_same_v<decltype(&outportb), MovantaOutPortFn>);
static_assert(std::is_same_v<decltype(&outport), MovantaOutPortFn>);
static_assert(std::is_same_v<decltype(&outportdw), MovantaOutPortFn>);
