// The simulated source: stands in for the card with synthetic test signals or
// by replaying a record file block by block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/settings.h"

namespace movanta::acquisition {

/// What the source needs to know about the run.
struct SimulationParams {
    int numSamp = 0;       // F
    int numChn = 0;        // W
    int analog = 0;        // A
    int switches = 0;      // SW_Num
    int totalLine = 0;
    int adBit = 12;
    double zeroCode = 2048.0;       // Z
    double fullScaleCode = 4095.0;  // S
    int pointsPerCycle = 1;         // P
    bool random = false;
    /// Channel kinds and magnifications, for the count and raw channels.
    const config::ChannelModel* channels = nullptr;

    static SimulationParams from(const config::Configuration& cfg);
};

class SimulatedSource {
public:
    SimulatedSource() = default;
    ~SimulatedSource();
    SimulatedSource(const SimulatedSource&) = delete;
    SimulatedSource& operator=(const SimulatedSource&) = delete;

    /// Prepares a run. With a replay file (`simulateType` ≠ 0) opens and
    /// checks it; on failure `error()` holds the notice to post and the
    /// result is false.
    bool prepare(int simulateType, const std::string& file, const SimulationParams& p);
    const std::string& error() const { return m_error; }

    /// The saw-tooth written once at a start, frames 0 … F − 1 of `frames`.
    static void testFill(uint16_t* frames, const SimulationParams& p);

    /// Fills frames 0 … F − 1 (the header word is the caller's).
    void nextBlock(uint16_t* frames, const SimulationParams& p);

    bool replaying() const { return m_file != nullptr; }
    /// True once every block of the replay file has been delivered.
    bool replayFinished() const { return m_file && m_blocksReplayed >= m_fileBlocks; }
    void closeReplay();

    int64_t frameCounter() const { return m_t; }
    int64_t spikePosition() const { return m_spike; }

private:
    void synthesise(uint16_t* frames, const SimulationParams& p);

    int64_t m_t = 0;      // frames synthesised since the program started
    int64_t m_spike = 0;  // channel × F + frame of the next random spike
    uint32_t m_random = 12345;
    std::FILE* m_file = nullptr;
    int32_t m_blocksReplayed = 0;
    int32_t m_fileBlocks = 0;
    std::string m_error;
};

}  // namespace movanta::acquisition
