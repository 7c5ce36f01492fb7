// Which display bands the scope mode shows, what each band draws, and where
// the bands lie in the plot. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/view_model.h"

namespace movanta::display {

enum class BandKind { Analog, Binary, Line };

struct BandTrace {
    int32_t channel = 0;     // analog channel, or binary channel b for binary bands
    int32_t colorIndex = 0;  // trace index for the colour scheme
};

struct Band {
    BandKind kind = BandKind::Analog;
    std::vector<BandTrace> traces;
    int32_t weight = 1;
    int32_t line = -1;       // the line of a Line band
    int32_t pageEntry = -1;  // index into the page's entries in page mode
    std::string name;
    double yc = 0.0;  // centre, pixels from the plot top
    int32_t height = 0;
};

/// The bands of the current scope mode, begin trace and phase mode (the
/// begin trace is moved back when the bands would pass the scroll maximum,
/// as the drawing does). Empty without a channel model or channels.
std::vector<Band> selectBands(const ViewModel& vm);

/// Band centres and heights for a plot `plotHeight` pixels high.
/// Non-positive weights count as 0; when every weight is 0 all count as 1.
void layoutBands(std::vector<Band>& bands, int32_t plotHeight, bool allOnOneAxis,
                 const Page* page = nullptr);

/// Dragging a band in page mode. `H` is the image height − top − 1, `n` the
/// entries on the page, `a` its analog entries, `e` the entry from the page
/// start. Nominal centre of the entry's band, and the band shift while the
/// mouse is at `mouseFromTop` pixels below the top margin.
int32_t nominalCentre(int32_t e, int32_t n, int32_t a, int32_t H);
double dragShift(int32_t e, int32_t n, int32_t a, int32_t H, int32_t mouseFromTop);
/// The page entry whose band name lies under the mouse: the entry whose
/// centre is within half a text height of `mouseFromTop`, or −1. Pages of
/// fewer than 2 entries cannot be dragged (−1).
int32_t entryUnderMouse(const std::vector<Band>& bands, int32_t mouseFromTop, int32_t textHeight);

/// Channel numbers of the drawn traces (binary b as Analog_Num + b) and the
/// numbers of analog and binary entries, in drawing order, with the trace
/// index each was coloured by.
struct DisplayedChannels {
    std::vector<int32_t> channels;
    std::vector<int32_t> colours;  // parallel to `channels`; may be empty
    int32_t analog = 0;
    int32_t binary = 0;
};
DisplayedChannels displayedChannels(const std::vector<Band>& bands, int32_t analogCount);

}  // namespace movanta::display
