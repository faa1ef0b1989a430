#pragma once

// The main window's commands as data: every command with its rule and texts, the main menu,
// the context menu 119, the accelerator table 108, the toolbars and the Display Options bar.

#include <vector>

#include "app/CommandRules.h"

struct CommandDef {
    int id;
    CommandRule rule;
    const char* text;    // menu text (with & and \t key), or the tooltip of a command without a menu item
    const char* tooltip; // English tooltip when the string table has none; may be null
};

// The 128 commands of the main window, menu commands first in menu order.
const std::vector<CommandDef>& commandTable();
// The row of a command id, or null.
const CommandDef* findCommand(int id);

struct MenuEntry {
    enum Kind { Command, Separator, PopupBegin, PopupEnd };
    Kind kind;
    int id;           // command id of a Command entry
    const char* text; // title of a popup
};
// The main menu (resource 108) and the context menu 119 (one popup holding the 2D tools).
const std::vector<MenuEntry>& mainMenuEntries();
const std::vector<MenuEntry>& contextMenuEntries();

// Accelerator table 108: Qt key combinations and their commands, in table order (33 keys).
struct AcceleratorDef {
    int key; // Qt::Key | Qt::KeyboardModifiers
    int commandId;
};
const std::vector<AcceleratorDef>& acceleratorTable();
// Commands of the table that have no handler anywhere; they get no shortcut, so the keys
// reach the focused view.
bool isUnhandledAccelerator(int commandId);

// One toolbar position: a command with its picture, or a separator (commandId 0) of the
// given width in pixels (0 = the default).
struct ToolbarButton {
    int commandId;
    int pictureOrWidth;
};
// Bars 1000, 1001, 1002 and 1004; empty for other ids.
const std::vector<ToolbarButton>& toolbarButtons(int barId);
// The PNG resource of a toolbar's picture strip (497, 499, 498, 500), 0 for other ids.
int toolbarPictureResource(int barId);
// The fifteen check boxes of the Display Options bar (1005) in order, with their texts.
struct CheckBoxDef {
    int commandId;
    const char* text;
};
const std::vector<CheckBoxDef>& displayOptionsChecks();
