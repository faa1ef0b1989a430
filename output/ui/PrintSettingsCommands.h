#pragma once

#include "output/PrintSettingsValues.h"

// The settings commands around the print, registration-mark and dash dialogs: each fills its
// dialog from the options (or the given values) and stores the fields back on OK with the
// conversions and limits of output/PrintSettingsValues.h.

class CDotLineViewButton;
class QWidget;

// Print Settings: true after OK (the options and printWithoutFoldLines are updated).
bool runPrintSettings(QWidget* parent);
// Registration Mark Settings: true after OK.
bool runRegistrationMarkSettings(QWidget* parent);
// Edit Dashed Line Style for one dash pattern of six values: on OK the pattern is replaced and,
// when given, the preview button shows it. A pattern without a usable first pair becomes
// `fallback`. True after OK.
bool editDashPattern(QWidget* parent, double values[6], CDotLineViewButton* preview,
                     const std::array<double, 6>& fallback = kDefaultMountainDash);
