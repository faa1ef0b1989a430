#pragma once

// The pages of the sheet that are printed or exported, in row-major order, and the marks a
// cutting plotter's sensor looks for on every printed sheet.

#include <cstdint>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/pattern/PageCell.h"

class GFdoc;

// The used pages (column, row), rows from top to bottom, columns from left to right. Rebuilt by
// rebuildUsedPages before every use; usedPageCount always equals usedPages.size().
extern std::vector<PageCell> usedPages;
extern std::int32_t usedPageCount;

// Rebuilds the list from the current document (g_pGFdoc): every page of the grid while
// "bNoPrintBrankPage" is off, otherwise the pages some part, text or image reaches.
void rebuildUsedPages();
// The same for a given document (null: empty list).
void rebuildUsedPages(const GFdoc* doc);
// The n-th used page counting from 1; n below 1 or above usedPageCount gives the first page.
// Callers ask only while usedPageCount is at least 1 ((0, 0) when the list is empty).
PageCell getUsedPage(int n);

// One L-shaped mark in paper millimetres: end of the first arm, corner, end of the second arm.
struct CornerMark {
    qvx::Vec2 points[3];
};

// The registration marks of one sheet in paper millimetres (origin at the paper's top-left
// corner, not the printable area's), the same on every sheet.
struct RegistrationMarks {
    bool hasSquare = false;
    double squareX = 0.0;    // top-left corner of the filled square
    double squareY = 0.0;
    double squareSize = 5.0; // always 5 mm
    std::vector<CornerMark> cornerMarks; // top-left, top-right, bottom-left, bottom-right as present

    // Fills the record for a whole paper of width x height mm in its current orientation from
    // "cutTomboType" (0 square + two L marks, 1 three L marks, 2 four L marks; others as 1) and
    // the inset and size options.
    void build(double width, double height);
};

// "CutTomboThicknessMM": line thickness of the marks in millimetres.
double getRegistrationMarkThickness();
