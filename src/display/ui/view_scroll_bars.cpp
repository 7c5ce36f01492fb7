/*
 * Lays a waveform view out with its three scroll bars and keeps their ranges and positions in step
 * with a ViewModel. addViewScrollBars builds the layout once; syncViewScrollBars is then run after
 * each change, setting only the bars it is given (null ones are skipped) while their signals are
 * blocked, so a sync never feeds back into the bars' value-changed handlers.
 */
#include "display/ui/view_scroll_bars.h"

#include <QGridLayout>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

#include "display/view_model.h"

namespace movanta::display {

ViewScrollBars addViewScrollBars(QWidget* holder, QWidget* view) {
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    ViewScrollBars b{new QScrollBar(Qt::Horizontal, holder), new QScrollBar(Qt::Vertical, holder),
                     new QScrollBar(Qt::Vertical, holder)};
    b.x->setObjectName("ScrollBarX");
    b.yOffset->setObjectName("ScrollBarYOffset");
    b.channel->setObjectName("ScrollBarChannel");
    // Every bar starts with an empty range until the first sync gives it one.
    for (QScrollBar* bar : {b.x, b.yOffset, b.channel}) bar->setRange(0, 0);
    b.yOffset->setToolTip(QStringLiteral("Y向偏移"));
    b.channel->setToolTip(QStringLiteral("起始通道"));
    grid->addWidget(view, 0, 0);
    grid->addWidget(b.yOffset, 0, 1);
    grid->addWidget(b.channel, 0, 2);
    grid->addWidget(b.x, 1, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    return b;
}

void syncViewScrollBars(const ViewModel& vm, QScrollBar* x, QScrollBar* yOffset, QScrollBar* channel) {
    const ViewState& s = vm.state();
    if (x) {
        const QSignalBlocker block(x);
        const int32_t width = std::max(1, s.displayWidth);
        const int32_t frames = vm.valid() ? vm.buffer().frames : 0;
        // The largest X start leaves one display width in view: for example, 10000 frames shown
        // 1000 wide give 0..9000. With fewer frames than the width, or an invalid model (0
        // frames), the range collapses to 0..0.
        x->setRange(0, std::max(0, frames - s.displayWidth));
        // With a width of 1000 the page step is 900 and the single step is 100. The max(1, …)
        // keeps both at least 1 for narrow widths.
        x->setPageStep(std::min(65535, std::max(1, width * 9 / 10)));
        x->setSingleStep(std::max(1, width / 10));
        x->setValue(s.xStart);
    }
    if (yOffset) {
        const QSignalBlocker block(yOffset);
        const int32_t lim = yOffsetLimit(s.yZoom);
        yOffset->setRange(-lim, lim);
        yOffset->setPageStep(std::max(1, lim / 5));
        // The bar shows the offset negated over a symmetric range, so the bar runs in the opposite
        // sense to `yOffset`.
        yOffset->setValue(-s.yOffset);
    }
    if (channel) {
        const QSignalBlocker block(channel);
        channel->setRange(0, vm.channelScrollMax());
        channel->setPageStep(1);
        channel->setValue(s.beginTrace);
    }
}

}  // namespace movanta::display
