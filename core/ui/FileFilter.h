#pragma once

// File-dialog filters of the string table ("Name|pattern|Name|pattern||") for Qt's dialogs.

#include <string>

// "Name|pattern|Name|pattern||" as Qt's "Name (pattern);;..." filter list; ';' between patterns
// becomes a blank, and a name that ends with its own "(patterns)" shows them only once.
std::string qtFilterFromTable(const std::string& filter);
