// One thread that makes every call into the numeric engine, one job after
// another, so that a slow, hung or killed engine holds only this thread and
// never the window's thread, where block intake runs. A job's outcome is
// handed back to the window's thread.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace movanta::extprocui {

class EngineWorker {
public:
    EngineWorker();
    /// Waits for the job in hand (at most the engine's command timeout) and
    /// drops the jobs not yet started.
    ~EngineWorker();
    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

    /// Runs `work` on the worker thread, then `done` on the thread of
    /// `context`, which must outlive this worker (its owner).
    void post(QObject* context, std::function<void()> work, std::function<void()> done);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::thread m_thread;  // last: starts after the members it uses
};

}  // namespace movanta::extprocui
