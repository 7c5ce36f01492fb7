// What the analysis window tests share: a window context with a view over
// the shown record, prompts that also keep what input boxes showed, and
// records of known samples.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "../../config/ui/window_test_support.h"
#include "config/config_record.h"
#include "display/record_view.h"

namespace movanta::testing {

/// A window context whose view shows the shown record, with the configuration
/// of a record from a file taken as the main window takes it.
class ViewContext : public TestWindowContext {
public:
    ViewContext() { vm.setChannelModel(&cfg.channels); }

    const display::ViewModel* viewModel() const override { return &vm; }
    display::DisplayedChannels displayedChannels() const override { return displayed; }
    void requestRepaint() override { ++repaints; }
    void showStoredRecord(recording::HistoryRecord record, recording::ShownSource source,
                          const std::string& file) override {
        if (source != recording::ShownSource::Fault) {
            config::applyConfigRecord(record.configRecord, cfg);
            if (record.sampleRate > 0.0f) cfg.card.ChnFrq = record.sampleRate;
        }
        TestWindowContext::showStoredRecord(std::move(record), source, file);
        showInView();
    }
    void shownDataChanged() override {
        TestWindowContext::shownDataChanged();
        showInView();
    }
    void showInView() {
        if (const recording::HistoryRecord* r = shown.record())
            vm.setBuffer(display::recordView(*r));
        else
            vm.clearBuffer();
    }

    display::ViewModel vm;
    display::DisplayedChannels displayed;
    int repaints = 0;
};

/// Scripted prompts that keep each input box as "title|prompt|value".
class InputPrompts : public ScriptedPrompts {
public:
    std::optional<std::string> inputText(QWidget* w, const std::string& title,
                                         const std::string& prompt,
                                         const std::string& value) override {
        inputs.push_back(title + "|" + prompt + "|" + value);
        return ScriptedPrompts::inputText(w, title, prompt, value);
    }
    std::vector<std::string> inputs;
};

/// A record of `frames` frames of `stride` words at `rate`: word k of frame j
/// is value(j, k); its configuration is `cfg` packed.
template <typename Value>
recording::HistoryRecord makeRecord(const config::Configuration& cfg, int frames,
                                    int framesPerBlock, float rate, Value value) {
    recording::HistoryRecord r;
    r.frameWords = cfg.channels.numChn();
    r.framesPerBlock = framesPerBlock;
    r.blocks = frames / framesPerBlock;
    r.sampleRate = rate;
    r.triggerTime = 45000.25;
    r.triggerBlock = 1;
    r.words.resize(static_cast<std::size_t>(r.blocks) * framesPerBlock * r.frameWords);
    for (int j = 0; j < r.blocks * framesPerBlock; ++j)
        for (int k = 0; k < r.frameWords; ++k)
            r.words[static_cast<std::size_t>(j) * r.frameWords + k] =
                static_cast<uint16_t>(value(j, k));
    const config::ConfigRecord image = config::packConfigRecord(cfg, 1);
    r.configRecord.assign(image.begin(), image.end());
    return r;
}

/// Every caption of `w` fits the room its layout gives it and lies inside it.
inline void verifyNothingClipped(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w) || !c->isVisible()) continue;
        const bool captioned = qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c) ||
                               qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c);
        if (!captioned) continue;
        const QSize need = c->minimumSizeHint();
        QVERIFY2(
            c->width() >= need.width() && c->height() >= need.height(),
            qPrintable(c->objectName() + QStringLiteral(" is cut: ") + QString::number(c->width()) +
                       QStringLiteral(" < ") + QString::number(need.width())));
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())),
                 qPrintable(c->objectName() + QStringLiteral(" lies outside the window")));
    }
}

}  // namespace movanta::testing
