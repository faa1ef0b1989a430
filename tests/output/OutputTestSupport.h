#pragma once

// Shared pieces of the exporter tests: the unfolded cube, reading written files, and running
// the outside checkers on them.

#include <string>
#include <vector>

#include "tests/support/PatternFixtures.h"

namespace outtest {

// The cube of side 30 mm unfolded into one part of the current document: 5 mountain folds, 7 cuts,
// 7 flaps (kind 4) of the document's flap height. The part's box is at (10, 20); `part` is null
// when the unfolder made anything else.
struct UnfoldedCube {
    UnfoldedCube();
    patternfix::CurrentDocument doc;
    TKpart* part = nullptr;
};

// The cube of side 30 mm with every edge a cut line, unfolded on `paper` into six square parts of
// the current document, each with its flaps; `drawFlaps` is the document's setting.
struct CutCube {
    explicit CutCube(bool drawFlaps, const CPaper& paper = CPaper());
    patternfix::CurrentDocument doc;
};

// A document with an empty model object and an empty pattern, on A4 portrait with 15 mm margins.
struct EmptyPatternDocument {
    EmptyPatternDocument();
    CModelObject& object() { return *doc->model->objects.front(); }
    patternfix::CurrentDocument doc;
};

// Two square parts on an empty pattern: `big` (200 mm at (0, 0)) and `small` (100 mm at
// (200, 100)): a pattern of 300 x 200 mm.
struct Pattern300x200 : EmptyPatternDocument {
    Pattern300x200();
    TKpart* big = nullptr;
    TKpart* small = nullptr;
};

std::string readFile(const std::string& path);
// The file's lines split at CR LF (a bare LF is kept inside a line, so a test sees it).
std::vector<std::string> crlfLines(const std::string& text);
int countOf(const std::string& text, const std::string& what);

struct ToolResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};
// Runs a program with arguments (no shell) and collects its output.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args);

// The names of a folder's entries, sorted.
std::vector<std::string> filesIn(const std::string& folder);

// A fresh folder for one test's files.
std::string tempFolder(const std::string& name);

} // namespace outtest
