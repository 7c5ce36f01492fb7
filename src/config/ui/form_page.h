// The VPage dialog "选择万能页显示通道": which analog and switch channels the
// user page ("万能页") shows, in which order; VPage files and their recent
// list; and the commands that edit and switch the VPages.
#pragma once

#include <functional>
#include <optional>

#include "config/channel_model.h"
#include "config/ui/form_dialog.h"

class QAction;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace movanta::config {
struct TriggerSettings;
}

namespace movanta::configui {

class CommandRegistry;

class TFormPage : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormPage(WindowContext& ctx, QWidget* parent = nullptr);

    /// Starts editing a copy of `vp`; "恢复" comes back to it.
    void load(const config::VPage& vp);
    /// The VPage made by OK (counts and list), valid once the dialog was accepted.
    const config::VPage& editedVPage() const { return m_result; }

    /// How "算法n" asks for an algorithm: the live list and a proposed number
    /// in, the chosen number out (the dialog limits it to the list), nothing
    /// when cancelled. Replaceable so that the algorithm picker can take the
    /// input box's place; an empty chooser restores the input box.
    using AlgorithmChooser =
        std::function<std::optional<int>(QWidget* parent, const config::TriggerSettings& triggers, int proposed)>;
    static void setAlgorithmChooser(AlgorithmChooser chooser);

private:
    enum class Kind { Analog, Switch };

    QTableWidget* grid(Kind k) const { return k == Kind::Analog ? m_gridAnalog : m_gridBin; }
    /// Channels of a grid's kind in the configuration.
    int32_t channels(Kind k) const;
    std::vector<std::string> texts(Kind k) const;
    std::vector<int32_t> numbers(Kind k) const;
    /// Rows from `rows`.size() on are (re)written with their numbers.
    void setRows(Kind k, const std::vector<int32_t>& rows, std::size_t from = 0);
    void showName(Kind k, int row);
    /// The typed counts with their limits; the grids follow.
    void applyCounts();
    void setCountTexts(std::size_t analog, std::size_t sw);
    void fillFromFirst(Kind k);
    void fromAlgorithm();
    void saveFile();
    void loadFile();
    void readFile(const std::string& path);
    void rememberFile(const std::string& path);
    void fillRecent();
    std::string folder() const;
    void confirm();

    config::VPage m_original;
    config::VPage m_result;
    int m_lastAlgorithm = 0;
    bool m_filling = false;
    QLineEdit* m_editAnalogNum = nullptr;
    QLineEdit* m_editBinNum = nullptr;
    QTableWidget* m_gridAnalog = nullptr;
    QTableWidget* m_gridBin = nullptr;
    QListWidget* m_recent = nullptr;
};

/// What the VPage commands need from the view, which the main window owns.
struct PageViewHooks {
    /// Whether the VPage may be edited now: a view buffer is loaded and no
    /// oscilloscope run is active. Empty: always.
    std::function<bool()> editable;
    /// Shows the working VPage: analog view, page mode on the VPage's page,
    /// repaint. Empty: the view tables are rebuilt (`rebuildView`).
    std::function<void()> showVPage;
};

/// `menuScopeVPage`, `menuScopeVPageP` and `ToolButtonVPage` (edit the working
/// VPage), `menuVPage1` … `menuVPage5` (switch VPages). Registering again
/// with the view's hooks replaces the commands.
void registerPageWindow(WindowContext& ctx, CommandRegistry& reg, PageViewHooks hooks = {});

}  // namespace movanta::configui
