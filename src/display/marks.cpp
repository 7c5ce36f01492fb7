#include "display/marks.h"

#include <algorithm>
#include <cstdlib>

namespace movanta::display {

MarkState markStateFromSettings(const config::MarkSettings& m, const config::ViewSettings& v) {
    MarkState s;
    s.settings = m;
    s.labelsTransparent = v.IDTraceTrans != 0;
    return s;
}

void markStateToSettings(const MarkState& s, config::MarkSettings& m, config::ViewSettings& v) {
    const int32_t mark1 = m.Mark1, mark2 = m.Mark2;
    m = s.settings;
    m.Mark1 = mark1;
    m.Mark2 = mark2;
    v.IDTraceTrans = s.labelsTransparent ? 1 : 0;
}

void limitMarks(ViewState& s, MarkState& m, const OverlayGeometry& g) {
    const int32_t width = std::max(1, s.displayWidth);
    s.mark1 = std::clamp(s.mark1, 1, width);
    s.mark2 = std::clamp(s.mark2, 1, width);
    const int32_t lowest = std::max(g.U, g.imageHeight - g.U - 1);
    m.settings.Mark1_V = std::clamp(m.settings.Mark1_V, g.U, lowest);
    m.settings.Mark2_V = std::clamp(m.settings.Mark2_V, g.U, lowest);
}

int32_t markPositionAt(int32_t x, const OverlayGeometry& g, int32_t displayWidth) {
    const int64_t width = std::max(1, displayWidth);
    const int64_t span = std::max(1, g.imageWidth - g.S);
    const int64_t u = (static_cast<int64_t>(std::max(x, g.S)) - g.S) * width / span + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(u, 1, width));
}

int32_t markLineX(int32_t position, const OverlayGeometry& g, int32_t displayWidth) {
    const int64_t w = g.imageWidth - g.S - 1;
    return g.S + static_cast<int32_t>((static_cast<int64_t>(position) - 1) * w /
                                      std::max(1, displayWidth));
}

namespace {

MarkMove moveTo(ViewState& s, MarkState& m, int32_t x, int32_t y, const OverlayGeometry& g) {
    MarkMove mv;
    mv.xMark = m.dragX;
    mv.yMark = m.dragY;
    mv.row = std::max(y, g.U);
    mv.moved = true;
    markPositionRef(s, m.dragX) = markPositionAt(x, g, s.displayWidth);
    m.rowRef(m.dragY) = mv.row;
    return mv;
}

}  // namespace

MarkMove markMouseDown(ViewState& s, MarkState& m, int32_t x, int32_t y, const OverlayGeometry& g) {
    const int64_t u = markPositionAt(x, g, s.displayWidth);
    const int64_t row = std::max(y, g.U);
    m.dragX = std::abs(u - s.mark2) < std::abs(u - s.mark1) ? 2 : 1;
    m.dragY = std::abs(row - m.settings.Mark2_V) < std::abs(row - m.settings.Mark1_V) ? 2 : 1;
    m.dragState = 1;
    return moveTo(s, m, x, y, g);
}

MarkMove markMouseMove(ViewState& s, MarkState& m, int32_t x, int32_t y, const OverlayGeometry& g) {
    if (m.dragState != 1) return {};
    return moveTo(s, m, x, y, g);
}

void markMouseUp(MarkState& m) {
    m.dragState = 0;
}

void markLabelClick(ViewState& s, MarkState& m, int mark) {
    int32_t& position = markPositionRef(s, mark);
    position = std::max(1, position - 1);
    m.rowRef(mark) -= 1;
}

int32_t markLabelTop(int32_t row, int32_t labelHeight, int32_t imageHeight, int32_t imageTop) {
    const int32_t top =
        row + labelHeight + 8 < imageHeight ? row + imageTop + 8 : row + imageTop - labelHeight - 8;
    return std::max(top, imageTop + 3);
}

int32_t markLabelLeft(int32_t lineX, int32_t labelWidth, int32_t imageWidth, int32_t imageLeft) {
    if (lineX + 8 + labelWidth <= imageWidth) return imageLeft + lineX + 8;
    return std::max(imageLeft, imageLeft + lineX - 8 - labelWidth);
}

}  // namespace movanta::display
