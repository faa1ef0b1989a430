#pragma once

// The launcher's own texts in the seven interface languages. The launcher speaks the language
// chosen in its dialog (or, before a choice, the one preselected from the desktop), and the
// stored language when it shows no dialog.

#include <string>

enum class LauncherText {
    Title,         // the dialog's caption
    Language,      // the label of the language list
    LaterNote,     // where the language can be changed later
    Ok,
    Cancel,
    NotFound,      // no designer to start; the paths looked at follow, one a line
    CannotStart,   // the designer was found but did not start; its path follows
};

// The text in language 0 to 6 (UTF-8); English for any other number.
std::string launcherText(LauncherText text, int language);
