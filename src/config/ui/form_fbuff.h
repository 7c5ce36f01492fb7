// The recorder dialog "录波器缓冲区设置": the block ring and fault records,
// the run's block limit, the start-up choices, and continuous saving with
// its backup.
#pragma once

#include <string>

#include "config/recorder_dialog.h"
#include "config/ui/form_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace movanta::configui {

class CommandRegistry;

class TFormFBuff : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormFBuff(WindowContext& ctx, QWidget* parent = nullptr);

    /// Fills the dialog from the configuration in force; call before showing it.
    void prepare();
    QString statusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void fieldsEdited();
    void continuousToggled(bool on);
    void updateBackupControls();
    void chooseFile();
    void chooseBackupFile();
    void defaultBackupName();
    void startNumLeft();
    void okClicked();

    QLineEdit* m_numChn = nullptr;
    QLineEdit* m_numSamp = nullptr;
    QLineEdit* m_chnFrq = nullptr;
    QLineEdit* m_maxBlock = nullptr;
    QLineEdit* m_faultBlocks = nullptr;
    QLineEdit* m_compressBlocks = nullptr;
    QLineEdit* m_compressRatio = nullptr;
    QComboBox* m_compressType = nullptr;
    QLineEdit* m_fileNum = nullptr;
    QLineEdit* m_endBlock = nullptr;
    QLabel* m_endBlockLabel = nullptr;
    QLineEdit* m_dispFrq = nullptr;
    QLabel* m_dispFrqLabel = nullptr;
    QLineEdit* m_startNum = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QCheckBox* m_autoRestore = nullptr;
    QCheckBox* m_autoPrint = nullptr;

    QCheckBox* m_continuous = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_curTime = nullptr;
    QCheckBox* m_safeSave = nullptr;
    QLineEdit* m_safeTime = nullptr;
    QLabel* m_safeLabel = nullptr;
    QLineEdit* m_bakFile = nullptr;
    QPushButton* m_newBak = nullptr;
    QPushButton* m_defaultBak = nullptr;

    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_filling = false;
};

/// `menuMovantaConfig`: opens the recorder dialog (not while a run is active).
void registerFBuff(WindowContext& ctx, CommandRegistry& reg);

}  // namespace movanta::configui
