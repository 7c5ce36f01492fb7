// The print dialog `TFormPrintProp` ("打印输出设置"): page frame texts,
// margins, the waveform pages (divided or at a fixed time scale), fonts and
// the cover, with the figures computed from them and the preview of a page
// in the main window's plot. Its values are the `\PrintProp` settings,
// read when it is made and written when it is destroyed.
#pragma once

#include <functional>

#include "config/ui/form_dialog.h"
#include "display/print_pages.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace movanta::display {

class TFormPrintProp : public configui::TFormDialog {
    Q_OBJECT
public:
    struct Hooks {
        /// The page and the view the figures are computed for (the dialog
        /// fills in the settings and the preview page).
        std::function<PrintDialogInput()> figures;
        /// The printer set-up dialog; true when a printer was set up.
        std::function<bool()> printerSetup;
        /// The chosen printer's name; empty without one.
        std::function<QString()> printerName;
        /// Draws preview page `page` (0-based) into the main window's plot.
        std::function<void(int page)> preview;
    };

    explicit TFormPrintProp(configui::WindowContext& ctx, QWidget* parent = nullptr);
    ~TFormPrintProp() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    /// Before the dialog shows: caption and waveform group for view kind
    /// 0 (waveform), 1 (text grid) or 2 (report); the figures are refreshed.
    void prepare(int viewKind);

    /// The settings as last applied.
    const PrintProp& prop() const { return m_prop; }
    void setProp(const PrintProp& p);
    /// The fields typed so far, normalised, become the settings.
    void apply();
    /// Recomputes the labels and hints from the fields as typed.
    void refreshFigures();
    const PrintDialogFigures& figures() const { return m_figures; }

    int previewPage() const { return m_previewPage; }
    /// The next job omits the text cover (after the special cover program).
    bool coverSkip() const { return m_coverSkip; }
    void clearCoverSkip() { m_coverSkip = false; }

    /// Writes the settings to `\PrintProp`.
    void storeSettings();

    QMenu* previewMenu() const { return m_previewMenu; }

    // The buttons' handlers.
    void ButtonPreviewClick();
    void movePreview(const char* itemName);
    void ButtonSelectTextFileClick();
    void ButtonSelectProgramClick();
    void ButtonSelectDataFileClick();
    void ButtonCreateTextFileClick();
    void ButtonSpecialPrintClick();
    void ButtonPrinterPropertyClick();

private:
    void build();
    void showFixedScale(bool on);
    void loadFields();
    PrintProp typed() const;
    void showPrinterName();

    Hooks m_hooks;
    PrintProp m_prop;
    PrintDialogFigures m_figures;
    int m_previewPage = 0;
    bool m_coverSkip = false;
    int m_viewKind = 0;

    QTabWidget* m_tabs = nullptr;
    QLineEdit *m_header = nullptr, *m_footer = nullptr;
    QCheckBox *m_includeDate = nullptr, *m_includePageNo = nullptr;
    QLineEdit *m_spaceUp = nullptr, *m_spaceBottom = nullptr, *m_spaceLeft = nullptr, *m_spaceRight = nullptr;
    QLineEdit* m_lineSpace = nullptr;
    QGroupBox* m_waveGroup = nullptr;
    QLineEdit *m_scaleNum = nullptr, *m_lineWidth = nullptr, *m_wavePage = nullptr;
    QCheckBox *m_waveColor = nullptr, *m_graphInst = nullptr, *m_fixScale = nullptr;
    QLineEdit *m_perPoint = nullptr, *m_perTime = nullptr;
    QLabel *m_wavePageLabel = nullptr, *m_perPointLabel = nullptr, *m_perPointTail = nullptr;
    QLabel *m_pageWidth = nullptr, *m_perTimeLabel = nullptr, *m_numSamp = nullptr, *m_actualPages = nullptr;
    QLabel* m_printerName = nullptr;
    QCheckBox *m_autoCover = nullptr, *m_specialCover = nullptr;
    QLineEdit *m_textFile = nullptr, *m_progFile = nullptr, *m_dataFile = nullptr;
    QPushButton* m_preview = nullptr;
    QMenu* m_previewMenu = nullptr;
};

}  // namespace movanta::display
