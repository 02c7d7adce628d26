// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A message box or Save dialog as it opens, as a watcher of the modals is told of it.
#include <string>
#include <vector>

#include "platform/qt/qt_window_system.h"

namespace platform::qt {

struct ShownBox {
    WindowHandle owner;
    std::string text;
    std::string caption;
    MessageButtons buttons;
    MessageIcon icon;
};

struct ShownSaveDialog {
    WindowHandle owner;
    std::string initialName;
    std::vector<std::string> nameFilters;
    std::string selectedFilter;
    std::string defaultSuffix;
    bool confirmsOverwrite;
};

}  // namespace platform::qt
