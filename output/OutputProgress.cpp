/*
 * Reports steps to an optional window and brings back its Cancel; without a window every call says
 * to go on. step() either shows its number or leaves it in pending_, from where a later
 * keepAlive() shows it. The static functions wrap these calls as callbacks for the line builder.
 */
#include "output/OutputProgress.h"

#include "core/hooks/CoreUi.h"
#include "core/hooks/ProgressSink.h"
#include "platform/Format.h"

OutputProgress::OutputProgress(const std::string& title, int steps) : sink_(coreUi().createProgress(title)), steps_(steps)
{
    if (!sink_)
        return;
    sink_->beginModal();
    sink_->setRangeUpper(steps > 0 ? steps : 1);
}

// Defined here because the unique_ptr needs the complete ProgressSink to delete it.
OutputProgress::~OutputProgress() = default;

void OutputProgress::setSteps(int steps)
{
    steps_ = steps;
    if (sink_)
        sink_->setRangeUpper(steps > 0 ? steps : 1);
}

bool OutputProgress::step(int done)
{
    if (!sink_)
        return true;
    if (!sink_->updateDue()) {
        // Shown by the next update (here or in keepAlive).
        pending_ = done;
        return !sink_->cancelled();
    }
    show(done);
    return !sink_->cancelled();
}

void OutputProgress::show(int done)
{
    // `done` is a copy, so keepAlive() may pass *pending_ although it is cleared first. Step 0 of
    // 8 reads "1/8".
    pending_.reset();
    sink_->setPosition(done);
    sink_->pumpMessages();
    sink_->setMessageText(formatMessage("%d/%d", {done + 1, steps_}));
}

bool OutputProgress::keepAlive()
{
    if (!sink_)
        return true;
    // A step begun while no update was due shows now, before its own work is done.
    if (pending_ && sink_->updateDue())
        show(*pending_);
    else
        sink_->pumpMessages();
    return !sink_->cancelled();
}

bool OutputProgress::cancelled() const
{
    return sink_ && sink_->cancelled();
}

PatternLinesProgress OutputProgress::partSteps(OutputProgress* progress)
{
    if (progress == nullptr)
        return {};
    // Holds the bare pointer, so the progress object must outlive the returned function.
    return [progress](std::size_t part) { return progress->step(static_cast<int>(part)); };
}

PatternLinesProgress OutputProgress::partChecks(OutputProgress* progress)
{
    if (progress == nullptr)
        return {};
    return [progress](std::size_t) { return progress->keepAlive(); };
}

std::function<bool()> OutputProgress::checks(OutputProgress* progress)
{
    if (progress == nullptr)
        return {};
    return [progress] { return progress->keepAlive(); };
}
