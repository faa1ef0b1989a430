#pragma once

class QApplication;

// Qt settings that must be in place before the QApplication exists: shared OpenGL contexts
// between the 3D and 2D views and the default (compatibility) surface format.
void prepareApplicationAttributes();
// After the QApplication exists: numbers are read and written with a decimal point whatever
// the user's locale says.
void restoreNumericLocale();
