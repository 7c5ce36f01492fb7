#include "display/mark_overlay.h"

#include <algorithm>

namespace movanta::display {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;

uint32_t schemeColour(const config::Configuration* cfg, int row, int entry) {
    return cfg ? cfg->channels.colors.rows[row][entry] : config::defaultColor(row, entry);
}

}  // namespace

bool markTypeSpansBothMarks(int32_t type) {
    return type == 20 || type == 21;  // the sum and the mean between the marks
}

void placeMarkLines(MarkOverlay& o, const MarkInputs& in, const OverlayGeometry& g) {
    const ViewState& s = in.view->state();
    const MarkState& m = *in.marks;
    const int32_t width = std::max(1, s.displayWidth);
    const int32_t lowest = std::max(g.U, g.imageHeight - g.U - 1);
    const bool white = s.whiteBackground;
    const int row = white ? 1 : 0;
    o.drawn = true;
    for (int k = 0; k < 2; ++k) {
        const int mark = k + 1;
        // Scheme entry 3 is the yellow mark, entry 2 the red one.
        const uint32_t colour = schemeColour(in.config, row, mark == 1 ? 3 : 2);
        MarkLine& line = o.lines[k];
        line.x = markLineX(std::clamp(markPosition(s, mark), 1, width), g, width);
        line.top = g.U;
        line.bottom = g.imageHeight - 1;
        line.colour = colour;
        o.rows[k] = std::clamp(m.row(mark), g.U, lowest);
        o.labelStyles[k] = m.labelsTransparent
                               ? MarkTextStyle{colour, true, 0}
                               : MarkTextStyle{white ? kWhite : kBlack, false, colour};
        o.pictureStyles[k] = MarkTextStyle{colour, m.labelsTransparent, white ? kWhite : kBlack};
    }
    o.left = g.S;
    o.right = g.imageWidth - 1;  // S + the plot width w = image width − S − 1
}

MarkOverlay markOverlay(const MarkInputs& in, const OverlayGeometry& g, bool runActive,
                        bool monitoring, const MarkOverlay* before, int moved) {
    MarkOverlay o;
    if (!in.view || !in.view->valid() || !in.marks) return o;
    const ViewState& s = in.view->state();
    const MarkState& m = *in.marks;
    placeMarkLines(o, in, g);
    o.horizontal = m.horizontalLines;
    o.notice = markNotice(in, g);
    if (s.marksShown) {
        o.labelsVisible = !runActive;
        o.textsOnPicture = runActive && monitoring && in.view->buffer().source == SourceKind::Live;
        if (o.labelsVisible || o.textsOnPicture)
            for (int k = 0; k < 2; ++k) {
                const int mark = k + 1;
                const bool stands = before && (moved == 1 || moved == 2) && mark != moved &&
                                    before->labelsVisible == o.labelsVisible &&
                                    before->textsOnPicture == o.textsOnPicture &&
                                    !before->texts[k].empty() &&
                                    !markTypeSpansBothMarks(m.type(mark));
                o.texts[k] = stands ? before->texts[k] : markLabelText(in, mark);
            }
    }
    return o;
}

}  // namespace movanta::display
