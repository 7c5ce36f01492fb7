// The value a channel shows for a raw A/D code, by the channel's kind
// (`ChnIDDC`): engineering value, count or rate, raw count, period, or the
// temperature of a thermocouple or a Pt100 resistance thermometer. Every
// readout of a channel goes through `ChannelValue`. Plain C++.
#pragma once

#include <cstdint>
#include <span>

#include "config/channel_model.h"
#include "config/settings.h"

namespace movanta::recording {

/// What a conversion needs besides the channel: the card's zero and
/// full-scale codes, the per-channel sample rate of the data (frames per
/// second) and the card's gain setting `AmpGain`.
struct ConversionParams {
    double zeroCode = 2048.0;
    double fullScaleCode = 4095.0;
    double sampleRate = 1000.0;
    int32_t ampGain = 1;
};

/// The card's codes and gain with the data's sample rate.
ConversionParams conversionParams(const config::CardSettings& card, double sampleRate);

/// The value channel `ch` shows for code `code` (a word, or a mean of words)
/// with the ambient temperature `ambient` (°C) for cold-junction
/// compensation. Kinds 0/1 engineering value, 2 count or rate, 3 raw count,
/// 4/5 K-type and 6/7 J-type temperature (°C; the compensated kinds ignore
/// `ambient`), 8 Pt100 temperature (°C), 9 period; any other kind gives 0.
/// A full-scale code equal to the zero code counts as a span of one code.
double ChannelValue(const config::AnalogChannel& ch, double code, const ConversionParams& p,
                    double ambient);

/// The ambient temperature (°C) at one frame: `EnvTemp`, or, when it names
/// the ambient probe channel, that channel's value in `frame` (a whole frame
/// of words) converted with `EnvTemp` as its own ambient temperature. A frame
/// too short to hold the probe's word gives `EnvTemp`.
double ambientTemperature(const config::ChannelModel& m, const ConversionParams& p,
                          std::span<const uint16_t> frame);

}  // namespace movanta::recording
