#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "core/hooks/ProgressSink.h"
#include "platform/Format.h"

// How the model, work-file, unfolding and import code reaches the user. The program installs
// its Qt implementation with setCoreUi(); tests install a recording double. Without either,
// a silent default answers every question with its default button.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { Ok, Cancel, Yes, No };

// Windows and lists that core code asks to refresh after it changed the document.
enum class RefreshTarget {
    ObjectList,     // the object list window
    MaterialList,   // the texture / material window
    PartList,       // the part list window (refill from the pattern)
    PartSelection,  // the part list window (selection only)
    StatusBar,
    RenderSettings, // the display settings window (enables the gap slider)
    EditMode,       // the 2D tool state
    PageGrid,       // the 2D view's page grid
};

class CoreUi {
public:
    virtual ~CoreUi() = default;

    // Shows `text` (already translated and formatted). `stringId` is the string number the text
    // came from, 0 for fixed texts; it lets tests and logs identify the message.
    virtual MsgResult message(int stringId, const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                              MsgIcon icon = MsgIcon::None) = 0;
    // Shows `text` in the message box whose check box suppresses the message in future (dialog
    // 283); returns true when the user ticked the box. By default a plain message, never ticked.
    virtual bool messageWithCheckBox(int stringId, const std::string& text)
    {
        message(stringId, text, MsgButtons::Ok, MsgIcon::None);
        return false;
    }
    // Shows `text` with OK and Cancel and a do-not-show-again check box (dialog 327); `ticked`
    // receives the box's state whatever the answer. By default a plain OK/Cancel message whose
    // box is never ticked.
    virtual MsgResult messageWithCheckBoxOkCancel(int stringId, const std::string& text, bool& ticked)
    {
        ticked = false;
        return message(stringId, text, MsgButtons::OkCancel, MsgIcon::None);
    }
    // Asks for a password; false when cancelled. The text is never logged.
    virtual bool askPassword(const std::string& prompt, std::string& password) = 0;
    // Refreshes a window or list of the program.
    virtual void refresh(RefreshTarget target) = 0;
    // Sends an update hint to every view of the document.
    virtual void updateAllViews(int hint) = 0;
    // Creates the progress window for a long operation (visible at once).
    virtual std::unique_ptr<ProgressSink> createProgress(const std::string& title) = 0;
};

// The installed implementation (a silent default when none was installed).
CoreUi& coreUi();
// Installs `ui` (not owned); null restores the silent default. Returns the previous one.
CoreUi* setCoreUi(CoreUi* ui);

// Shows string `id` (formatted with `args`) through coreUi().
MsgResult showMessage(int id, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                      std::initializer_list<FormatArg> args = {});
