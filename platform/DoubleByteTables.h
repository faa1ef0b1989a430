#pragma once

// The double-byte Windows code pages (932 Shift-JIS, 936 GBK, 949, 950 Big5) as tables, made at
// build time from the system's iconv converters (platform/tools/make_double_byte_tables), so that
// reading them needs no converter module: every byte below 128 is itself, a byte from 0x80 is a
// character alone, or opens a pair with a second byte from 0x40, or is no character.
struct DoubleByteCodePage {
    int codePage;
    char16_t singles[128];        // the character of each byte 0x80 to 0xFF alone, 0 where none
    unsigned char rows[128];      // for each byte 0x80 to 0xFF, 1 + the row of the pairs it opens, 0 none
    const char16_t (*pairs)[192]; // rows of the characters of second bytes 0x40 to 0xFF, 0 where none
};

// The tables of a double-byte code page; null for another code page.
const DoubleByteCodePage* doubleByteCodePage(int codePage);
