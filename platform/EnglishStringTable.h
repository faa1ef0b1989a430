#pragma once

// The compiled-in English string table (generated from app/resources/strings_en.txt into the
// resources library): lines of "id<TAB>text" with \n, \t and \\ escapes.
const char* englishStringTable();
