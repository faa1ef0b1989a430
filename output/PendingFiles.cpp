#include "output/PendingFiles.h"

void PendingFiles::add(std::unique_ptr<AtomicFileWriter> file)
{
    files_.push_back(std::move(file));
}

bool PendingFiles::commitAll()
{
    bool named = true;
    for (std::size_t i = 0; named && i < files_.size(); ++i)
        named = files_[i]->commit();
    files_.clear();
    return named;
}
