#include "app/controller_bridge.h"

#include <QSocketNotifier>

#include "acquisition/run_controller.h"

namespace movanta::app {

using acquisition::TimerId;

ControllerBridge::ControllerBridge(QObject* parent) : QObject(parent) {
    m_timer2.setTimerType(Qt::PreciseTimer);
    m_timerOscil.setTimerType(Qt::PreciseTimer);
    connect(&m_timer2, &QTimer::timeout, this, [this] {
        if (m_controller) m_controller->onTimer2();
    });
    connect(&m_timerOscil, &QTimer::timeout, this, [this] {
        if (m_controller) m_controller->onTimerOscil();
    });
}

void ControllerBridge::startTimer(TimerId id, int periodMs) {
    (id == TimerId::Timer2 ? m_timer2 : m_timerOscil).start(periodMs);
}

void ControllerBridge::stopTimer(TimerId id) { (id == TimerId::Timer2 ? m_timer2 : m_timerOscil).stop(); }

void ControllerBridge::watchNotify(int fd) {
    delete m_notifier;
    m_notifier = nullptr;
    if (fd < 0) return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        if (m_controller) m_controller->onNotify();
    });
}

}  // namespace movanta::app
