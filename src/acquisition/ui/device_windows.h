// The card's service windows: the device-specific data dialog
// "设备专用数据(IOCtl接口)操作面板" (`menuIOCtl`), the PID dialog
// "PID参数设置窗口" (`menuPIDConfig`, with the PID option), the port tool
// "端口读写操作工具面板" (`menuIOPanel`), and the driver's own panel and
// property text (`menuCardSetting`, `menuADPropString`).
#pragma once

#include <QPointer>

#include <array>
#include <filesystem>
#include <vector>

#include "acquisition/device_services.h"
#include "acquisition/pci_locator.h"
#include "config/ui/form_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace movanta::acquisition {
class CardDriver;
class ProgramState;
}  // namespace movanta::acquisition

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::acquisitionui {

class TFormIOCtl : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormIOCtl(configui::WindowContext& ctx, const acquisition::CardDriver& driver,
               QWidget* parent = nullptr);

    /// Fills the dialog from the card settings; call before showing it.
    void prepare();
    QString statusText() const;
    /// The reply grid is shown (else the send grid).
    bool showingReply() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillGrid(QTableWidget* grid, const std::vector<uint8_t>& bytes);
    void setRow(QTableWidget* grid, int row, uint8_t b);
    void cellEdited(int row, int column);
    void countEdited();
    /// The send bytes and both counts as the dialog holds them (rows rewritten).
    std::vector<uint8_t> collect();
    void ButtonIOCtlClick();
    void ButtonOKClick();
    void showReply(bool reply);
    void convert(bool toBytes);

    const acquisition::CardDriver& m_driver;
    QCheckBox* m_autoSend = nullptr;
    QLineEdit* m_outSize = nullptr;
    QLineEdit* m_count = nullptr;
    QLabel* m_content = nullptr;
    QTableWidget* m_send = nullptr;
    QTableWidget* m_reply = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_value = nullptr;
    std::array<QLineEdit*, 8> m_bytes{};
    bool m_filling = false;
};

class TFormPID : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormPID(configui::WindowContext& ctx, acquisition::ProgramState& state,
             QWidget* parent = nullptr);
    void prepare();

private:
    /// The text fields and the dialog values they hold.
    std::vector<std::pair<QLineEdit*, std::string acquisition::PidFields::*>> textFields() const;
    acquisition::PidFields fields() const;
    void ButtonOKClick();

    acquisition::ProgramState& m_state;
    QLineEdit *m_mode, *m_ioBase, *m_daBit, *m_daNum, *m_adChn, *m_daChn, *m_sv, *m_m, *m_kp, *m_t,
        *m_ti, *m_td;
    QCheckBox* m_pid = nullptr;
    QCheckBox* m_daEnable = nullptr;
};

class TFormIOPanel : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormIOPanel(configui::WindowContext& ctx, const acquisition::CardDriver& driver,
                 const std::vector<std::filesystem::path>& libraryFolders,
                 QWidget* parent = nullptr);
    /// Binds a PCI locator other than the library (tests).
    acquisition::PciLocator& locator() { return m_locator; }
    void refreshLocator();
    QString statusText() const;
    /// The fields go to `\IOPanel`.
    void storeSettings();

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void portWrite(int bytes);
    void portRead(int bytes);
    void ButtonReadBaseClick();
    std::optional<uint32_t> address();

    acquisition::PortAccess m_ports;
    acquisition::PciLocator m_locator;
    QLineEdit* m_ioBase = nullptr;
    QLineEdit* m_write = nullptr;
    QLineEdit* m_read = nullptr;
    QComboBox* m_cardNo = nullptr;
    QLineEdit* m_cardBase = nullptr;
    QGroupBox* m_pci = nullptr;
    QPushButton* m_readBase = nullptr;
    QCheckBox* m_topmost = nullptr;
    QLabel* m_status = nullptr;
    std::vector<QPushButton*> m_portButtons;
};

/// Adds `menuIOCtl`, `menuPIDConfig` (idle only), `menuIOPanel`,
/// `menuCardSetting` and `menuADPropString`.
void registerDeviceWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg,
                           const acquisition::CardDriver& driver, acquisition::ProgramState& state,
                           std::vector<std::filesystem::path> libraryFolders);

}  // namespace movanta::acquisitionui
