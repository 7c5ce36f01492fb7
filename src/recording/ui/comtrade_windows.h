// COMTRADE from the window: "导出COMTRADE…" writes the shown record (or the
// part of it the view shows) as COMTRADE files, and "打开记录文件…" shows a
// record file or a COMTRADE file of another recorder, imported on the way.
// Both run their file work off the window's thread with a progress box.
#pragma once

#include <string>

#include "config/ui/form_dialog.h"
#include "recording/comtrade.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::recordingui {

/// The export choices: where, which revision, data format and text
/// encoding, one .cff or separate files, the whole record or the shown part.
/// The choices are kept under `\ComtradeExport` for the next export.
class TFormExportComtrade : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormExportComtrade(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Before each export: the base name proposed, and whether the view
    /// shows only a part of the record (else the range choice is disabled).
    void prepare(const std::string& base, bool partShown);

    std::string base() const;
    recording::comtrade::ExportOptions options() const;
    bool shownPartOnly() const;

private:
    void ButtonBrowseClick();
    void ButtonOKClick();
    /// Formats, encodings and the .cff that the revision allows.
    void followRevision();
    void saveChoices();

    QLineEdit* m_file = nullptr;
    QComboBox* m_revision = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_encoding = nullptr;
    QCheckBox* m_cff = nullptr;
    QRadioButton* m_whole = nullptr;
    QRadioButton* m_part = nullptr;
};

/// Adds `menuExportComtrade` (a stored record shown, no run) and
/// `menuOpenRecordFile` (no run).
void registerComtradeWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::recordingui
