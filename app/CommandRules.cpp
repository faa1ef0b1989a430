/*
 * Decides from one CommandState snapshot whether a command is enabled, whether it shows a check
 * mark and which single view comes next. The functions change nothing and keep no state between
 * calls, so a caller needs a fresh snapshot after the program changes.
 */
#include "app/CommandRules.h"

// Among the selection rules only G looks at viewer mode; S1, S2, UG and F can hold there too.
bool ruleAllows(CommandRule rule, const CommandState& s)
{
    switch (rule) {
    case CommandRule::A: return true;
    case CommandRule::M: return s.model;
    case CommandRule::P: return s.pattern;
    case CommandRule::Me: return s.model && !s.viewerMode;
    case CommandRule::Pe: return s.pattern && !s.viewerMode;
    case CommandRule::D: return s.model && !s.pattern && !s.viewerMode;
    case CommandRule::MPe: return s.model && s.pattern && !s.viewerMode;
    case CommandRule::Ma: return s.model && !s.viewerMode && !s.animation;
    case CommandRule::S1: return s.selectionCount >= 1;
    case CommandRule::S2: return s.selectionCount > 1;
    case CommandRule::G: return !s.viewerMode && s.selectionCount > 1;
    case CommandRule::UG: return s.selectionCount >= 1 && s.selectionHasGroup;
    case CommandRule::F: return s.selectionHasPart;
    case CommandRule::U:
        // With a pattern, its own lists count and viewer mode blocks them; without one, the
        // model's 3D lists count in either mode. Undo needs two steps where redo needs one:
        // undoSteps = 1 gives false, 2 gives true.
        return (!s.viewerMode && s.pattern && s.undoSteps > 1) || (s.model && !s.pattern && s.undo3DSteps > 1);
    case CommandRule::R:
        return (!s.viewerMode && s.pattern && s.redoSteps > 0) || (s.model && !s.pattern && s.redo3DSteps > 0);
    case CommandRule::T: return s.model && s.hideFlatFolds;
    case CommandRule::RM: return s.referenceModel;
    case CommandRule::MaPrevious: return ruleAllows(CommandRule::Ma, s) && s.referenceModelPathKnown;
    }
    // Reached only by a value outside the enumeration, which is then refused.
    return false;
}

// False means a check mark that is off now, nullopt a command without one. Ids that compare one
// field with different numbers act as a group: modelEditMode = 2 checks 32814 alone among the ids
// reading that field, and 0 checks none of them.
std::optional<bool> commandCheckState(int id, const CommandState& s)
{
    switch (id) {
    // 3D tools and edge selection
    case 32813: return s.modelEditMode == 1;
    case 32814: return s.modelEditMode == 2;
    case 32823: return s.modelEditMode == 3;
    case 32836: return s.modelEditMode == 4;
    case 33014: return s.modelEditMode == 5;
    case 33020: return s.modelEditMode == 6;
    case 32828: return s.edgeSelectMethod == 0;
    case 32830: return s.edgeSelectMethod == 1;
    case 32819: return s.selectSymmetricEdges;
    // 2D tools
    case 32829: return s.editMode == 1;
    case 32812: return s.editMode == 2;
    case 32826: return s.editMode == 3;
    case 32839: return s.editMode == 4;
    case 32851: return s.editMode == 5;
    case 32858: return s.editMode == 6;
    case 32879: return s.editMode == 7;
    case 32944: return s.editMode == 8;
    // 3D display
    case 33019: return s.showReferenceModel;
    case 32779: return s.lightingOn;
    case 32772: return s.showFaces;
    case 32825: return !s.showFaces;
    case 32771: return s.showEdges;
    case 32958: return s.showAssembledSize;
    case 32837: return s.faceDrawMode == 0;
    case 32954: return s.foldLineEmphasis;
    case 32843: return s.partsSeparateIndex != 0;
    case 32912: return s.partListVisible;
    // 2D display
    case 32822: return s.drawFlaps;
    case 33000: return s.autoMergeFlaps;
    case 32815: return s.showEdgeIds;
    case 32948: return s.showFoldAngles;
    case 32856: return s.showPageNumbers;
    case 32927: return s.dispPartsName;
    case 32914: return s.showGrid;
    case 33024: return s.snapToGrid;
    case 32915: return s.showGuide;
    case 32924: return s.bleed;
    case 32935: return s.applyTransparencyToEdgeDraw;
    case 32906: return s.checkOverlaps;
    case 33015: return s.hideFlatFolds;
    // settings
    case 32962: return s.lengthUnit == 0;
    case 32964: return s.lengthUnit == 1;
    case 32968: return !s.largeToolbar;
    case 32969: return s.largeToolbar;
    case 33012: return s.darkMode;
    case 32774: return s.showRegistrationMark;
    default: break;
    }
    return std::nullopt;
}

int nextSingleViewTarget(const CommandState& s)
{
    // The 0.01 margins avoid an exact comparison of doubles. A ratio of 1.0 gives 0 and 0.0 gives
    // 1, so the two single views alternate; a split such as 0.5 goes to 2D when there is a
    // pattern, otherwise to 3D.
    if (s.splitRatio > 0.99) return 0;
    if (s.splitRatio < 0.01) return 1;
    return s.pattern ? 0 : 1;
}
