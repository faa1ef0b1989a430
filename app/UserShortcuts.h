#pragma once

// The nine user keyboard shortcuts (a capital letter with Alt, Ctrl and Shift as chosen) that the
// main window tries before its standard shortcuts, and the rows of their settings page.

#include <array>
#include <vector>

#include <QString>
#include <Qt>

#include "core/settings/Options.h"

// The shortcuts that are set (key not 0), in slot order: the main window's user table.
std::vector<UserAccel> buildUserAcceleratorTable();
// The command of the first entry of `table` that the key with exactly these modifiers hits;
// 0 when none. Only Alt, Ctrl and Shift count; any other modifier matches nothing.
int userShortcutCommand(const std::vector<UserAccel>& table, int qtKey, Qt::KeyboardModifiers modifiers);

// One row of the Keyboard Shortcuts page: the key text ("", " " or "A".."Z") and the modifiers.
struct ShortcutRow {
    QString key;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
};
// The page rows from the user table: a slot with a key shows it with its modifiers.
std::array<ShortcutRow, kUserAccelCount> shortcutRowsFromTable();
// Reads the rows back: a non-empty key text sets the key (0 unless it starts with A..Z) and the
// modifiers; an empty one clears the key and keeps the flags.
void applyShortcutRows(const std::array<ShortcutRow, kUserAccelCount>& rows);
