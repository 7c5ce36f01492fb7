// The card dialog "配置AD采集板": how the card scans, the A/D resolution, the
// simulated source with its popup, and the on-line filter and resampler.
#pragma once

#include <QString>

#include <string>

#include "config/dialog_rules.h"
#include "config/ui/form_dialog.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace movanta::configui {

class CommandRegistry;

class TFormConfAD : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormConfAD(WindowContext& ctx, QWidget* parent = nullptr);

    /// Fills the dialog from the configuration in force; call before showing it.
    void prepare();

    /// The simulated source's popup and its items, for the window's tests.
    QMenu* simulatePopup() const { return m_popup; }
    QString statusText() const;

private:
    void buildLayout();
    void simulateToggled(bool on);
    void showFrequency();
    void adBitEdited();
    void numChnEdited();
    void numSampLeft();
    void filterCoeLeft();
    void resampNumLeft();

    void periodicChosen();
    void fileChosen();
    void shownRecordChosen();
    void intervalChosen();
    /// Takes a record file for the simulated source when it passes the
    /// record acceptance check.
    void takeRecordFile(const std::string& path);
    void setStatus(const std::string& text);
    void updatePopupChecks();

    void okClicked();
    /// After OK: the replayed record's configuration, the frequency, the
    /// settings and the view.
    void afterOk(int32_t oldFrqSamp, float oldChnFrq);
    config::CardDialogInput collect() const;
    int32_t typedNumChn() const;

    QLineEdit* m_card = nullptr;
    QLineEdit* m_ioBase = nullptr;
    QLineEdit* m_physAddr = nullptr;
    QLineEdit* m_irq = nullptr;
    QLineEdit* m_numBuf = nullptr;
    QLineEdit* m_begChn = nullptr;
    QLineEdit* m_numChn = nullptr;
    QLineEdit* m_ampGain = nullptr;
    QLineEdit* m_numSamp = nullptr;
    QLineEdit* m_frqSamp = nullptr;
    QLineEdit* m_adBit = nullptr;
    QLabel* m_numSampLabel = nullptr;
    QCheckBox* m_simulate = nullptr;
    QToolButton* m_simulateMenu = nullptr;
    QCheckBox* m_filter = nullptr;
    QLineEdit* m_filterCoe = nullptr;
    QCheckBox* m_resamp = nullptr;
    QLineEdit* m_resampNum = nullptr;
    QRadioButton* m_keepLast = nullptr;
    QRadioButton* m_keepMean = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;

    QMenu* m_popup = nullptr;
    QAction* m_periodic = nullptr;
    QAction* m_random = nullptr;
    QAction* m_file = nullptr;
    QAction* m_shown = nullptr;
    QAction* m_interval = nullptr;

    bool m_filling = false;  // prepare() is filling the fields: no live texts

    // The popup's choices, taken into the settings only with OK.
    int32_t m_simulateType = 0;
    std::string m_simulateFile;
    int32_t m_simulateInterval = 0;
};

/// `menuADConfig`: opens the card dialog (made on first use).
void registerConfAD(WindowContext& ctx, CommandRegistry& reg);

}  // namespace movanta::configui
