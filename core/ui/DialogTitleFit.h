#pragma once

// Dialogs wide enough for their titles: when a dialog window is first shown narrower than its
// title needs (the window system would cut the title short), it is widened, within its maximum
// width. Installed once on the application.

class QApplication;
class QString;

void installDialogTitleFit(QApplication& app);
// The width a dialog needs to show `title` in full beside the frame's buttons.
int dialogWidthForTitle(const QString& title);
