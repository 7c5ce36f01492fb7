// Reading several channels in one pass gives exactly what reading them one
// by one gives, across the live ring's wrap and for more channels than one
// group of eight; a copy of them reads the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "config/settings.h"
#include "display/view_model.h"
#include "display/view_spectrum_source.h"

using namespace movanta;

TEST(ViewSpectrumSource, ChannelsReadTogetherMatchChannelByChannel) {
    constexpr int kChannels = 12, kFrames = 400, kBlock = 40;
    config::Configuration cfg;
    cfg.card.VZero = 2048.0f;
    cfg.card.VMax = 4095.0f;
    cfg.channels.setDefaults(2048.0f);
    cfg.channels.Analog_Num = kChannels;
    cfg.channels.SW_Num = 0;
    cfg.channels.applyOneChannelPerLine();
    for (int c = 0; c < kChannels; ++c) {  // a scale and an offset of its own per channel
        cfg.channels.analog[static_cast<std::size_t>(c)].ChnCoeA = 0.5f * c - 2.0f;
        cfg.channels.analog[static_cast<std::size_t>(c)].ChnCoeB = 1.0f + 0.25f * c;
    }
    std::vector<uint16_t> words(static_cast<std::size_t>(kChannels) * kFrames);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>((i * 2654435761u) % 4096);
    display::ViewModel vm;
    vm.setChannelModel(&cfg.channels);
    display::ViewBuffer b;
    b.words = words;
    b.stride = kChannels;
    b.frames = kFrames;
    b.samplesPerBlock = kBlock;
    b.blocks = kFrames / kBlock;
    b.firstBlock = 7;  // view frame 0 is buffer frame 280: the view wraps round the ring
    vm.setBuffer(b);
    vm.setXZoom(1);
    vm.state().xStart = 0;
    vm.state().displayWidth = kFrames;
    const display::ViewSpectrumSource src(vm, cfg);
    ASSERT_EQ(src.count(), kFrames);

    struct Case {
        std::vector<int> channels;
        int64_t first;
        int n;
    };
    const Case cases[] = {
        {{3}, 0, kFrames},                               // one channel, the whole view
        {{5, 0, 11, 2}, 100, 200},                       // any order, across the wrap
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 110, 10},  // two groups, a run ending at the wrap
        {{11, 10, 9, 8, 7, 6, 5, 4, 3}, 120, 1},         // a single frame, the first after the wrap
    };
    for (const Case& c : cases) {
        std::vector<std::vector<double>> together(c.channels.size(), std::vector<double>(c.n, -1.0));
        std::vector<double*> rows;
        for (auto& t : together) rows.push_back(t.data());
        src.valuesOf(c.channels, c.first, c.n, rows.data());
        std::vector<std::vector<uint16_t>> codesTogether(c.channels.size(), std::vector<uint16_t>(c.n, 1));
        std::vector<uint16_t*> codeRows;
        for (auto& t : codesTogether) codeRows.push_back(t.data());
        src.codesOf(c.channels, c.first, c.n, codeRows.data());
        // A copy keeps the codes alone and gives the same values.
        analysis::SpectrumSnapshot snap;
        snap.take(src, c.channels, false);
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            std::vector<double> alone(c.n, -2.0), copied(c.n, -3.0);
            src.values(c.channels[i], c.first, c.n, alone.data());
            EXPECT_EQ(together[i], alone) << "channel " << c.channels[i] << " from " << c.first;
            snap.values(c.channels[i], c.first, c.n, copied.data());
            // It takes the first eight; the others read as zeros.
            if (i >= 8) std::ranges::fill(alone, 0.0);
            EXPECT_EQ(copied, alone) << "copy of channel " << c.channels[i] << " from " << c.first;
            std::vector<uint16_t> codes(c.n, 2);
            src.codes(c.channels[i], c.first, c.n, codes.data());
            EXPECT_EQ(codesTogether[i], codes) << "codes of channel " << c.channels[i];
        }
    }
}
