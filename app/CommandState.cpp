/*
 * Copies the current document's facts and the program's tool and option globals into one
 * CommandState, which the command rules then read instead of the live data. Without a document,
 * the document fields keep the structure's defaults, so model and pattern are false. The copy does
 * not follow later changes, so it must be taken anew when the state may have moved on.
 */
#include "app/CommandRules.h"

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

CommandState captureCommandState(bool partListVisible)
{
    CommandState s;
    if (const GFdoc* doc = g_pGFdoc) {
        s.model = doc->model != nullptr;
        s.pattern = doc->pattern != nullptr;
        s.animation = doc->animationActive;
        // Counts null entries too, while the loop below skips them. A selected group and a
        // selected part give a count of 2 and set both flags.
        s.selectionCount = static_cast<int>(doc->selection.size());
        for (const TKelement* element : doc->selection) {
            if (!element) continue;
            s.selectionHasGroup = s.selectionHasGroup || element->kind == kElementGroup;
            s.selectionHasPart = s.selectionHasPart || element->kind == kElementPart;
        }
        s.referenceModel = doc->referenceModel != nullptr;
        s.hideFlatFolds = doc->settings.omitFlatEdges;
        s.undoSteps = doc->undoStepCount();
        s.redoSteps = static_cast<int>(doc->redoList.size());
        s.undo3DSteps = doc->undo3DStepCount();
        s.redo3DSteps = static_cast<int>(doc->redo3DList.size());
        s.drawFlaps = doc->settings.drawFlaps;
        s.showEdgeIds = doc->settings.showEdgeIds;
        s.showFoldAngles = doc->settings.showFoldAngles;
        s.bleed = doc->settings.bleed;
    }
    // From here on the values do not depend on a document, so they are filled in even when there
    // is none.
    s.viewerMode = viewerMode;
    // Tells only that a path is remembered, not that the file still exists.
    s.referenceModelPathKnown = !sRefModelLastFilePath.empty();
    s.editMode = g_editMode;
    s.modelEditMode = g_modelEditMode;
    s.edgeSelectMethod = g_edgeSelectMethod;
    s.selectSymmetricEdges = g_selectSymmetricEdges;
    s.lightingOn = g_lightingOn;
    s.showFaces = g_showFaces;
    s.showEdges = g_showEdges;
    s.foldLineEmphasis = g_foldLineEmphasis;
    s.faceDrawMode = g_faceDrawMode;
    s.showGrid = g_showGrid;
    s.showGuide = g_showGuide;
    s.showPageNumbers = g_showPageNumbers;
    s.checkOverlaps = g_checkOverlaps;
    s.autoMergeFlaps = g_autoMergeFlaps;
    s.showAssembledSize = bShowAssembledSizeOnScreen;
    s.showReferenceModel = bShowReferenceModel;
    s.dispPartsName = bDispPartsName;
    s.snapToGrid = bSnapToGrid;
    s.applyTransparencyToEdgeDraw = bApplyTransparencyToEdgeDraw;
    s.showRegistrationMark = bShowRegistrationMark;
    s.partsSeparateIndex = iPartsSeparateIndex;
    s.lengthUnit = iLengthUnitID;
    s.largeToolbar = bLargeToolbar;
    s.darkMode = bDarkMode;
    s.partListVisible = partListVisible;
    s.splitRatio = splitRatio;
    return s;
}
