#pragma once

// File-dialog filters of the string table ("Name|pattern|Name|pattern||") for Qt's dialogs.

#include <string>

// "Name|pattern|Name|pattern||" as Qt's "Name (pattern);;..." filter list.
std::string qtFilterFromTable(const std::string& filter);
