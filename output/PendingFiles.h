#pragma once

// The files of one series (the tiles of a picture, one file per sheet) that wait, complete but
// unnamed, until the series is done: a Cancel part-way names none of them, so no file of the
// series appears and a file of the same name keeps its bytes.

#include <memory>
#include <vector>

#include "platform/AtomicFile.h"

class PendingFiles {
public:
    // Keeps a complete file (written, not yet committed).
    void add(std::unique_ptr<AtomicFileWriter> file);
    // Names the kept files in the order they came; stops at the first that cannot be named
    // (it and the later ones are dropped). False then. Nothing is kept afterwards.
    bool commitAll();
    std::size_t size() const { return files_.size(); }

private:
    // Destroying a writer without a commit removes what it made.
    std::vector<std::unique_ptr<AtomicFileWriter>> files_;
};
