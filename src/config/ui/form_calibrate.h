// The channel calibration platform: the grid of analog channels with their
// kinds, points averaged, measured voltages of a lower and an upper
// reference signal, the typed targets and the coefficients A and B computed
// from them; captures read the card directly in snapshot mode every 100 ms.
#pragma once

#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "config/ui/form_dialog.h"

class QPushButton;
class QTableWidget;
class QMenu;
class QAction;
class QLabel;

namespace movanta::configui {

class CommandRegistry;

class TFormCalibrate : public TFormDialog {
    Q_OBJECT
public:
    static constexpr int kColumns = 11;
    static constexpr int kHeaderRows = 2;
    enum Column {
        ColNumber, ColName, ColUnit, ColKind, ColPoints, ColLowVolts, ColLowTarget,
        ColHighVolts, ColHighTarget, ColA, ColB
    };

    explicit TFormCalibrate(WindowContext& ctx, QWidget* parent = nullptr);
    ~TFormCalibrate() override;

    /// Fills the grid from the configuration (opening the dialog).
    void load();

    /// One tick of the capture timer (public so that tests can drive it).
    void captureTick();
    /// 0 none, 1 lower signal, 2 upper signal.
    int captureState() const { return m_state; }
    /// The analog channel each data row shows.
    const std::vector<int>& rowOrder() const { return m_order; }
    /// Moves the channel of data row `from` to data row `to` (a dragged row).
    void moveRow(int from, int to);

    QTableWidget* grid() const { return m_grid; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void fillRow(int row, bool runActive);
    void buttonTest(int which);
    void startCapture(int which);
    void stopCapture();
    void calculate();
    void store();
    void unity();
    void cancel();
    void finish();
    void storeColumnWidths();
    void editPwm(int slot);
    void refreshPwmCaptions();
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    int pointsOf(int row) const;

    QTableWidget* m_grid = nullptr;
    QPushButton* m_test[2] = {nullptr, nullptr};
    QPushButton* m_calculate = nullptr;
    QPushButton* m_store = nullptr;
    QPushButton* m_unity = nullptr;
    QPushButton* m_cancel = nullptr;
    QMenu* m_popup[2] = {nullptr, nullptr};
    QAction* m_pwm[4] = {};
    QAction* m_auto[2] = {nullptr, nullptr};
    QTimer m_timer;
    int m_state = 0;
    int m_frames = 0;  // M, the frames a snapshot asks for
    std::vector<uint16_t> m_buffer;
    int m_captured = 0;  // frames in the buffer from the last snapshot
    std::vector<float> m_dcOffsets;
    bool m_dataCaptured = false;
    int m_dragFrom = -1;  // data row whose number cell the mouse went down on
    std::vector<int>& m_order;
    int m_pwmValues[4] = {10, 0, 70, 98};
};

void registerCalibrateWindow(WindowContext& ctx, CommandRegistry& reg);

}  // namespace movanta::configui
