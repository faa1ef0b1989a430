#pragma once

// Where file dialogs open, and when Save must ask for a new name.

#include <string>

// The folder a save or export dialog proposes: `preferred` when it is an existing folder that the
// user can write and that lies outside the program's own data folder (its templates and
// catalogs); else the user's documents folder, or the home folder when there is none.
std::string proposedSaveFolder(const std::string& preferred);
// The folder an open dialog proposes: `preferred` when it is an existing folder outside the
// program's own data folder (a folder the user may only read is fine), else as above.
std::string proposedOpenFolder(const std::string& preferred);

// Whether Save of the document file `path` must ask for a new name, as Save As does: the file is
// one the program ships (inside its own data folder), or the user cannot write over it.
bool saveNeedsNewName(const std::string& path);

// The same for tests: `programData` stands for the program's own data folder and `documents`
// for the user's documents folder.
std::string proposedSaveFolderFor(const std::string& preferred, const std::string& programData,
                                  const std::string& documents);
std::string proposedOpenFolderFor(const std::string& preferred, const std::string& programData,
                                  const std::string& documents);
bool saveNeedsNewNameFor(const std::string& path, const std::string& programData);
