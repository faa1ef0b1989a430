#pragma once

// The parts that reach one sheet: the work of a printed, exported or previewed page is limited to
// them, so that a page costs the same however many parts lie on the other pages.

#include <vector>

class CPaper;
class CPattern;
class TKpart;
struct PageCell;

// The parts (in the pattern's order) whose boxes meet the printable area of the page in the
// given cell, grown by `reach` millimetres on every side (lines, bleed).
std::vector<TKpart*> partsReachingPage(const CPattern& pattern, const CPaper& paper, const PageCell& cell,
                                       double reach);
// The reach of the parts' drawing beyond their boxes: the line pens and, while the bleed is
// drawn, its width.
double pagePartReach(bool bleed);
