// The history tests' record and folder: a small consistent record file
// laid out in memory, which each test bends into the fault it needs, and a
// folder of its own for the tests that work on files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "record_fixture.h"
#include "recording/history.h"

namespace movanta::recording::historytest {

namespace fs = std::filesystem;
using fixture::assemble;
using fixture::Bytes;
using fixture::headerFor;
using fixture::makeConfig;
using fixture::patternData;
using fixture::readFile;
using fixture::writeFile;

// The record below: 4 frames of 3 words (2 analog channels, one word of 3
// switch channels) a block, 6 blocks.
inline constexpr std::size_t kBlock = 24;
inline constexpr std::size_t kData = 6 * kBlock;

// A consistent record: 6 blocks of 4 frames, 2 analog + 3 switch channels,
// trigger in block 1 at frame 2, text "ab".
struct Rec {
    config::Configuration cfg = makeConfig(2, 3, 4);
    config::ConfigRecord config = config::packConfigRecord(cfg, 1);
    RecordHeader h;
    Bytes data;
    std::optional<int32_t> length = 2;
    std::string text = "ab";

    Rec() {
        h = headerFor(cfg, 6);
        h.TriggerTime = base::toOleDate({2004, 7, 12, 23, 52, 22, 0});
        data = patternData(static_cast<std::size_t>(h.DataBytes));
    }
    Bytes bytes() const { return assemble(h, data, config, length, text); }
    // The sample words of blocks first … last.
    std::vector<uint16_t> words(int first, int last) const {
        const std::size_t bb = static_cast<std::size_t>(h.blockBytes());
        std::vector<uint16_t> w;
        for (std::size_t i = first * bb; i < (last + 1) * bb; i += 2)
            w.push_back(base::getU16le(&data[i]));
        return w;
    }
};

class HistoryDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("movanta_history_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

}  // namespace movanta::recording::historytest
