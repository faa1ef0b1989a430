#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The locale the C library would take from the environment (LC_ALL), while it lives.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const char* locale);
    ~LocaleEnvironment();
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    std::optional<std::string> was_;
};
