// The history commands of the main window: choosing and loading a record
// file (`menuSelectFault`), saving the block ring (`menuSave`) or the
// displayed range (`menuSaveCurrent`) as a record file, and the test
// condition window (`menuExpCondition`). One object owns their windows and
// the two texts kept between runs.
#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

#include "recording/history.h"

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::recordingui {

class TFormExpText;
class TFormFault;
class TFormFileInfo;

class HistoryWindows : public QObject {
    Q_OBJECT
public:
    /// Reads the test condition and save texts and hands the test condition
    /// to fault recording. Lives as long as the main window.
    explicit HistoryWindows(configui::WindowContext& ctx);

    void menuSelectFaultClick();
    void menuSaveClick();
    void menuSaveCurrentClick();
    void menuExpConditionClick();

    const recording::HistoryTexts& texts() const { return m_texts; }

protected:
    /// The main window closing: the texts and the place of an open test
    /// condition window go into the settings before they are written.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class SaveKind { Ring, Range };
    /// What a save writes, ready for the writer; or why it cannot.
    struct SaveJob;

    void loadConfirmed();
    void startSave(SaveKind kind);
    void saveConfirmed();
    SaveJob prepareSave(SaveKind kind);
    /// Tells the user why a save cannot go on; false when it can.
    bool refused(const SaveJob& job);
    TFormFileInfo* fileInfo();
    std::string recordDirectory() const;

    configui::WindowContext& m_ctx;
    recording::HistoryTexts m_texts;
    QPointer<TFormFault> m_fault;
    QPointer<TFormFileInfo> m_fileInfo;
    QPointer<TFormExpText> m_expText;
    SaveKind m_saveKind = SaveKind::Ring;
};

/// Adds `menuSelectFault`/`ToolButtonSelectFault`, `menuSave`,
/// `menuSaveCurrent`/`ToolButtonSaveCurrent` and `menuExpCondition`.
HistoryWindows* registerHistoryWindows(configui::WindowContext& ctx,
                                       configui::CommandRegistry& reg);

}  // namespace movanta::recordingui
