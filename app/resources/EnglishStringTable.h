#pragma once

// The compiled-in English string table: lines of "id<TAB>text" with \n, \t and \\ escapes.
const char* englishStringTable();
