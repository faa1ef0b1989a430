#pragma once

// Writer of the native work file, format 6 ("version 3" header line, then the int32 6).
//
// Layout in short: header line, format 6, minor version (3 with a pattern, 4 without), build
// 337, program name (string shift 0), the string shift S (1..255), locale, code page, lock
// record, model (size, centre, objects, materials), has-pattern byte and pattern block, then the
// settings block. Strings are UTF-16LE with a terminator, every byte shifted by S. Elements of
// the pattern are numbered from 1 in the order parts, texts, images in front, images behind,
// groups; groups name their members by these numbers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "workfile/BinaryStream.h"

class CFace;
class CMaterial;
class CModelObject;
class GFdoc;
class TKelement;
class TKgroup;
class TKimage;
class TKpart;
class TKstring;
struct CRGBImage;

constexpr int kZdkFormatVersion = 6;
constexpr int kZdkMinorWithPattern = 3;
constexpr int kZdkMinorWithoutPattern = 4;
constexpr int kZdkBuildNumber = 337;
constexpr const char* kZdkProgramName = "Plivota Doderore 6";
constexpr int kZdkSettingsMarker = 9998;
// The system's multibyte code page, written when a document has none: UTF-8 on this platform.
constexpr int kSystemCodePage = 65001;

class ZdkWriter {
public:
    ZdkWriter(GFdoc& doc, std::filesystem::path path);

    // Writes the document: 0 when the file was written completely, 1 otherwise (the target could
    // not be created, a write, the compression or the close failed). The file is written to a
    // temporary file beside the target and renamed over it only when complete, so a failed
    // save leaves the previous file as it was.
    int write();

    // The bytes of the file as write() would store them (for checks that need no file).
    static bool writeToMemory(GFdoc& doc, std::vector<std::uint8_t>& out);

private:
    bool writeAll(BinaryWriter& out);
    void assignScratchNumbers();
    void writeString(BinaryWriter& out, const std::string& text);
    void writeLockRecord(BinaryWriter& out);
    void writeObject(BinaryWriter& out, const CModelObject& object);
    void writeFace(BinaryWriter& out, const CFace& face);
    bool writeMaterial(BinaryWriter& out, const CMaterial& material);
    bool writeTextureBlock(BinaryWriter& out, const CRGBImage* image);
    void writePart(BinaryWriter& out, TKpart& part);
    void writeText(BinaryWriter& out, TKstring& text);
    bool writeImage(BinaryWriter& out, TKimage& image);
    void writeGroup(BinaryWriter& out, const TKgroup& group);
    void writeSettings(BinaryWriter& out);
    int numberElement(const TKelement* element);

    GFdoc& doc_;
    std::filesystem::path path_;
    int shift_ = 0;
    int codePage_ = 0;
    int minor_ = kZdkMinorWithoutPattern;
    std::unordered_map<const TKelement*, int> elementNumbers_;
    int elementCounter_ = 0;
};
