#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings/Paper.h"

// The stored form of the options: one entry per stored value, shared by the settings-store
// loader and saver and by the settings file. Internal to the options code.
enum class OptionKind { Bool, Int, Double, Color, String, AccelKey, AccelVirt, AccelComm };

struct OptionEntry {
    std::string name;
    OptionKind kind;
    void* target = nullptr;            // the global (for the Accel kinds: the UserAccel entry)
    // Int and Double: the numbers the option takes (OptionLimits, or an index's 0 to its count
    // - 1), both ends included; an option without limits has low > high.
    double low = 1.0, high = 0.0;
};

// Whether the option takes the number: within its limits.
bool optionTakes(const OptionEntry& entry, double value);

// The settings' name of a paper value ("iPaperMarginSideMM", ...), and the paper value an
// option name stands for (none for the other options).
const char* paperOptionName(PaperValue value);
std::optional<PaperValue> paperValueOfOption(const std::string& name);

// A paper value of `paper` as the settings file writes it.
std::string paperValueText(const CPaper& paper, PaperValue value);

// A value left out, as the lists of them give it: "\n<name>=<value> (<low> - <high>)", the
// numbers it may take in brackets ("(> 0)" for every positive number, none without limits).
std::string leftOutLine(const std::string& name, const std::string& value, double low, double high);

// The paper values left out (takeLoadedPaper, in the settings file's order) as the lists give
// them, each value as `textOf` gives it, then a sentence for each margin made to fit `taken`, the
// paper now kept, telling what the margin became.
std::string paperValuesLeftOut(const std::vector<PaperValueLeftOut>& leftOut, const CPaper& taken,
                               const std::function<std::string(PaperValue)>& textOf);

// The current value of an option's global (the Accel kinds give the field as an int).
using OptionValue = std::variant<bool, int, double, std::uint32_t, std::string>;
OptionValue optionValue(const OptionEntry& entry);

// Every option of the settings file, in file order (after the "version=1" line).
const std::vector<OptionEntry>& settingsFileOptions();
// Every option stored under "MyOptions", in the order they are loaded.
const std::vector<OptionEntry>& registryOptions();

// Names of the options with their own load rules.
namespace optname {
inline constexpr const char* toolbarSize = "iToolbarSize";
inline constexpr const char* uiLanguage = "iUI_Language";
inline constexpr const char* checkNews = "bCheckNewsAtStart";
inline constexpr const char* softwareRendering = "bSoftwareRendering";
inline constexpr const char* unfoldFitOnePage = "bUnfoldFitOnePage";
inline constexpr const char* loadLastTextInfo = "bLoadLastTextInfo";
inline constexpr const char* lastNoticeId = "sLastNoticeId";
} // namespace optname

// True for the four last-text options that are read only together with "bLoadLastTextInfo".
bool isLastTextOption(const std::string& name);


