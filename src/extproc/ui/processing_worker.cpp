#include "extproc/ui/processing_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace movanta::extprocui {

ProcessingWorker::ProcessingWorker() : m_thread([this] { loop(); }) {}

ProcessingWorker::~ProcessingWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

void ProcessingWorker::post(QObject* context, std::function<void()> work, std::function<void()> done) {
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

bool ProcessingWorker::settle(QObject* context, std::chrono::milliseconds within) {
    bool idle = false;
    {
        std::unique_lock lock(m_mutex);
        idle = m_idle.wait_for(lock, within, [this] { return !m_inHand && m_jobs.empty(); });
    }
    // A finished job has queued its outcome before it counted as done.
    if (idle) QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
    return idle;
}

void ProcessingWorker::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_inHand = true;
        }
        job();
        job = nullptr;  // what the job holds goes before it counts as done
        {
            std::lock_guard lock(m_mutex);
            m_inHand = false;
        }
        m_idle.notify_all();
    }
}

}  // namespace movanta::extprocui
