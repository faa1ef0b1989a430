#include "core/hooks/ProgressStep.h"

#include "core/hooks/ProgressSink.h"
#include "platform/Format.h"

ProgressStep::ProgressStep(ProgressSink* sink, std::string message, int total, int stride)
    : sink_(sink), message_(std::move(message)), total_(total), stride_(stride > 0 ? stride : 1)
{
    if (!sink_)
        return;
    sink_->setRangeUpper(total_);
    sink_->setMessageText(message_);
}

bool ProgressStep::ask(int position)
{
    position_ = position;
    sinceAsk_ = 0;
    // Steps the window would not show yet are skipped (a cancel is seen at the next shown one).
    if (!sink_ || !sink_->updateDue())
        return false;
    sink_->setPosition(position);
    // The text before the pump, so that the window shows it with the bar.
    sink_->setMessageText(message_ + formatMessage("  %d/%d", {position, total_}));
    sink_->pumpMessages();
    return sink_->cancelled();
}
