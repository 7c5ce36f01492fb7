/*
 * Builds the frame every auxiliary window shares: a vertical layout with no margins and a menu
 * bar, hidden until something opens it. The first show puts the window at its stored place or,
 * when none is restored, at the top right of its screen. programClosing records visibility and
 * place once, then lets the subclass store its own settings.
 */
#include "display/ui/aux_window.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <QVBoxLayout>

#include "config/ui/form_geometry.h"
#include "config/ui/window_context.h"

namespace movanta::display {

AuxWindow::AuxWindow(configui::WindowContext& ctx, const QString& objectName, std::string formName,
                     const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_formName(std::move(formName)) {
    setObjectName(objectName);
    setWindowTitle(caption);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName("MainMenu");
    m_layout->setMenuBar(m_menuBar);
    // The window stays hidden after construction; open, openQuietly or the first housekeeping tick
    // shows it.
    hide();
}

void AuxWindow::open() {
    show();
    raise();
    activateWindow();
}

void AuxWindow::openQuietly() {
    // The attribute is set only around this show, so later calls to open still activate the
    // window.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void AuxWindow::setTopMost(bool on) {
    m_topMost = on;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides a shown window.
    if (shown) show();
}

void AuxWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Placing happens on the first show only; later shows keep wherever the user moved the window.
    if (m_placed) return;
    m_placed = true;
    if (configui::restoreFormGeometry(*this, m_ctx.store(), m_formName, 100)) return;
    // First opening: the top right corner of the screen, clear of the main
    // window's menus and tool bar.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Right-aligns the frame on the available area; std::max keeps the left edge on screen
        // when the frame is wider than the screen.
        move(std::max(a.left(), a.right() - frameGeometry().width()), a.top());
    }
}

void AuxWindow::programClosing() {
    // Repeated calls do nothing, so the visibility recorded by the first call stands.
    if (m_closed) return;
    m_closed = true;
    m_openAtExit = isVisible();
    // A window never shown this run has not been placed, so it writes no geometry.
    if (m_placed) configui::storeFormGeometry(*this, m_ctx.store(), m_formName);
    storeSettings();
}

}  // namespace movanta::display
