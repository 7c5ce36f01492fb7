#include "analysis/ui/long_work.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

#include "config/ui/window_context.h"

namespace movanta::analysisui {

namespace {

/// What the worker and the window share: counters and flags only.
struct Shared {
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    bool completed = false;  // written by the worker before `finished`
};

constexpr int kSteps = 1000;

}  // namespace

bool runWithProgress(QWidget* parent, const QString& title, const QString& label,
                     const std::function<bool(const analysis::ProgressFn&)>& work) {
    Shared shared;
    QProgressDialog box(label, QStringLiteral("取消"), 0, kSteps, parent);
    box.setObjectName(QString::fromLatin1(kProgressBoxName));
    box.setWindowTitle(title);
    box.setWindowModality(Qt::WindowModal);
    box.setAutoReset(false);
    box.setAutoClose(false);
    box.setMinimumDuration(300);
    box.setValue(0);
    QObject::connect(&box, &QProgressDialog::canceled, [&shared] { shared.cancel = true; });

    std::thread worker([&shared, &work] {
        const bool ok = work([&shared](int64_t done, int64_t total) {
            shared.done = done;
            shared.total = total;
            return !shared.cancel.load();
        });
        shared.completed = ok;
        shared.finished = true;
    });

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(40);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The cancel button, or whatever else cancelled the box.
        if (box.wasCanceled()) shared.cancel = true;
        const int64_t total = shared.total;
        if (total > 0 && !shared.cancel)
            box.setValue(
                static_cast<int>(std::min<int64_t>(shared.done * kSteps / total, kSteps - 1)));
        if (shared.finished) loop.quit();
    });
    poll.start();
    if (!shared.finished) loop.exec();
    worker.join();
    poll.stop();
    box.hide();
    return shared.completed && !shared.cancel;
}

bool rewriteShownWords(
    configui::WindowContext& ctx, QWidget* parent, const QString& title, const QString& label,
    const std::function<bool(std::vector<uint16_t>& words, const analysis::ProgressFn&)>& work) {
    recording::ShownData& shown = ctx.shownData();
    recording::HistoryRecord* rec = shown.editableRecord();
    if (!rec) return false;
    const uint64_t revision = shown.revision();
    std::vector<uint16_t> words = rec->words;
    const bool completed = runWithProgress(
        parent, title, label,
        [&](const analysis::ProgressFn& progress) { return work(words, progress); });
    // Another record may have been put on display meanwhile.
    if (!completed || shown.revision() != revision || shown.editableRecord() != rec) return false;
    std::copy(words.begin(), words.end(), rec->words.begin());
    shown.touch();
    ctx.shownDataChanged();
    return true;
}

}  // namespace movanta::analysisui
