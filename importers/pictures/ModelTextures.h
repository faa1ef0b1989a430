#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/pictures/ImageCodec.h"

class CModel;
class CMaterial;

// Loads the texture of every material of the model that names a texture file, found as
// findTextureFile finds it. Only regular files of a bounded size are read; a texture found
// nowhere is named in the picture message (ImportTextures::noteMissing), and one that is there
// but cannot be read (a folder, a pipe, a device, a loop of links) is
// left out with a message naming it and why.
// A file named by several materials is decoded once and its picture shared (see
// ImportTextures); every picture decoded is charged once, at its final size, to the import's
// texture budget, and one that does not fit is left out with a message naming it.
void loadModelTextures(CModel& model, const std::string& modelPath);

// The texture files of one import: a file is decoded the first time a material names it (see
// loadMaterialTexture), and every later material naming it shares that picture, which then
// costs nothing more.
class ImportTextures {
public:
    ImportTextures();
    ~ImportTextures();
    ImportTextures(const ImportTextures&) = delete;
    ImportTextures& operator=(const ImportTextures&) = delete;

    // Gives `material` the texture of `file` (a path as found by findTextureFile).
    void load(CMaterial& material, const std::string& file);
    // Adds a line of its own (a file of the import that could not be read) to the message.
    void note(const std::string& line);
    // Names a picture that was found nowhere (`picture` as the model names it) in the message,
    // once however many materials name it; past the first few, only their number is given. It is
    // named by the path where it was looked for first: a relative name from the folder
    // namePicturesFrom gave, its separators "/".
    void noteMissing(const std::string& picture);
    // Names, in the same way and count, a picture the model names (`name`, not a file) without
    // saying which file it is.
    void noteUndefined(const std::string& name);
    // The model file whose folder relative picture names are read from. Left unset for a model
    // unpacked from an archive into a private folder (and where the names already hold it):
    // its pictures are named as it names them.
    void namePicturesFrom(const std::string& modelPath);
    // The texture path of `material` as the bytes of a model file that is not UTF-8, its
    // separators already "/": its file is looked for under this name when it is missing under
    // the name in UTF-8 (findTextureFileInBytes).
    void nameInFileBytes(const CMaterial& material, std::string path);
    // That name; null when none was given.
    const std::string* nameInFileBytes(const CMaterial& material) const;

private:
    std::map<const CMaterial*, std::string> namesInFileBytes_;
    // Per file (textureFileKey), what its first material got from it.
    std::map<std::string, std::unique_ptr<CMaterial>> decoded_;
    // Why pictures were left out or downsampled, one line each; shown in one message when the
    // import's textures are done (on destruction).
    std::string messages_;
    // The pictures found nowhere, and the lines naming the first of them (added to messages_ on
    // destruction).
    std::set<std::pair<int, std::string>> missing_; // by the string naming them
    std::string missingLines_;
    std::string picturesFolder_; // namePicturesFrom's folder, ending in "/"

    // Adds the line of string `stringId` naming `picture` to the pictures found nowhere, unless
    // it was added before.
    void noteMissingLine(int stringId, const std::string& picture);
};

// The same with the pictures and the message of `textures`, which may hold notes of the loader.
void loadModelTextures(CModel& model, const std::string& modelPath, ImportTextures& textures);

// The folders the running import looked into for texture files whose exact names are missing,
// each listed once while the import runs (importModelFile opens one per import); without one,
// every search lists its folder.
class TextureFolderListings {
public:
    TextureFolderListings();
    ~TextureFolderListings();
    TextureFolderListings(const TextureFolderListings&) = delete;
    TextureFolderListings& operator=(const TextureFolderListings&) = delete;

    // The names of one folder, each after its letters in one case (folded): the names alike
    // but for case stand together, in byte order.
    using Names = std::set<std::pair<std::string, std::string>>;
    // The names in `folder` (listed by the running import once, or now when none runs).
    static std::shared_ptr<const Names> namesIn(const std::string& folder);
    // `name` with its letters in the case Names groups them by: Unicode's full case folding for
    // a name in UTF-8 (as the file systems that ignore case match names; "ß" folds as "ss"),
    // ASCII letters alone in a name of other bytes.
    static std::string folded(std::string name);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Names>> folders_;
    TextureFolderListings* outer_;
};

// Where a picture is looked for besides the model's folder and beside the model.
enum class PictureFolders {
    OfModel,
    // Also relative to each folder above the model's up to its content folder: the folder that
    // holds the "Objects" folder the model lies in, else the parent of the model's folder (where
    // LightWave keeps the Images/ its clips are named from).
    UpToContentFolder,
};

// Where a material's texture file is found; empty when it is found nowhere. The path (either
// separator) is taken from the model's folder when relative; a path on a volume ("Textures:wood.png",
// "C:\art\wood.png", a name before a colon) is then looked for by its path after the colon, also
// from the folders `folders` adds; last, its file name is looked for beside the document's file
// (beside the model when the document has no path). Every part of a path is matched without
// regard to case when the exact name is missing (exact names first, then the others in byte
// order); the folders are listed once per import (TextureFolderListings), and only when an exact
// name is missing. When no place holds a readable regular file but something else stands at an
// exact name (a folder, a pipe, a device, a loop of links), that path is given, so that its
// loading names it and why it cannot be read.
std::string findTextureFile(const std::string& texturePath, const std::string& modelPath,
                            const std::string& documentPath, PictureFolders folders = PictureFolders::OfModel);
// The same for a texture path in the bytes of a model file that is not UTF-8 (the name an
// archive unpacked without conversion gives the file), its separators already "/"
// (forwardSlashesInEncoding with the file's encoding).
std::string findTextureFileInBytes(const std::string& pathInFileBytes, const std::string& modelPath,
                                   const std::string& documentPath, PictureFolders folders = PictureFolders::OfModel);

// A URI with its %XX escapes decoded (an incomplete escape stays as it is).
std::string decodePercentEscapes(std::string_view uri);
// The file path a picture's URI names (COLLADA's and glTF's pictures are named by URIs), as
// findTextureFile reads it: a "file:" scheme is dropped, with the "//" of an empty host or
// "localhost" ("file:///C:/x", "file://localhost/x") and in the forms exporters also write
// ("file://C:/x", "file://..\x", where a host would stand); percent escapes are decoded and
// either separator is read, the result using "/". A path from the root whose first step goes up
// ("\..\x") names no place under the root: it is read from the model's folder.
std::string uriFilePath(std::string_view uri);
// After `material`'s texture was loaded from `file`, found under its name in the model file's
// own bytes: the texture path becomes the file's folder and the name in UTF-8 of `texturePath`,
// so that the path kept and shown is text.
void keepTexturePathInUtf8(CMaterial& material, const std::string& file, const std::string& texturePath);

// Reads a texture file into the material (the one place loaders load texture files), when its
// pixels fit the import's texture budget. Why a picture was left out or downsampled is added
// to *messages (one line each), or shown at once when `messages` is null. True when loaded.
bool loadMaterialTexture(CMaterial& material, const std::string& file, std::string* messages = nullptr);

// The picture limits of an import: the picture's stored pixels are charged to the running
// import's budget of pixels to decode before its rows are read, and its final bytes to the
// import's texture budget; a picture beyond either is refused with a message naming `picture`,
// its size and the budget (storedPixelsRefusal, textureBudgetRefusal).
PictureLimits importPictureLimits(const std::string& picture);
// Why a picture was left out for the budget of stored pixels one import decodes.
std::string storedPixelsRefusal(const std::string& picture, int width, int height);
// Why a picture was left out for the budget: names the picture, its size and the budget.
std::string textureBudgetRefusal(const std::string& picture, int width, int height);

// What tells one texture file from another (fileKey): the file's canonical path, so that several
// spellings of one file's path (relative and absolute, "./", "..", links) give one key.
std::string textureFileKey(const std::string& file);

// Takes the pixels of the picture in `file` (its size read from its header) from the import's
// texture budget; false when they do not fit. A picture whose size cannot be read is let through
// (its decoding fails or is charged afterwards).
bool takeTextureBudget(const std::string& file);
// Gives `target` `source`'s decoded texture, sharing its pixels (so nothing more is charged to
// the budget); false when `source` has none.
bool shareMaterialTexture(const CMaterial& source, CMaterial& target);
