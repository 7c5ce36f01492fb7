// What the auxiliary windows (composite panel, X-Y plot, second waveform
// window) share: made with the main window and kept hidden, "Form" + name
// as object name, their place under `\FormSize`, a top-most state, and a
// flag in their own settings key that says they were open at the last exit,
// so that the first housekeeping tick opens them again.
#pragma once

#include <QWidget>

#include <string>

class QMenuBar;
class QVBoxLayout;

namespace movanta::configui {
class WindowContext;
}

namespace movanta::display {

class AuxWindow : public QWidget {
    Q_OBJECT
public:
    /// `formName` names the place under `\FormSize` ("Form" + formName + "_Top" …).
    AuxWindow(configui::WindowContext& ctx, const QString& objectName, std::string formName, const QString& caption,
              QWidget* parent);

    configui::WindowContext& context() const { return m_ctx; }
    const std::string& formName() const { return m_formName; }

    /// Shows the window (placed where it was last) and brings it to the front.
    void open();
    /// Shows the window without taking the focus from the window the user
    /// works in (opened by itself: at start-up or when a run starts).
    void openQuietly();
    /// Keeps the window above the others, or not.
    void setTopMost(bool on);
    bool topMost() const { return m_topMost; }
    /// Whether the window was open when the program last ended (set as it ends).
    bool wasOpenAtExit() const { return m_openAtExit; }
    void setWasOpenAtExit(bool open) { m_openAtExit = open; }
    /// The program ends: remember whether the window is open and where it is,
    /// then store the window's settings.
    void programClosing();

protected:
    /// The window's own settings go to the store (the program saves the store).
    virtual void storeSettings() = 0;
    QMenuBar* menuBar() const { return m_menuBar; }
    QVBoxLayout* body() const { return m_layout; }
    void showEvent(QShowEvent* e) override;

private:
    configui::WindowContext& m_ctx;
    std::string m_formName;
    QMenuBar* m_menuBar = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_topMost = false;
    bool m_openAtExit = false;
    bool m_placed = false;
    bool m_closed = false;
};

}  // namespace movanta::display
