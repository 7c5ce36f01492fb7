// The largest screen the recorder shows, shared by the benchmarks of what
// is drawn or measured on it: 100 analog channels of three-phase 50 Hz
// sines with noise, 120 000 frames at 12 kHz, all of them on screen in the
// all-channels mode.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "config/settings.h"
#include "display/view_model.h"

namespace movanta::bench {

inline constexpr int kLargestChannels = 100;
inline constexpr int kLargestFrames = 120000;
inline constexpr double kLargestRate = 12000.0;

struct LargestScreen {
    config::Configuration cfg;
    std::vector<uint16_t> words;
    display::ViewModel vm;

    LargestScreen() {
        constexpr int kChannels = kLargestChannels;
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.channels.setDefaults(2048.0f);
        cfg.channels.Analog_Num = kChannels;
        cfg.channels.SW_Num = 0;
        cfg.channels.applyOneChannelPerLine();
        words.resize(static_cast<std::size_t>(kChannels) * kLargestFrames);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 4.0);
        const double pi = std::acos(-1.0);
        for (int f = 0; f < kLargestFrames; ++f) {
            const double ph = 2 * pi * 50.0 * f / kLargestRate;
            for (int c = 0; c < kChannels; ++c) {
                const double v = 2048.0 + 900.0 * std::sin(ph - 2 * pi / 3 * (c % 3)) + noise(rng);
                words[static_cast<std::size_t>(f) * kChannels + c] =
                    static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
            }
        }
        vm.setChannelModel(&cfg.channels);
        display::ViewBuffer b;
        b.words = words;
        b.stride = kChannels;
        b.frames = kLargestFrames;
        b.samplesPerBlock = 600;
        b.blocks = kLargestFrames / 600;
        b.sampleRate = kLargestRate;
        vm.setBuffer(b);
        vm.setXZoom(1);
        vm.setScopeMode(display::ScopeMode::All);
    }
};

}  // namespace movanta::bench
