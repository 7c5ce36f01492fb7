// The composite display `TFormComposite` ("组合显示实时值"): large numbers of
// per-block values with their alarm colour, and its configuration window
// `TFormConfComposite` ("组合显示配置面板"). `CompositeStage` is the panel's
// step of per-block processing.
#pragma once

#include <QTimer>

#include <cstdint>
#include <span>
#include <vector>

#include "acquisition/block_stages.h"
#include "config/ui/form_dialog.h"
#include "display/composite.h"
#include "display/ui/aux_window.h"

class QAction;
class QLineEdit;
class QTableWidget;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::display {

class CompositePaintBox;

class TFormComposite : public AuxWindow {
    Q_OBJECT
public:
    TFormComposite(configui::WindowContext& ctx, QWidget* parent);
    ~TFormComposite() override;

    /// One block of the run (`stride` words per frame): recomputed and
    /// repainted when the interval is 0 or its timer has fired since the
    /// last repaint, and only while the panel is shown.
    void onBlock(std::span<const uint16_t> frames, int32_t stride, double sampleRate);

    const CompositeDefinition& definition() const { return m_def; }
    /// A new definition (from the configuration window): shown at once.
    void setDefinition(CompositeDefinition d);
    const CompositeSettings& settings() const { return m_settings; }
    const std::vector<CompositeValue>& values() const { return m_values; }
    /// The definition file in use, taken from the program directory when relative.
    std::string definitionPath() const;
    /// Loads a definition file and remembers it; false (and a message) when it is no definition.
    bool loadDefinitionFile(const std::string& file);
    /// A run starts: the panel opens when "启动时自动显示" is checked.
    void acquisitionStarting();
    /// Sets the repaint interval as typed ("" and unreadable: 1000; 1..49: 50).
    void setIntervalText(const std::string& text);
    bool intervalTimerRunning() const { return m_timer.isActive(); }

    // Menu commands by name.
    void menuTopMostClick();
    void menuBlackBGClick();
    void menuAutoViewClick();
    void menuIntervalClick();
    void menuSelectFileClick();
    void menuConfigClick();

protected:
    void storeSettings() override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void syncMenu();
    void syncTimer();
    void fitToPanel();
    QAction* addItem(const char* name, const QString& caption, bool checkable, void (TFormComposite::*fn)());

    CompositeDefinition m_def;
    CompositeSettings m_settings;
    std::vector<CompositeValue> m_values;
    QTimer m_timer;
    bool m_timerFired = true;  // the first block after opening is shown at once
    CompositePaintBox* m_box = nullptr;
    std::vector<QAction*> m_actions;
};

/// The panel's step of per-block processing.
class CompositeStage : public acquisition::BlockStages {
public:
    explicit CompositeStage(TFormComposite& form, const config::Configuration& cfg) : m_form(form), m_cfg(cfg) {}
    void runStarting() override { m_form.acquisitionStarting(); }
    bool runPrepared(std::span<uint16_t> ring, const acquisition::BufferGeometry& g, bool recorderRun) override {
        (void)ring, (void)recorderRun;
        m_stride = g.numChn;
        return true;
    }
    void composite(const acquisition::BlockContext& ctx) override {
        m_form.onBlock(ctx.frames, m_stride, m_cfg.card.ChnFrq);
    }

private:
    TFormComposite& m_form;
    const config::Configuration& m_cfg;
    int32_t m_stride = 0;
};

/// Edits a copy of the panel's definition: one grid column per item.
class TFormConfComposite : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormConfComposite(configui::WindowContext& ctx, TFormComposite& panel, QWidget* parent);

    /// Grid rows of an item's fields.
    enum Row { RowChannel = 3, RowLabel = 4, RowDecimals = 5, RowValueKind = 6, RowAlarmKind = 7, RowValue1 = 8,
               RowValue2 = 9, RowCount = 10 };

    /// Loads the definition into the fields and the grid.
    void fill(const CompositeDefinition& d);
    /// The definition as the fields and the grid say now.
    CompositeDefinition readBack();
    void cellDoubleClicked(int row, int column);
    void itemCountEdited();
    void ButtonSaveClick();
    void ButtonLoadClick();
    void ButtonDefaultClick();
    void ButtonOKClick();

    QTableWidget* grid() const { return m_grid; }

private:
    void fillColumn(int column, const CompositeItem& it);

    TFormComposite& m_panel;
    CompositeDefinition m_edit;
    QLineEdit* m_itemNum = nullptr;
    QLineEdit* m_colNum = nullptr;
    QLineEdit* m_fontSize = nullptr;
    QLineEdit* m_charNum = nullptr;
    QTableWidget* m_grid = nullptr;
};

/// Adds "组合显示面板" (`menuViewComposite`).
void registerCompositeCommand(TFormComposite& form, configui::CommandRegistry& reg);

}  // namespace movanta::display
