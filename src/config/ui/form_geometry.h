// The place of a window under `\FormSize` ("Form" + name + "_Top", "_Left",
// "_Width", "_Height"), pulled back onto the screen when it is restored.
#pragma once

#include <string>

class QWidget;

namespace movanta::base {
class SettingsStore;
}

namespace movanta::configui {

/// Restores a stored place; does nothing and returns false when nothing was
/// stored. A place stored on a screen that is gone, or by a larger desktop,
/// is pulled back onto the primary screen so that the window can be reached.
bool restoreFormGeometry(QWidget& window, base::SettingsStore& store, const std::string& formName, int minSize);
/// Stores the window's normal place (not the maximised one).
void storeFormGeometry(const QWidget& window, base::SettingsStore& store, const std::string& formName);

}  // namespace movanta::configui
