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

// The oscilloscope reads trace channel n at word n and describes it by the
// channel the channel order lists at n: its spectrum takes the same scale.
TEST(ViewSpectrumSource, OscilloscopeChannelTakesTheOrderedChannelsScale) {
    config::Configuration cfg;
    cfg.card.VZero = 2048.0f;
    cfg.card.VMax = 4095.0f;
    cfg.channels.setDefaults(2048.0f);
    cfg.channels.Analog_Num = 3;
    cfg.channels.SW_Num = 0;
    cfg.channels.applyOneChannelPerLine();
    for (int c = 0; c < 3; ++c) {
        cfg.channels.analog[static_cast<std::size_t>(c)].ChnCoeA = 10.0f * c;
        cfg.channels.analog[static_cast<std::size_t>(c)].ChnCoeB = 1.0f + c;
    }
    std::swap(cfg.channels.channelOrder[0], cfg.channels.channelOrder[2]);
    const std::vector<uint16_t> words{2048, 3000, 4095, 100, 2500, 1000};  // 2 frames × 3 words
    display::ViewModel vm;
    vm.setChannelModel(&cfg.channels);
    display::ViewBuffer b;
    b.words = words;
    b.stride = 3;
    b.frames = 2;
    b.samplesPerBlock = 2;
    b.blocks = 1;
    vm.setBuffer(b);
    vm.setXZoom(1);
    const display::ViewSpectrumSource plain(vm, cfg), oscil(vm, cfg, true);
    const double volt = 5.0 / (4095.0 - 2048.0);
    struct Case {
        int channel, describedBy;
    };
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}}) {
        double v[2], alone[2];
        oscil.values(c.channel, 0, 2, v);
        plain.values(c.channel, 0, 2, alone);
        for (int i = 0; i < 2; ++i) {
            const double code = words[static_cast<std::size_t>(3 * i + c.channel)];
            EXPECT_DOUBLE_EQ(v[i], 10.0 * c.describedBy + (1.0 + c.describedBy) * volt * (code - 2048.0))
                << "channel " << c.channel << " frame " << i;
            EXPECT_DOUBLE_EQ(alone[i], 10.0 * c.channel + (1.0 + c.channel) * volt * (code - 2048.0));
        }
        // A copy of it reads the same.
        const int ch[] = {c.channel};
        analysis::SpectrumSnapshot snap;
        snap.take(oscil, ch, false);
        double copied[2];
        snap.values(c.channel, 0, 2, copied);
        EXPECT_EQ(copied[0], v[0]);
        EXPECT_EQ(copied[1], v[1]);
    }
}
