// The oscilloscope panel "示波器操作面板" (`TFormTool`): a small tool window
// over the main window with the two traces' channel, coupling, polarity,
// zoom and offset, the phase lock, the refresh period and the switches of
// the marks and extra traces. Every control edits the oscilloscope settings
// of the configuration (the rules are in display/oscilloscope.h) and asks
// for a new picture.
#pragma once

#include <array>
#include <functional>

#include "config/ui/form_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace movanta::display {

/// An up-down: two arrow buttons stepping a value by one.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(const QString& name, QWidget* parent);
signals:
    void stepped(int delta);
};

class TFormTool : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormTool(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// The refresh period changed: the timer takes it at once.
    void setIntervalHandler(std::function<void(int)> fn) { m_onInterval = std::move(fn); }
    /// The X-Y and spectrum windows' commands, run by their boxes.
    void setCommandHandler(std::function<bool(const std::string&)> fn) { m_command = std::move(fn); }

    /// Shows the settings of the run that starts (already normalised): the
    /// controls, the colours, trace 2 disabled with fewer than two analog
    /// channels. Stays on top when `Topmost`.
    void loadFromSettings();
    /// Keeps its place under `\FormSize` (at exit, or when hidden).
    void storePlace();

    /// The offset popups' steps, by object name ("置0", "上移一格", …).
    void offsetStep(int trace, int k, bool up);

    /// Sets `CheckBoxXY` and `CheckBoxFFT` to whether their windows are
    /// visible (when the panel is shown or activated).
    void syncAuxBoxes();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    struct TraceControls {
        QGroupBox* group = nullptr;
        QCheckBox* use = nullptr;
        QLineEdit* chn = nullptr;
        UpDown* chnStep = nullptr;
        QPushButton* acdc = nullptr;
        QPushButton* neg = nullptr;
        UpDown* zoomStep = nullptr;
        QLabel* zoom = nullptr;
        QScrollBar* offset = nullptr;
        QMenu* offsetMenu = nullptr;
    };
    /// A box that shows or hides another window: its command and the
    /// window's object name.
    struct AuxBox {
        QCheckBox* box;
        const char* command;
        const char* window;
    };
    std::array<AuxBox, 2> auxBoxes() const;
    static QWidget* auxWindow(const char* objectName);
    void buildTrace(int t);
    void syncTrace(int t);
    void syncLock();
    void changed(bool repaint = true);
    config::OscilSettings& settings();
    int32_t channelCount() const;

    std::array<TraceControls, 2> m_trace;
    QPushButton* m_fixChn = nullptr;
    QPushButton* m_fixMode = nullptr;
    QScrollBar* m_fixVolt = nullptr;
    QLineEdit* m_fixVoltEdit = nullptr;
    QLineEdit* m_interval = nullptr;
    QCheckBox *m_measTime = nullptr, *m_measVolt = nullptr, *m_zoom = nullptr, *m_add = nullptr,
              *m_sub = nullptr, *m_xy = nullptr, *m_fft = nullptr, *m_top = nullptr;
    std::function<void(int)> m_onInterval;
    std::function<bool(const std::string&)> m_command;
    bool m_loading = false;
};

}  // namespace movanta::display
