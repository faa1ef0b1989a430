/*
 * Holds the fixed tables that describe the main window's commands with their enabling rules, the
 * menus, shortcuts, toolbars and display check boxes. The command id ties them together: the other
 * tables refer to commands by id, and findCommand turns an id into its texts and rule, which
 * ruleAllows can then judge. The tables are constant, and the functions hand out references or
 * pointers into them that stay valid while the program runs. The first use must come after the
 * tables have been initialised.
 */
#include "app/CommandTable.h"

#include <Qt>
#include <unordered_map>

namespace {

using R = CommandRule;

// In a menu text, & marks the access key, && stands for a plain ampersand, and the part after the
// tab shows the shortcut. That part is only text: the key itself is listed in kAccelerators, so
// both must change together. The last field is null for the recent-files entry and for the
// commands without a menu item, so readers must allow null.
const std::vector<CommandDef> kCommands = {
    // &File
    {57601, R::A, "&Open...\tCtrl+O", "Open File"},
    {32820, R::Me, "&Save\tCtrl+S", "Save"},
    {32821, R::Me, "Save &As...\tCtrl+Shift+S", "Save As"},
    {32907, R::Pe, "&Reload 3D Model...\tCtrl+U", "Reload 3D Model"},
    {32841, R::Me, "&Import Additional ZDK File...\tCtrl+I", "Import Additional ZDK File"},
    {32824, R::P, "&Pattern: Single File (dxf,svg,eps,emf,png,jpg,bmp,tiff)...", "Export Pattern"},
    {32893, R::P, "Pattern: Per &Sheet (dxf,svg,pdf,png,jpg,bmp,tiff)...\tCtrl+Shift+E", "Export Pattern per Sheet"},
    {32840, R::Me, "&Read-only (zdk)...", "Export Read-only File"},
    {32896, R::P, "3D Model && Image for Texture Editing (obj, bmp)...", "Export 3D Model and Texture Image"},
    {32925, R::M, "Au&thor Info...", "Author Info"},
    {32834, R::M, "Document In&fo...", "Document Info"},
    {32773, R::A, "Pri&nt Settings...", "Print Settings"},
    {57607, R::P, "&Print...\tCtrl+P", "Print"},
    {32955, R::P, "Print to P&DF...\tCtrl+Shift+P", "Print to PDF"},
    {57609, R::P, "Print Pre&view", "Print Preview"},
    {57606, R::A, "Printer Set&up...", "Printer Setup"},
    {32956, R::A, "Switch to Viewer Mode", "Switch to Viewer Mode"},
    {57616, R::A, "Recently Used Files", nullptr},
    {57665, R::A, "E&xit", "Exit"},
    // &3D Model
    {32813, R::D, "&Specify Cutline Edges", "Specify Cutting Edges"},
    {32823, R::D, "Su&bdivide Edges and Make Them Smooth", "Subdivide Edges and Make Them Smooth"},
    {32836, R::D, "Simple Shape &Editing", "Edit Model"},
    {32828, R::D, "&Single Edge", "Pick single edge"},
    {32830, R::D, "Shortest &Path between Two Points", "Pick edges between two points"},
    {32819, R::D, "&Also Select Symmetrical Edges", "Select Symmetrical Pair"},
    {32850, R::D, "&Reset Cutline Edges", "Reset Cutline Edges"},
    {32876, R::M, "&Set Scale...", "Set Scale"},
    {33014, R::Ma, "Scale 3D &Model by Dragging", "Scale 3D Model by Dragging"},
    {32889, R::M, "Scale &Up 10%\tCtrl+Shift+L", "Scale Up 10%"},
    {32890, R::M, "Scale &Down 10%\tCtrl+Shift+J", "Scale Down 10%"},
    {33020, R::Ma, "Mo&ve/Rotate Model by Dragging", "Move/Rotate Model by Dragging"},
    {33016, R::Ma, "&Load...", "Load Reference Model"},
    {33017, R::MaPrevious, "Load &Previous", "Load Previous Reference Model"},
    {33022, R::A, "&How to Create Your Own Avatar Model...", "How to Create Your Own Avatar Model"},
    {33018, R::RM, "&Clear", "Clear Reference Model"},
    {33019, R::RM, "&Show", "Show Reference Model"},
    {33021, R::RM, "&Opacity...", "Reference Model Opacity"},
    {32779, R::M, "&Lighting", "Turn Light On"},
    {32772, R::M, "Show &Faces", "Show Faces"},
    {32771, R::M, "Show E&dges", "Show Edges"},
    {32958, R::M, "Show Dimensio&n Lines", "Show Dimension Frame"},
    {32857, R::M, "Reset Model Vie&w\tCtrl+W", "Reset Model View"},
    {32911, R::A, "View Set&up...", "View Setup"},
    {32832, R::Me, "Show &Object List...", "Show Object List"},
    {32809, R::D, "Change &Model Coordinates", "Change Model Coordinates"},
    {32869, R::D, "Invert &U-coordinate of Texture", "Invert U-coordinate of Texture"},
    {32868, R::D, "Invert &V-coordinate of Texture", "Invert V-coordinate of Texture"},
    {32784, R::D, "Invert &Faces", "Invert Faces"},
    {32875, R::D, "&Join Adjacent Isolated Edges", "Join Adjacent Isolated Edges"},
    {32936, R::D, "Separa&te All Faces", "Separate All Faces"},
    {32953, R::P, "Folding/Unfolding An&imation\tCtrl+Shift+A", "Folding/Unfolding Animation"},
    // &2D Layout
    {32829, R::Pe, "Select and &Move\tCtrl+M", "Select and Move"},
    {32826, R::Pe, "&Rotate Parts\tCtrl+R", "Rotate Parts"},
    {32839, R::Pe, "&Join/Disjoin Faces\tCtrl+N", "Join/Disjoin Faces"},
    {32879, R::Pe, "&Edge Color\tCtrl+E", "Edge Color"},
    {32812, R::Pe, "&Flaps\tCtrl+F", "Flaps"},
    {32851, R::Pe, "&Text\tCtrl+T", "Text"},
    {32858, R::P, "Part List && 2D/3D &Correspondence\tCtrl+K", "Part List and 2D/3D Correspondence"},
    {32944, R::P, "Meas&ure\tCtrl+Shift+M", "Measure"},
    {32880, R::Pe, "&Insert Image...", "Insert Image"},
    {33007, R::S1, "&Zoom to Selected Objects\tF4", "Zoom to Selected Objects"},
    {32816, R::P, "Fit All to &Window\tF3", "Fit All to Window"},
    {33011, R::F, "Flip Selected &Parts in Both 2D and 3D", "Flip Selected Parts"},
    {32951, R::UG, "&Ungroup\tCtrl+Shift+G", "Ungroup"},
    {32950, R::G, "&Group\tCtrl+G", "Group"},
    {33008, R::P, "Select &All\tCtrl+A", "Select All"},
    {33006, R::P, "Fin&d Text\tCtrl+Shift+F", "Find Text"},
    {32899, R::Pe, "&Join Nearby Edges...", "Join Nearby Edges"},
    {32827, R::Pe, "&Re-layout Parts...", "Re-layout Parts"},
    {32799, R::P, "&Copy Pattern to Clipboard", "Copy Pattern to Clipboard"},
    // &Others
    {32802, R::MPe, "&Mirror the Model and Pattern (3D and 2D)", "Mirror the Model and Pattern"},
    {32849, R::U, "&Undo\tCtrl+Z", "Undo"},
    {57644, R::R, "&Redo\tCtrl+Y", "Redo"},
    {32781, R::D, "Un&fold", "Unfold"},
    {32782, R::Pe, "Undo Unf&old", "Undo Unfold"},
    {32817, R::A, "&Split Window", "Split Window"},
    {32818, R::A, "Show 2D &Layout Only\tF2", "Single Window"},
    // &Settings (32773 is already listed under &File)
    {32833, R::M, "&Texture...", "Texture"},
    {32846, R::A, "&Page...", "Page Settings"},
    {32778, R::A, "&Other Settings...", "Other Settings"},
    {32962, R::A, "&Millimeters", "Millimeters"},
    {32964, R::A, "&Inches", "Inches"},
    {32968, R::A, "&Normal", "Normal Toolbar"},
    {32969, R::A, "&Large", "Large Toolbar"},
    {32783, R::A, "&Reset Position", "Reset Toolbar Position"},
    {33001, R::A, "&Language...", "Language"},
    {33012, R::A, "&Dark Mode", "Dark Mode"},
    {33002, R::A, "E&xport Settings...", "Export Settings"},
    {33003, R::A, "I&mport Settings...", "Import Settings"},
    {32859, R::A, "&Reset to Default", "Reset to Default"},
    // &Cut
    {32774, R::A, "&Show Registration Marks", "Show Registration-mark"},
    {32883, R::A, "&Registration Mark Settings...", "Registration-mark Settings"},
    {32943, R::P, "Export &DXF for the Cutting Plotter...", "Export DXF for the Cutting Plotter"},
    {32884, R::A, "&How to Cut with the Cutting Plotter...", "How to Cut with the Cutting Plotter"},
    // &Help
    {32780, R::A, "&Usage Guide...\tF1", "Usage Guide"},
    {32874, R::A, "Plivota Doderore's &Webpage...", "Plivota Doderore's Webpage"},
    {32888, R::A, "&Check for Updates...", "Check for Updates"},
    {57664, R::A, "&Version Info...", "Version Info"},
    // Commands without a menu item
    {32822, R::P, "Show Flaps", nullptr},
    {33000, R::P, "Merge Adjacent Flaps", nullptr},
    {32815, R::P, "Show Edge ID", nullptr},
    {32948, R::P, "Show Folding Angle", nullptr},
    {32856, R::P, "Show Page Number", nullptr},
    {32927, R::P, "Show Part Names", nullptr},
    {32914, R::A, "Show Grid", nullptr},
    {33024, R::A, "Snap to Grid", nullptr},
    {32915, R::A, "Show Guide Line", nullptr},
    {32837, R::M, "Set Materials to Faces", nullptr},
    {32924, R::P, "Extend beyond Outline (Bleed)", nullptr},
    {32935, R::P, "Apply Print Transparency", nullptr},
    {32954, R::P, "Highlight fold lines with thick lines", nullptr},
    {32906, R::P, "Check Overlapping Parts", nullptr},
    {33015, R::M, "Hide nearly flat folding lines", nullptr},
    {32843, R::P, "Emphasize Opening of Edges", nullptr},
    {32937, R::S2, "Align Left", nullptr},
    {32938, R::S2, "Align Right", nullptr},
    {32939, R::S2, "Align Top", nullptr},
    {32940, R::S2, "Align Bottom", nullptr},
    {32946, R::S2, "Align Horizontal Center", nullptr},
    {32947, R::S2, "Align Vertical Center", nullptr},
    {33004, R::S2, "Align Horizontally", nullptr},
    {33005, R::S2, "Align Vertically", nullptr},
    {32941, R::S1, "Rotate Left 90 deg", nullptr},
    {32942, R::S1, "Rotate Right 90 deg", nullptr},
    {32814, R::D, "Specify Non-cutting Edges", nullptr},
    {32825, R::M, "Hide Faces", nullptr},
    {32886, R::P, "Set the scale of the pattern for cutting", nullptr},
    {32912, R::P, "Part List", nullptr},
};

using E = MenuEntry;
// Carries only the id; the text and the rule are found through findCommand, so they are written
// down once however many menus show the command.
constexpr E cmd(int id) { return {E::Command, id, nullptr}; }
constexpr E sep() { return {E::Separator, 0, nullptr}; }
// Opens a level that lasts until the matching end(). The title is stored here because a popup has
// no command id.
constexpr E popup(const char* title) { return {E::PopupBegin, 0, title}; }
constexpr E end() { return {E::PopupEnd, 0, nullptr}; }

// A flat list that describes a tree: popup() goes one level down, end() one level up, and the two
// must balance. In &File, &Export opens a second level; the first end() closes &Export and the
// later one closes &File. A missing end() would put the following top-level menus inside the one
// left open. Print Settings (32773) appears under both &File and &Settings and shares a single
// command entry.
const std::vector<MenuEntry> kMainMenu = {
    popup("&File"),
    cmd(57601), cmd(32820), cmd(32821), sep(), cmd(32907), cmd(32841), sep(),
    popup("&Export"), cmd(32824), cmd(32893), sep(), cmd(32840), sep(), cmd(32896), end(),
    sep(), cmd(32925), cmd(32834), sep(), cmd(32773), cmd(57607), cmd(32955), cmd(57609), cmd(57606), sep(),
    cmd(32956), sep(), cmd(57616), sep(), cmd(57665),
    end(),
    popup("&3D Model"),
    popup("&Edit Mode"), cmd(32813), cmd(32823), cmd(32836), end(),
    popup("Edge &Selection Method"), cmd(32828), cmd(32830), sep(), cmd(32819), end(),
    cmd(32850), sep(),
    popup("S&cale"), cmd(32876), cmd(33014), sep(), cmd(32889), cmd(32890), sep(), cmd(33020), end(),
    popup("Reference &Model (Avatar)"), cmd(33016), cmd(33017), cmd(33022), sep(), cmd(33018), cmd(33019),
    cmd(33021), end(),
    sep(), cmd(32779), cmd(32772), cmd(32771), cmd(32958), sep(), cmd(32857), cmd(32911), cmd(32832), sep(),
    popup("Chan&ge Coordinates"), cmd(32809), sep(), cmd(32869), cmd(32868), cmd(32784), sep(), cmd(32875),
    cmd(32936), end(),
    sep(), cmd(32953),
    end(),
    popup("&2D Layout"),
    popup("&Edit Mode"), cmd(32829), cmd(32826), cmd(32839), cmd(32879), cmd(32812), cmd(32851), cmd(32858),
    cmd(32944), end(),
    sep(), cmd(32880), sep(), cmd(33007), cmd(32816), sep(), cmd(33011), sep(), cmd(32951), cmd(32950), sep(),
    cmd(33008), cmd(33006), sep(), cmd(32899), cmd(32827), sep(), cmd(32799),
    end(),
    popup("&Others"),
    cmd(32802), sep(), cmd(32849), cmd(57644), sep(), cmd(32781), cmd(32782), sep(), cmd(32817), cmd(32818),
    end(),
    popup("&Settings"),
    cmd(32833), cmd(32846), cmd(32773), cmd(32778), sep(),
    popup("&Unit of Length"), cmd(32962), cmd(32964), end(),
    popup("Tool&bar"), cmd(32968), cmd(32969), sep(), cmd(32783), end(),
    cmd(33001), cmd(33012), sep(), cmd(33002), cmd(33003), sep(), cmd(32859),
    end(),
    popup("&Cut"),
    cmd(32774), cmd(32883), sep(), cmd(32943), sep(), cmd(32884),
    end(),
    popup("&Help"),
    cmd(32780), cmd(32874), sep(), cmd(32888), sep(), cmd(57664),
    end(),
};

// The whole menu sits inside one outer popup, with &Grouping nested in it. It offers the same
// eight edit modes as the &Edit Mode popup of &2D Layout, but Edge Color (32879) comes after 32858
// instead of before Flaps.
const std::vector<MenuEntry> kContextMenu = {
    popup("Context"),
    cmd(32829), cmd(32826), cmd(32839), cmd(32812), cmd(32851), cmd(32858), cmd(32879), cmd(32944), sep(),
    popup("&Grouping"), cmd(32950), cmd(32951), end(),
    end(),
};

// Modifiers as plain integers, so that a shortcut is one int: their bits lie above the key codes,
// and OR adds them without disturbing the key.
constexpr int C = Qt::CTRL;
constexpr int S = Qt::SHIFT;
constexpr int ALT = Qt::ALT;

// C | S | Key_S (Save As) differs from C | Key_S (Save) by the Shift bit alone. Every shortcut
// named in a menu text has its row here. Ctrl+B (32914) is bound although no menu text shows it,
// and 57634 and 57643 have no row in kCommands, so findCommand returns null for them.
const std::vector<AcceleratorDef> kAccelerators = {
    {C | Qt::Key_O, 57601}, {C | Qt::Key_S, 32820}, {C | S | Qt::Key_S, 32821}, {C | Qt::Key_U, 32907},
    {C | Qt::Key_I, 32841}, {C | S | Qt::Key_E, 32893}, {C | Qt::Key_P, 57607}, {C | S | Qt::Key_P, 32955},
    {C | S | Qt::Key_L, 32889}, {C | S | Qt::Key_J, 32890}, {C | Qt::Key_W, 32857}, {C | S | Qt::Key_A, 32953},
    {C | Qt::Key_M, 32829}, {C | Qt::Key_R, 32826}, {C | Qt::Key_N, 32839}, {C | Qt::Key_E, 32879},
    {C | Qt::Key_F, 32812}, {C | Qt::Key_T, 32851}, {C | Qt::Key_K, 32858}, {C | S | Qt::Key_M, 32944},
    {Qt::Key_F4, 33007}, {Qt::Key_F3, 32816}, {C | S | Qt::Key_G, 32951}, {C | Qt::Key_G, 32950},
    {C | Qt::Key_A, 33008}, {C | S | Qt::Key_F, 33006}, {C | Qt::Key_Z, 32849}, {C | Qt::Key_Y, 57644},
    {Qt::Key_F2, 32818}, {Qt::Key_F1, 32780}, {C | Qt::Key_B, 32914}, {C | Qt::Key_C, 57634},
    {ALT | Qt::Key_Backspace, 57643},
};

// The second numbers of the commands run from 0 to 17 without a gap. Pairs with id 0 are no
// commands and stand outside that count, so a reader must test for id 0 before looking an id up.
const std::vector<ToolbarButton> kBar1000 = {
    {57601, 0}, {32820, 1}, {0, 6}, {32779, 2}, {32837, 3}, {32772, 4}, {32771, 5}, {32958, 6}, {0, 6},
    {32830, 7}, {32828, 8}, {0, 6}, {32813, 9}, {32823, 10}, {32836, 11}, {32819, 12}, {32857, 13}, {0, 6},
    {32774, 14}, {32883, 15}, {0, 6}, {32817, 16}, {32818, 17},
};
const std::vector<ToolbarButton> kBar1001 = {
    {32829, 0}, {32826, 1}, {32839, 2}, {32879, 3}, {32812, 4}, {32851, 5}, {32880, 6}, {32858, 7}, {32849, 8},
    {57644, 9}, {0, 6}, {32954, 10}, {32816, 11}, {32827, 12}, {32856, 13}, {32824, 14}, {32799, 15}, {57607, 16},
};
// Each command here depends on the selection through rule S1, S2, G or UG, so with nothing
// selected none of them is allowed. With one ungrouped part selected, only the two rotations
// (32941 and 32942) pass.
const std::vector<ToolbarButton> kBar1002 = {
    {32937, 0}, {32946, 1}, {32938, 2}, {32939, 3}, {32947, 4}, {32940, 5}, {33004, 6}, {33005, 7}, {0, 0},
    {32941, 8}, {32942, 9}, {0, 0}, {32950, 10}, {32951, 11},
};
// The second numbers do not follow the order here: 32774 and 32883 carry 15 and 16 but stand
// before 12, 13 and 14. An entry that is moved must keep its number instead of being renumbered by
// position.
const std::vector<ToolbarButton> kBar1004 = {
    {57601, 0}, {32837, 1}, {32924, 2}, {32815, 3}, {32843, 4}, {32779, 5}, {32954, 6}, {32856, 7}, {32927, 8},
    {32911, 9}, {32857, 10}, {57607, 11}, {32774, 15}, {32883, 16}, {32817, 12}, {32818, 13}, {32925, 14},
};
// Lets toolbarButtons return a reference even for an unknown bar, where a local vector would be
// destroyed on return.
const std::vector<ToolbarButton> kNoBar;

// The labels belong to the check boxes and may differ from the command texts: 33000 reads
// "Auto-merge Adjacent Flaps" here and "Merge Adjacent Flaps" in kCommands. Each id has a case in
// commandCheckState, so each box gets true or false rather than nullopt; a new row needs a case
// there too.
const std::vector<CheckBoxDef> kDisplayOptions = {
    {32822, "Flaps"}, {33000, "Auto-merge Adjacent Flaps"}, {32815, "Edge ID"}, {32948, "Fold Angle"},
    {32856, "Page Number"}, {32927, "Part Name"}, {32914, "Grid"}, {33024, "Snap to Grid"}, {32915, "Guide"},
    {32837, "Texture and Color"}, {32924, "Extend beyond Outline (Bleed)"}, {32935, "Apply Print Transparency"},
    {32954, "Fold Line Emphasis"}, {32906, "Check Overlapping Parts"}, {33015, "Hide nearly flat folding lines"},
};

} // namespace

// The rules in the table make some commands exclude each other. With a model and no pattern, D
// allows Unfold (32781) and Pe refuses Undo Unfold (32782); once a pattern exists it is the
// reverse, as long as viewer mode is off.
const std::vector<CommandDef>& commandTable()
{
    return kCommands;
}

// Uses a hash index instead of scanning the table. Null means that the id has no command entry, as
// for 57634 or the 0 of a separator.
const CommandDef* findCommand(int id)
{
    // Built once, on the first call. The pointers stay good because kCommands is constant and its
    // elements never move.
    static const std::unordered_map<int, const CommandDef*> index = [] {
        std::unordered_map<int, const CommandDef*> map;
        // emplace keeps the first entry for an id, so a repeated id would leave the later row out
        // of reach of findCommand. Ids must therefore be unique in the table.
        for (const CommandDef& def : kCommands) map.emplace(def.id, &def);
        return map;
    }();
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

const std::vector<MenuEntry>& mainMenuEntries()
{
    return kMainMenu;
}

const std::vector<MenuEntry>& contextMenuEntries()
{
    return kContextMenu;
}

const std::vector<AcceleratorDef>& acceleratorTable()
{
    return kAccelerators;
}

// True for Ctrl+C and Alt+Backspace, the two rows of kAccelerators whose ids kCommands does not
// define. Another shortcut without a command entry would have to be added here as well.
bool isUnhandledAccelerator(int commandId)
{
    return commandId == 57634 || commandId == 57643;
}

// Any id but the four below, 1003 included, gives the empty list, so a caller can loop over the
// result without a check.
const std::vector<ToolbarButton>& toolbarButtons(int barId)
{
    switch (barId) {
    case 1000: return kBar1000;
    case 1001: return kBar1001;
    case 1002: return kBar1002;
    case 1004: return kBar1004;
    default: return kNoBar;
    }
}

// The resource numbers do not follow the bar order: 1001 maps to 499 and 1002 to 498. The cases
// must match those of toolbarButtons, and 0 stands for no picture.
int toolbarPictureResource(int barId)
{
    switch (barId) {
    case 1000: return 497;
    case 1001: return 499;
    case 1002: return 498;
    case 1004: return 500;
    default: return 0;
    }
}

const std::vector<CheckBoxDef>& displayOptionsChecks()
{
    return kDisplayOptions;
}
