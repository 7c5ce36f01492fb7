#include "extproc/ui/engine_worker.h"

#include <QMetaObject>

namespace movanta::extprocui {

EngineWorker::EngineWorker() : m_thread([this] { loop(); }) {}

EngineWorker::~EngineWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

void EngineWorker::post(QObject* context, std::function<void()> work, std::function<void()> done) {
    auto job = [context, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // Queued to the context's thread; the context outlives this worker
        // (it owns it), and Qt drops the call if the context is destroyed
        // before the call is delivered.
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    };
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void EngineWorker::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}  // namespace movanta::extprocui
