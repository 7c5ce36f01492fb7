// The Qt side of run control's clock and block notifications: `Timer2`,
// `TimerOscil` and the watcher of the driver's notification descriptor, each
// calling into the controller on the main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include "acquisition/host.h"

class QSocketNotifier;

namespace movanta::acquisition {
class RunController;
}

namespace movanta::app {

class ControllerBridge : public QObject {
    Q_OBJECT
public:
    explicit ControllerBridge(QObject* parent = nullptr);

    void setController(acquisition::RunController* controller) { m_controller = controller; }
    void startTimer(acquisition::TimerId id, int periodMs);
    void stopTimer(acquisition::TimerId id);
    void watchNotify(int fd);

private:
    acquisition::RunController* m_controller = nullptr;
    QTimer m_timer2;
    QTimer m_timerOscil;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace movanta::app
