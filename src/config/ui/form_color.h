// The colour scheme dialog "系统配色方案": the colours of both backgrounds,
// how many are in use, and the screen and metafile fonts.
#pragma once

#include "config/channel_model.h"
#include "config/ui/form_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace movanta::configui {

class CommandRegistry;

class TFormColor : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormColor(WindowContext& ctx, QWidget* parent = nullptr);

    /// Takes a fresh copy of the colours in use; called each time the dialog opens.
    void load();
    /// The colours being edited (not yet in the configuration).
    const config::ColorScheme& working() const { return m_work; }
    /// The entry the sample labels show and the colour chooser edits.
    int selectedEntry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void fillGrid();
    void refreshSamples();
    /// `EditColorNum` on leaving: clamped, and the grid follows.
    void applyColorNum();
    void cellEdited(int row, int column);
    void chooseColor(int row);
    void chooseFont(bool screen);
    void restoreDefaults();
    void confirm();

    config::ColorScheme m_work;
    /// A font was chosen: fonts are edited in the configuration itself, so
    /// it is refreshed and saved even when the colours are cancelled.
    bool m_fontChanged = false;
    bool m_filling = false;
    QLineEdit* m_editColorNum = nullptr;
    QTableWidget* m_grid = nullptr;
    QLabel* m_labelNote = nullptr;
    QLabel* m_sampleBlack = nullptr;
    QLabel* m_sampleWhite = nullptr;
    QPushButton* m_ok = nullptr;
};

/// `menuColor`.
void registerColorWindow(WindowContext& ctx, CommandRegistry& reg);

}  // namespace movanta::configui
