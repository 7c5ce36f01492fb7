// One thread that makes a processing window's calls into the numeric engine
// or the signal-processing library, one job after another, so that a slow,
// hung or killed callee holds only this thread and never the window's
// thread, where block intake runs. A job's outcome is handed back to the
// window's thread.
#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace movanta::extprocui {

class ProcessingWorker {
public:
    ProcessingWorker();
    /// Waits for the job in hand and drops the jobs not yet started.
    ~ProcessingWorker();
    ProcessingWorker(const ProcessingWorker&) = delete;
    ProcessingWorker& operator=(const ProcessingWorker&) = delete;

    /// Runs `work` on the worker thread, then `done` on the thread of
    /// `context`, which must outlive this worker (its owner).
    void post(QObject* context, std::function<void()> work, std::function<void()> done);

    /// Called on `context`'s thread: waits at most `within` for the jobs
    /// posted so far to finish and, if they did, runs their `done` now
    /// instead of from the event loop. True when nothing is left out. A call
    /// that answers at once is thus applied at once, without the window
    /// flickering into its busy state; a slow one holds the caller no longer
    /// than `within`.
    bool settle(QObject* context, std::chrono::milliseconds within);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_inHand = false;
    bool m_stop = false;
    std::thread m_thread;  // last: starts after the members it uses
};

}  // namespace movanta::extprocui
