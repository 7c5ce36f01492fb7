/*
 * Builds the oscilloscope's mark labels and the overlay that draws its marks. oscilMarkOverlay
 * places the lines through placeMarkLines, then calls oscilMarkText once for each of the two
 * marks. oscilMarkText turns a screen position into a frame of the view buffer and a time in ms.
 * It then adds either the algorithm readout or one line per trace from traceLine, and traceLine
 * picks the value reader from the mark type and the trace's coupling. The status notice comes from
 * oscilNotice, fed with the clamped mark positions and the rows that placeMarkLines set.
 */
#include "display/oscil_marks.h"

#include <algorithm>

#include "base/numbers.h"
#include "display/oscilloscope.h"

namespace movanta::display {

namespace {

// True for the two mark types whose label is the algorithm readout instead of per-trace values.
bool readsAlgorithms(int32_t type) {
    return type == static_cast<int32_t>(MarkType::AlgorithmList) ||
           type == static_cast<int32_t>(MarkType::AlgorithmValue);
}

/// The line of trace t (0, 1) on channel n at view frame q.
std::string traceLine(const MarkInputs& in, const config::OscilSettings& s, int mark, int t,
                      int64_t q) {
    const config::Configuration& cfg = *in.config;
    const config::OscilTrace& tr = s.trace[t];
    const std::string tag = t == 0 ? "(踪1): " : "(踪2): ";
    // Channel numbers at or above the analog count are switch channels, so the switch index is the
    // channel number minus that count.
    const OscilSource src = oscilSource(cfg.channels, tr.chn);
    if (src.binary) {
        const int32_t b = tr.chn - std::clamp(cfg.channels.Analog_Num, 0, config::kMaxAnalog);
        const std::string name =
            cfg.channels.sw[std::clamp(b, 0, config::kMaxSwitch - 1)].SWName;
        return kLineBreak + name + tag + markBinaryValue(in, mark, q, b);
    }
    // The trace reads word n; its name, coefficients and the measurements
    // are those of the channel the channel order lists at n.
    const int32_t c = oscilDescribedIndex(cfg.channels, tr.chn);
    const config::AnalogChannel& described = cfg.channels.analog[c];
    // Coupling 2 is the grounded trace, the one oscilCouplingCaption captions as ground.
    const bool ground = tr.acdc == 2;
    const int32_t type = in.marks->type(mark);
    std::string value;
    // Instant marks read a grounded trace at the card's zero code and other traces from the source
    // word. HexAD marks read the word whether or not the trace is grounded. Any other type prints
    // GND for a grounded trace and otherwise passes the described index c as the word.
    if (type == static_cast<int32_t>(MarkType::Instant))
        value = ground ? markCodeValue(in, mark, q, c, cfg.card.VZero)
                       : markAnalogValue(in, mark, q, c, src.word);
    else if (type == static_cast<int32_t>(MarkType::HexAD))
        value = markAnalogValue(in, mark, q, c, src.word);
    else if (ground)
        value = t == 0 ? "GND" : " GND";
    else
        value = markAnalogValue(in, mark, q, c, c);
    return kLineBreak + (" " + described.ChnName) + tag + value;
}

}  // namespace

std::string oscilMarkText(const MarkInputs& in, const config::OscilSettings& s, int mark,
                          int32_t p) {
    if (!s.MeasTime || !in.view || !in.view->valid() || !in.marks || !in.config) return {};
    // Any mark number other than 2 is treated as mark 1.
    mark = mark == 2 ? 2 : 1;
    const ViewBuffer& buf = in.view->buffer();
    const ViewState& vs = in.view->state();
    // Position 1 is the left edge, so p = 1 with xStart 100 gives frame 100; the result is clamped
    // into the buffer.
    const int64_t q = std::clamp<int64_t>(static_cast<int64_t>(vs.xStart) + p - 1, 0, buf.frames - 1);
    const double rate = buf.sampleRate > 0 ? buf.sampleRate : 1.0;
    // Absolute time counts from view frame 0, otherwise from the screen's left edge. At 1000 Hz,
    // frame 250 reads 250 ms; a rate of 0 or less is taken as 1 Hz.
    const double ms = (vs.absoluteTime ? static_cast<double>(q) : p - 1.0) * 1000.0 / rate;
    const int32_t type = in.marks->type(mark);
    std::string text = markHeader(type, *in.marks, mark) + base::formatGeneral(ms, 7) + "ms";
    if (readsAlgorithms(type)) return text + markAlgorithmText(in, mark, q);
    const int32_t analog = in.config->channels.Analog_Num;
    // With at most one analog channel, trace 1 is listed even when it is not in use, and trace 2
    // never is; oscilTableTraces applies the same rule.
    if (s.trace[0].use || analog <= 1) text += traceLine(in, s, mark, 0, q);
    if (s.trace[1].use && analog > 1) text += traceLine(in, s, mark, 1, q);
    return text;
}

MarkOverlay oscilMarkOverlay(const MarkInputs& in, const config::OscilSettings& s,
                             const OverlayGeometry& g, bool runUnpaused) {
    MarkOverlay o;
    // Unlike oscilMarkText, the overlay does not need a configuration; the analog count then falls
    // back to 0.
    if (!in.view || !in.view->valid() || !in.marks || !(s.MeasTime || s.MeasVolt)) return o;
    const ViewState& vs = in.view->state();
    const int32_t width = std::max(1, vs.displayWidth);
    placeMarkLines(o, in, g);
    o.vertical = s.MeasTime != 0;
    o.horizontal = s.MeasVolt != 0;
    o.segment = false;
    for (int k = 0; k < 2; ++k)
        o.texts[k] = oscilMarkText(in, s, k + 1, std::clamp(markPosition(vs, k + 1), 1, width));
    // Only one of the two places shows the texts: beside the lines while paused or stopped, on the
    // picture while the run goes on.
    o.labelsVisible = s.MeasTime && !runUnpaused;
    o.textsOnPicture = s.MeasTime && runUnpaused;

    OscilNoticeInput n;
    n.mark1 = std::clamp(vs.mark1, 1, width);
    n.mark2 = std::clamp(vs.mark2, 1, width);
    // The voltage-mark rows come from placeMarkLines, so it must run before this.
    n.mark1V = o.rows[0];
    n.mark2V = o.rows[1];
    n.paintHeight = g.imageHeight;
    n.U = g.U;
    n.sampleRate = in.view->buffer().sampleRate;
    n.analog = in.config ? in.config->channels.Analog_Num : 0;
    o.notice = oscilNotice(s, n);
    return o;
}

}  // namespace movanta::display
