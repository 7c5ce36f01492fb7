// The copy of the section on screen that an analysis works on, and the
// channels that follow the oscilloscope's traces.
#include "extproc/shown_section.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace movanta::extproc;

TEST(ShownSection, CopiesTheSectionInOrderAcrossTheRingsEnd) {
    // Eight frames of two words; word 0 of frame s is 10·s, word 1 is 10·s + 1.
    std::vector<uint16_t> ring(16);
    for (uint16_t s = 0; s < 8; ++s) ring[2 * s] = 10 * s, ring[2 * s + 1] = 10 * s + 1;
    struct Case {
        RingSection section;
        std::vector<uint16_t> firstWords;  // word 0 of each copied frame
    } cases[] = {
        {{2, 8, 3, 2, 1, 4}, {70, 0, 10, 20}},  // 1 + 2·3 = frame 7, then the ring's start
        {{2, 8, 0, 2, 0, 8}, {0, 10, 20, 30, 40, 50, 60, 70}},
        {{4, 8, 1, 2, 3, 1}, {70}},
        {{2, 8, 3, 2, 1, 9}, {70, 0, 10, 20, 30, 40, 50, 60, 70}},  // a whole turn from frame 7
    };
    for (const auto& c : cases) {
        const std::vector<uint16_t> copy = copySection(ring, c.section);
        ASSERT_EQ(copy.size(), c.firstWords.size() * 2);
        for (size_t i = 0; i < c.firstWords.size(); ++i) {
            EXPECT_EQ(copy[2 * i], c.firstWords[i]) << i;
            EXPECT_EQ(copy[2 * i + 1], c.firstWords[i] + 1) << i;
        }
    }
}

TEST(ShownSection, RefusesWhatLiesOutsideTheRing) {
    std::vector<uint16_t> ring(16);
    const RingSection refused[] = {
        {2, 8, 3, 2, 1, 10},  // frame 16 would need a second wrap
        {2, 8, 0, 2, -1, 4},  // negative start
        {2, 8, 0, 2, 0, 0},   // nothing to copy
        {2, 8, 0, 0, 0, 4},   // no words per frame
        {2, 9, 0, 2, 0, 4},   // a ring longer than its words
        {-2, 8, 1, 2, 0, 4},
    };
    for (const auto& s : refused)
        EXPECT_TRUE(copySection(ring, s).empty()) << s.start << " " << s.points;
}

TEST(ShownSection, ChannelsFollowTheTraces) {
    struct Case {
        Trace t1, t2;
        ChannelPair want;
    } cases[] = {
        {{true, 2}, {true, 5}, {2, 5}},    // both on: trace 1, trace 2
        {{true, 2}, {false, 5}, {2, 9}},   // second channel stays
        {{false, 2}, {true, 5}, {5, 9}},   // only trace 2: it is the processing channel
        {{false, 2}, {false, 5}, {8, 9}},  // no trace on: nothing changes
    };
    for (const auto& c : cases) {
        const ChannelPair p = followTraces(c.t1, c.t2, {8, 9});
        EXPECT_EQ(p.first, c.want.first);
        EXPECT_EQ(p.second, c.want.second);
    }
}
