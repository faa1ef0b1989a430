#pragma once

// Merging a second work file into the current document ("Import Additional").
//
// The second file is read into a scratch document (readWorkFileForMerge); its fonts are checked
// (checkTextFonts); then mergeImportedDocument moves its objects and materials into the current
// model and, when both documents have a pattern, its parts, texts, images and groups into the
// current pattern, rescaled to the current pattern scale and placed below or to the right of it.

#include <filesystem>
#include <string>
#include <vector>

class CPattern;
class GFdoc;

// Reads the work file at `path` into `scratch` (a new document) for merging: the reader of its
// generation in merge mode (the file's settings are not applied), the lock rules of formats 4
// and 5, and the refusal of a file that stays locked ("This file cannot be merged."), whatever its
// format. Returns 0 read, 1 cannot be read (the caller shows string 113), 3 refused after a
// message or cancelled.
int readWorkFileForMerge(const std::filesystem::path& path, GFdoc* scratch);

// Moves the records of `imported` into the current document g_pGFdoc. Refuses (returns false,
// shows the reason and changes nothing) a locked document, a pair of documents of which exactly
// one has a pattern (string 210), and a pattern scale that gives no usable factor (0, negative or
// not a number). The current document keeps its default flap height. Afterwards `imported` holds
// only empty lists.
bool mergeImportedDocument(GFdoc* imported);

// Replaces every text font of the pattern that is not one of `installedFamilies` (compared exactly)
// with the default text font (string 158) and shows string 186 once when any was replaced.
// Returns true when a font was replaced.
bool checkTextFonts(CPattern* pattern, const std::vector<std::string>& installedFamilies);
