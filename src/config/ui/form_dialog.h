// The base of the program's dialogs, and the prompts every window uses
// (message boxes, questions, file choosers, input boxes). The prompts go
// through one replaceable object so that tests answer them without a person.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "config/config_files.h"
#include "config/dialog_rules.h"

class QAbstractButton;
class QLabel;

namespace movanta::configui {

class WindowContext;

/// Modal prompts. The default shows the toolkit's boxes; a test installs its
/// own with `Prompts::install`.
class Prompts {
public:
    virtual ~Prompts() = default;
    /// A message box with an OK button.
    virtual void message(QWidget* parent, const std::string& text, const std::string& caption);
    /// A question with OK and Cancel; true for OK.
    virtual bool okCancel(QWidget* parent, const std::string& text, const std::string& caption);
    /// A question with Yes and No; `defaultYes` is the button Enter presses.
    virtual bool yesNo(QWidget* parent, const std::string& text, const std::string& caption, bool defaultYes);
    /// File choosers. `filter` is written "名称 (*.DAT)|*.DAT|所有文件 (*.*)|*.*";
    /// nothing when cancelled.
    virtual std::optional<std::string> openFile(QWidget* parent, const std::string& title, const std::string& filter,
                                                const std::string& folder);
    virtual std::optional<std::string> saveFile(QWidget* parent, const std::string& title, const std::string& filter,
                                                const std::string& defaultSuffix, const std::string& folder);
    virtual std::optional<std::string> chooseFolder(QWidget* parent, const std::string& title,
                                                    const std::string& folder);
    /// An input box with one line of text; nothing when cancelled.
    virtual std::optional<std::string> inputText(QWidget* parent, const std::string& title, const std::string& prompt,
                                                 const std::string& value);
    /// A colour chooser; colours are 0x00BBGGRR (red in the low byte).
    /// Nothing when cancelled.
    virtual std::optional<uint32_t> chooseColor(QWidget* parent, const std::string& title, uint32_t color);
    /// A font chooser: name, point size and style bits (1 bold, 2 italic,
    /// 4 underline, 8 strike-out). Nothing when cancelled.
    virtual std::optional<config::FontSpec> chooseFont(QWidget* parent, const std::string& title,
                                                       const config::FontSpec& font);

    /// The prompts in use.
    static Prompts& current();
    /// Replaces the prompts (null restores the default); the caller keeps ownership.
    static void install(Prompts* prompts);
};

/// The file commands' messages and questions (config_files), through the
/// window prompts, over `parent`.
class PromptCommandUi : public config::CommandUi {
public:
    explicit PromptCommandUi(QWidget* parent) : m_parent(parent) {}
    void message(const config::DialogMessage& m) override;
    bool askYesNo(const config::DialogMessage& m) override;

private:
    QWidget* m_parent;
};

/// A filter written "A (*.x)|*.x|B (*.*)|*.*" as the toolkit's "A (*.x *.X);;B (*)":
/// the names are shown as written and every pattern matches in either case.
QString fileFilter(const std::string& filter);

/// A dialog of the program: its object name is "Form" + `formName`, its
/// place is kept under `\FormSize` as "Form" + `formName` + "_Top" … and
/// restored (on the screen) when it is first shown.
class TFormDialog : public QDialog {
    Q_OBJECT
public:
    TFormDialog(WindowContext& ctx, std::string formName, QWidget* parent = nullptr);

    WindowContext& context() const { return m_ctx; }
    const std::string& formName() const { return m_formName; }

    void showMessage(const std::string& text, const std::string& caption);
    void showMessage(const config::DialogMessage& m) { showMessage(m.text, m.caption); }
    bool askOkCancel(const std::string& text, const std::string& caption);

    /// The OK button follows the rules of the settings dialogs: disabled in
    /// the configuration lock when `lockable`, and while a run is active when
    /// `idleOnly`. Checked again each time the dialog is shown.
    void guardOk(QAbstractButton* ok, bool lockable, bool idleOnly);
    /// Whether OK may apply now (the same rules; a disabled button can still
    /// be reached by a shortcut).
    bool okAllowed() const;

    /// A label for `field` (its buddy, so that a screen reader names the field).
    QLabel* labelFor(QWidget* field, const QString& text, const char* objectName = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    WindowContext& m_ctx;
    std::string m_formName;
    QAbstractButton* m_ok = nullptr;
    bool m_lockable = false;
    bool m_idleOnly = false;
    bool m_placed = false;
};

}  // namespace movanta::configui
