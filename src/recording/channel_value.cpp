#include "recording/channel_value.h"

#include "recording/temperature_tables.h"

namespace movanta::recording {

ConversionParams conversionParams(const config::CardSettings& card, double sampleRate) {
    ConversionParams p;
    p.zeroCode = card.VZero;
    p.fullScaleCode = card.VMax;
    p.sampleRate = sampleRate;
    p.ampGain = card.AmpGain;
    return p;
}

double ChannelValue(const config::AnalogChannel& ch, double code, const ConversionParams& p,
                    double ambient) {
    double span = p.fullScaleCode - p.zeroCode;
    if (span == 0.0) span = 1.0;
    const double a = ch.ChnCoeA, b = ch.ChnCoeB;
    const double e = a + b * (code - p.zeroCode) / span * 5.0;
    switch (static_cast<config::ChannelKind>(ch.ChnIDDC)) {
        case config::ChannelKind::AC:
        case config::ChannelKind::DC:
            return e;
        case config::ChannelKind::Count:
            if (p.ampGain == 0) return a + code * b;
            return code * p.sampleRate / p.ampGain * b + a;
        case config::ChannelKind::Raw:
            return a + code * b;
        case config::ChannelKind::ThermoK:
            return KToTemp(TempToK(ambient) + e);
        case config::ChannelKind::ThermoKComp:
            return KToTemp(e);
        case config::ChannelKind::ThermoJ:
            return kJDegreesPerVolt * (e + ambient / kJDegreesPerVolt);
        case config::ChannelKind::ThermoJComp:
            return kJDegreesPerVolt * e;
        case config::ChannelKind::PtResistance:
            return PtToTemp(e);
        case config::ChannelKind::Period:
            return p.sampleRate > 0.0 ? a + b * code / p.sampleRate : a;
    }
    return 0.0;
}

double ambientTemperature(const config::ChannelModel& m, const ConversionParams& p,
                          std::span<const uint16_t> frame) {
    const int probe = m.ambientProbeChannel();
    if (probe < 0 || static_cast<std::size_t>(probe) >= frame.size()) return m.EnvTemp;
    // The probe's own ambient temperature is the stored value, so that a
    // thermocouple probe never asks for itself.
    return ChannelValue(m.analog[probe], frame[probe], p, m.EnvTemp);
}

}  // namespace movanta::recording
