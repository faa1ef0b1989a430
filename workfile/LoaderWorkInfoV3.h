#pragma once

// Reader of work files of formats 4 and 5 (the binary generations before format 6).
//
// They follow the layout of format 6 (see ZdkWriter.h) with these differences: strings are narrow
// text in the file's code page (an int32 byte count, then the bytes with a terminating zero); in
// format 5 every byte but the last is stored increased by the string shift. Format 4 has no writer
// name and no string shift. The lock record is the lock state and the digest (format 5 then the
// show-author and password-set bytes). Objects carry an in-use flag in place of the visible flag;
// objects not in use are dropped after reading. The pattern has no groups, and only format 5 stores
// part names. The settings block ends after the default flap height (format 5: after the author
// and the comments) with one int32 that is ignored.
//
// Results: 0 read; 1 the file cannot be opened or is damaged (the caller shows string 113). The
// reader shows nothing and asks nothing; the caller applies the lock rules of these formats
// (applyOldFormatLockRules). Everything read is checked before use; a damaged file gives 1.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "workfile/BinaryStream.h"
#include "workfile/ModelRecordReader.h"

class CModel;
class CModelObject;
class GFdoc;

class CLoaderWorkInfoV3 {
public:
    CLoaderWorkInfoV3(GFdoc* doc, std::filesystem::path path, bool mergeFlag);
    virtual ~CLoaderWorkInfoV3();

    // Reads the file given at construction.
    int read();
    // Reads a file already in memory.
    int readFromMemory(const std::uint8_t* data, size_t size);

private:
    int readAll(BinaryReader& in);
    std::string readString(BinaryReader& in);
    std::function<std::string(BinaryReader&)> stringReader();
    bool readLockRecord(BinaryReader& in);
    bool readObjects(BinaryReader& in, StoredObjects& stored,
                     std::vector<CModelObject*>& unused);
    bool readMaterials(BinaryReader& in);
    bool readPattern(BinaryReader& in, const StoredObjects& stored,
                     const std::vector<CModelObject*>& unused);
    bool readParts(BinaryReader& in, const StoredObjects& stored);
    bool readSettings(BinaryReader& in);

    GFdoc* doc_;
    std::filesystem::path path_;
    int version_ = 0;
    int stringShift_ = 0;
    int codePage_ = 0;
    CModel* model_;
    bool mergeFlag_;
    TextureBudget textureBudget_;
    int faceDrawMode_ = -1; // the views' face drawing mode read from the settings (-1: none)
};

// Reads the format 4 or 5 work file at `path` into `doc` (a new document).
int loadWorkFileV3(const std::filesystem::path& path, GFdoc* doc, bool mergeFlag);

// The code page of a format 4 or 5 file from its writer build number and code-page string:
// builds 301 and 401 store a decimal number (0 or no number: the system's code page), every
// other build a name ("Sfhit-JIS" in any case: 932, anything else the system's code page).
int legacyCodePage(int build, const std::string& text);
