#pragma once

#include <array>
#include <string>
#include <vector>

#include "importers/ImportFormats.h"

struct LoadedDocument;

// Model files of each reader that takes names as bytes, one object of one triangle for each name:
// an OBJ object (with a material of the same name from its library), a Metasequoia object, a
// LightWave layer, a 3DS object, a DXF layer.

// A name as a file writes it and as it must come in.
struct Name {
    std::string bytes, text;
};

// `utf8` written in `codePage` (the test fails when it cannot be).
Name nameIn(const std::string& utf8, int codePage);
// A name written in UTF-8.
Name utf8Name(const std::string& utf8);

// An OBJ file whose objects use the material of their own name when `library` names the
// material library (mtlNamed).
std::string objNamed(const std::vector<Name>& names, const std::string& library = {});
std::string mtlNamed(const std::vector<Name>& names);
// `material` and `texture` (bytes) make one textured material of the faces.
std::string mqoNamed(const std::vector<Name>& names, const std::string& material = {}, const std::string& texture = {});
std::string lwoNamed(const std::vector<Name>& names);
std::string tdsNamed(const std::vector<Name>& names);
// A DXF file of the 2000 format whose header names `codePage` (none when empty).
std::string dxfNamed(const std::vector<Name>& names, const std::string& codePage = {});

// The texts one after another, with `separator` between them.
std::string joined(const std::vector<std::string>& texts, const char* separator = ", ");

// The readers of these files, each a bit of a mask of them.
enum Readers : unsigned { kObj = 1, kMqo = 2, kLwo = 4, kTds = 8, kDxf = 16, kAll = 31 };

// A reader that takes names as bytes: its key ("obj", "mqo", "lwo", "3ds", "dxf"), its file's
// extension, its loader entry and the file of names it reads (OBJ without a material library,
// DXF whose header names no code page).
struct NamedReader {
    Readers reader;
    const char* key;
    const char* extension;
    ImportLoaderFn entry;
    std::string (*file)(const std::vector<Name>& names);
};
// OBJ, Metasequoia, LightWave, 3DS, DXF, in that order.
extern const std::array<NamedReader, 5> kNamedReaders;

// The texts of the names, in order.
std::vector<std::string> textsOf(const std::vector<Name>& names);
// The names of the objects with faces, in order; none when loading failed.
std::vector<std::string> objectNamesRead(const LoadedDocument& loaded);
