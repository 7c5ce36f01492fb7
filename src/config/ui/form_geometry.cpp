#include "config/ui/form_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "base/settings_store.h"
#include "config/persistence.h"

namespace movanta::configui {

bool restoreFormGeometry(QWidget& window, base::SettingsStore& store, const std::string& formName, int minSize) {
    const std::string p = "Form" + formName;
    const base::SettingsKey k = store.key("FormSize");
    if (!k.has(p + "_Top") && !k.has(p + "_Left") && !k.has(p + "_Width") && !k.has(p + "_Height")) return false;
    const QRect now = window.geometry();
    config::WindowGeometry g =
        config::readFormGeometry(store, formName, {now.top(), now.left(), now.width(), now.height()});
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        g.left -= s.left();
        g.top -= s.top();
        g = config::fitToScreen(g, s.width(), s.height(), minSize);
        g.left += s.left();
        g.top += s.top();
    }
    window.setGeometry(g.left, g.top, std::max(g.width, minSize), std::max(g.height, minSize));
    return true;
}

void storeFormGeometry(const QWidget& window, base::SettingsStore& store, const std::string& formName) {
    const QRect r = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    config::writeFormGeometry(store, formName, {r.top(), r.left(), r.width(), r.height()});
}

}  // namespace movanta::configui
