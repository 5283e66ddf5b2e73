#pragma once

#include <QString>

#include <vector>

namespace app {

// One keyboard shortcut, mouse gesture or right-click action: the keys (or the menu entry), where
// it works, and what it does.
struct ShortcutHelp {
    QString keys;
    QString place;
    QString action;
};

// Every shortcut, gesture and right-click action the program has, in the order the F1 window and
// the README list them.
const std::vector<ShortcutHelp>& shortcut_help();

}  // namespace app
