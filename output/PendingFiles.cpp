#include "output/PendingFiles.h"

namespace {

// Files kept open while they wait; the later ones of a long series wait closed (parked), so a
// series is not bounded by the number of files a process may keep open.
constexpr std::size_t kWaitingOpen = 16;

} // namespace

void PendingFiles::add(std::unique_ptr<AtomicFileWriter> file)
{
    // A file that cannot be parked is failed and stops commitAll() where it stands.
    if (files_.size() >= kWaitingOpen)
        file->park();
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
