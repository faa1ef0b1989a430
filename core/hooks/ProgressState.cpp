/*
 * Tracks the state of a progress display without drawing it. Position changes pass through
 * setPosition(), which rebuilds the caption only when the whole percentage changes.
 */
#include "core/hooks/ProgressState.h"

#include <cstdint>

#include "platform/Format.h"

ProgressState::ProgressState(std::string title) : title_(std::move(title)), caption_(title_) {}

void ProgressState::setRangeUpper(int upper)
{
    lower_ = 0;
    upper_ = upper;
    step_ = 1;
}

int ProgressState::percentOf(int pos, int lower, int upper)
{
    if (lower >= upper)
        return 0;
    // 64-bit so that large positions cannot overflow the product.
    std::int64_t percent = std::int64_t(pos) * 100 / (std::int64_t(upper) - lower);
    if (percent > 100)
        return 100;
    return static_cast<int>(percent);
}

int ProgressState::setPosition(int pos)
{
    int previous = position_;
    position_ = pos;
    int percent = percentOf(pos, lower_, upper_);
    // lastPercent_ starts at 0, so with upper 300 positions 0 to 2 keep the bare title and 3 gives
    // [1%].
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        caption_ = formatMessage("%s [%d%%]", {title_, percent});
    }
    return previous;
}

int ProgressState::setStep(int step)
{
    int previous = step_;
    step_ = step;
    return previous;
}

void ProgressState::setMessageText(const std::string& text)
{
    // Cut after kMaxMessageChars characters, never inside a UTF-8 sequence.
    int chars = 0;
    size_t end = 0;
    while (end < text.size()) {
        // Continuation bytes (10xxxxxx) are not counted, so the loop breaks only where character
        // 512 starts, with the one before it complete.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
            if (chars == kMaxMessageChars)
                break;
            ++chars;
        }
        ++end;
    }
    message_ = text.substr(0, end);
}

bool ProgressState::cancel()
{
    if (cancelled_)
        return false;
    cancelled_ = true;
    return true;
}

void ProgressState::reset()
{
    message_.clear();
    // Brings the caption back too: one showing [40%] becomes [0%], not the bare title.
    setPosition(0);
    cancelled_ = false;
    position_ = 0;
}

bool savedProgressPositionUsable(int x, int y, const ScreenRect& screen)
{
    // Far edges are exclusive: from x 0 with width 1920, 1919 passes and 1920 fails. The tests
    // against 0 reject an unsaved -1 even if the screen's origin is negative.
    return x >= screen.x && x < screen.x + screen.width && y >= screen.y && y < screen.y + screen.height
        && x >= 0 && y >= 0;
}
