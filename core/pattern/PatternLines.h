#pragma once

// The drawn pattern as line segments: flap outlines (clipped where they lie under a part or under
// a flap drawn before them) followed by the part-edge lines. Used by the 2D view, printing and
// every exporter.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/geometry/Geometry.h"

class TKpart;

struct PatternLine {
    qvx::Vec2 start;                // page coordinates, mm
    qvx::Vec2 end;
    TKpart* part = nullptr;
    std::int32_t style = 0;         // the document's line style for the kind (1 = None); 0 for flap outlines
    std::uint8_t isFlapOutline = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    std::int32_t lineKind = 0;      // the part edge's kind; 0 for flap outlines
    std::uint8_t chained = 0;       // set by the renderer when joined into polylines
};

using PatternLineList = std::vector<std::unique_ptr<PatternLine>>;

// What the clipping of pattern lines knows of each part: its outline edges, flap outlines and
// faces in a grid over the part, so that a segment meets only the faces and flaps near it. A
// part's entry is made the first time a build meets the part and serves every later build given
// the same index (every sheet of one print or export). An index holds for one state of the
// pattern: clear it, or make a new one, once a part has moved or changed.
class PatternLineIndex {
public:
    PatternLineIndex();
    ~PatternLineIndex();
    PatternLineIndex(const PatternLineIndex&) = delete;
    PatternLineIndex& operator=(const PatternLineIndex&) = delete;

    // Forgets every part.
    void clear();

    struct Store;
    Store& store() { return *store_; }

private:
    std::unique_ptr<Store> store_;
};

// Told the index of each part (0 to parts - 1, in order) as its lines are about to be built; false
// stops the build.
using PatternLinesProgress = std::function<bool(std::size_t part)>;

// Appends the segments of the parts to `out`: flap outlines first (only when the document draws
// flaps), then part-edge lines. Lines whose style is None (1) only with includeNoneLines.
// `progress` (when given) hears of each part once: in the flap outlines' pass, which clips every
// outline against the parts and takes most of the time, or in the part-edge pass when no flaps
// are drawn. False when `progress` stopped the build (`out` then holds only part of the lines).
// `index` (when given) keeps what the build learns of the parts for later builds of the same
// pattern state; without it the build makes its own.
bool buildPatternLines(const std::vector<TKpart*>& parts, PatternLineList& out, bool includeNoneLines,
                       const PatternLinesProgress& progress = {}, PatternLineIndex* index = nullptr);
// The lines of `drawn` (some of `parts`, in the same order) exactly as buildPatternLines(parts)
// makes them for those parts: their flap outlines are clipped against every part of `parts` and
// against the flaps drawn before them in `parts`' order, so a page built from the parts that reach
// it gets the same segments, in the same order, as from the whole pattern. The work grows with
// `drawn` (and the parts near its flaps), not with `parts`. `progress` hears of each drawn part
// (0 to drawn - 1); `keepAlive` (when given) is called after each flap outline, within a part
// (a large part takes a while), and false from it stops the build too.
bool buildPatternLinesOf(const std::vector<TKpart*>& parts, const std::vector<TKpart*>& drawn, PatternLineList& out,
                         bool includeNoneLines, const PatternLinesProgress& progress = {},
                         const std::function<bool()>& keepAlive = {}, PatternLineIndex* index = nullptr);

// True when the page point lies in a face of one of the parts or in one of their flaps already
// drawn in the current build (lineDone). Walks every face and flap of the parts it meets: the
// builds above give the same answers through their index.
bool isPointInPart(const std::vector<TKpart*>& parts, const qvx::Vec2& point);

// Clips one segment against the parts and appends its visible pieces to `out`.
void clipPatternLine(const std::vector<TKpart*>& parts, const PatternLine& line, PatternLineList& out);

// Colour component of a float 0..1 as stored in a line: trunc(c * 255).
std::uint8_t colourByte(float c);
