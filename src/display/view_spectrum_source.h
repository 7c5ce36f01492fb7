// The samples the main view shows, as the spectrum window reads them: from
// the view's X start, its display width, channel by channel, in engineering
// values (A + B·volts) or raw codes, across the live ring's wrap. Plain C++.
#pragma once

#include "analysis/spectrum.h"
#include "config/settings.h"
#include "display/view_model.h"

namespace movanta::display {

class ViewSpectrumSource : public analysis::SpectrumSource {
public:
    /// Both stay owned by the caller and must outlive the source. With
    /// `oscilloscope` channel n is described (coefficients) as the
    /// oscilloscope describes its trace channel n: by the channel the channel
    /// order lists at n.
    ViewSpectrumSource(const ViewModel& vm, const config::Configuration& cfg, bool oscilloscope = false);
    int64_t count() const override { return m_count; }
    void values(int channel, int64_t first, int n, double* out) const override;
    void codes(int channel, int64_t first, int n, uint16_t* out) const override;
    /// One pass over the frames for all the channels.
    void valuesOf(std::span<const int> channels, int64_t first, int n,
                  double* const* out) const override;
    void codesOf(std::span<const int> channels, int64_t first, int n,
                 uint16_t* const* out) const override;
    bool linear(int channel, double& offset, double& scale, double& zero) const override;

private:
    const config::AnalogChannel& described(int channel) const;

    const ViewModel& m_vm;
    const config::Configuration& m_cfg;
    int64_t m_first = 0, m_count = 0;
    double m_span = 1.0;
    bool m_oscil = false;
};

}  // namespace movanta::display
