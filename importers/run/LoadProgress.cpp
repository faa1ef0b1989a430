/*
 * Drives a modal progress sink either by percentage or by counted steps, and does without one when
 * none is created. The percentage calls report a cancel through their result, which the loader
 * must act on at once: repeating the same percentage returns true without asking again.
 */
#include "importers/run/LoadProgress.h"

#include "core/hooks/CoreUi.h"
#include "platform/Strings.h"

LoadProgress::LoadProgress() : sink_(coreUi().createProgress(loadString(129)))
{
    if (sink_) {
        sink_->beginModal();
        sink_->setRangeUpper(100);
        sink_->setMessageText(loadString(131));
    }
}

LoadProgress::~LoadProgress() = default;

bool LoadProgress::update(int percent)
{
    if (percent == shown_)
        return true;
    shown_ = percent;
    if (!sink_)
        return true;
    sink_->setPosition(percent);
    sink_->pumpMessages();
    return !sink_->cancelled();
}

// 2 of 3 shows 66, as the division rounds down; `done` beyond `total` shows 100.
bool LoadProgress::updateFraction(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return update(0);
    // done <= total keeps the product far from overflow for any real file size.
    if (done > total)
        done = total;
    return update(static_cast<int>(done * 100 / total));
}

void LoadProgress::countTo(int total)
{
    if (sink_)
        sink_->setRangeUpper(total);
}

void LoadProgress::showCount(int done)
{
    if (!sink_ || !sink_->updateDue())
        return;
    sink_->setPosition(done);
    sink_->pumpMessages();
}

void LoadProgress::finishing()
{
    if (sink_)
        sink_->setMessageText(loadString(133));
}
