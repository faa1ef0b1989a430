#pragma once

// What the fuzz targets of the work-file readers share: a user interface that stays silent.

#include <clocale>
#include <memory>
#include <string>

#include "core/CoreUi.h"

// Answers every question with its default and cancels every password prompt.
class SilentUi final : public CoreUi {
public:
    MsgResult message(int, const std::string&, MsgButtons, MsgIcon) override { return MsgResult::Ok; }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string&) override { return nullptr; }
};

// Sets the C locale and installs a SilentUi, once per process.
inline void installSilentUi()
{
    static SilentUi ui;
    static const bool installed = [] {
        std::setlocale(LC_ALL, "C");
        setCoreUi(&ui);
        return true;
    }();
    (void)installed;
}
