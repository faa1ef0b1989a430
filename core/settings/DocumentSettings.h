#pragma once

#include <cstdint>

#include "core/settings/Paper.h"

// Page, line and display settings that travel with the work file.
struct DocumentSettings {
    DocumentSettings();
    ~DocumentSettings();

    bool drawFlaps = true;
    bool showEdgeIds = false;
    bool showFoldAngles = false;
    bool omitFlatEdges = true;
    std::int32_t flatEdgeAngle = 175; // degrees
    bool drawWhiteLineBefore = false;
    std::int32_t mountainLineStyle = 3; // 0 solid, 1 None, 2 valley dashes, 3 mountain dashes
    std::int32_t valleyLineStyle = 2;
    std::int32_t cutLineStyle = 0;
    CPaper paper;
    double mountainDash[6] = {1, 1, -1, -1, -1, -1}; // dash, gap pairs; -1 ends the pattern
    double valleyDash[6] = {2, 1, 0.5, 1, -1, -1};
    bool bleed = false;
    double defaultFlapHeightMM = 3.0;
};
