#include "importers/pictures/ModelTextures.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <QImageReader>
#include <QString>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/pictures/RGBImage.h"
#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/Utf8Names.h"
#include "importers/run/ImportBudget.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

// A picture found nowhere: "%s" the picture's path.
constexpr int kPictureMissingString = 880;
// A picture the model names without saying which file it is: "%s" its name.
constexpr int kPictureUndefinedString = 1130;
// How many more pictures were found nowhere: "%d", more than one / one.
constexpr int kMorePicturesMissingString = 881;
constexpr int kOneMorePictureMissingString = 882;
// A picture beyond the import's picture budget: "%s" the picture, "%d x %d" its pixels, "%d" MB.
constexpr int kPictureBudgetString = 971;
// Pictures found nowhere that the message names; the others are counted.
constexpr std::size_t kMissingPicturesNamed = 10;

// The path of the document that owns the model, empty when there is none.
std::string documentPathOf(const CModel& model)
{
    return model.document ? model.document->documentPath : std::string();
}

std::atomic<TextureFolderListings*> runningListings {nullptr};

std::shared_ptr<const TextureFolderListings::Names> listFolder(const std::string& folder)
{
    auto names = std::make_shared<TextureFolderListings::Names>();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        names->emplace(TextureFolderListings::folded(name), std::move(name));
    }
    return names;
}

// Paths of more parts, and more folders listed for one path, are matched by their exact names only.
constexpr std::size_t kMaxPartsIgnoringCase = 64;
constexpr int kMaxFoldersListedPerPath = 64;

// The parts of a "/"-separated path, empty ones left out.
std::vector<std::string_view> pathParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find('/'), path.size());
        if (end > 0)
            parts.push_back(path.substr(0, end));
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return parts;
}

// The readable file at `folder` (empty or ending in "/") followed by parts[at...], each part
// matched without regard to case: its exact name first, then the names alike but for case in byte
// order, the folders they lead to tried in turn. Empty when none is found or `listings` (the
// folders one path may list) runs out.
std::string findIgnoringCase(const std::string& folder, const std::vector<std::string_view>& parts, std::size_t at,
                             int& listings)
{
    const std::string_view part = parts[at];
    const bool last = at + 1 == parts.size();
    const auto follow = [&](std::string_view name) {
        std::string path = folder;
        path += name;
        if (last)
            return isReadableRegularFile(path, kMaxTextureFileBytes) ? path : std::string();
        return findIgnoringCase(path + "/", parts, at + 1, listings);
    };
    if (part == "." || part == "..")
        return last ? std::string() : follow(part);
    if (--listings < 0)
        return {};
    const auto names = TextureFolderListings::namesIn(folder.empty() ? std::string(".") : folder);
    const std::string key = TextureFolderListings::folded(std::string(part));
    const auto first = names->lower_bound({key, std::string()});
    if (names->count({key, std::string(part)}) != 0)
        if (std::string found = follow(part); !found.empty())
            return found;
    for (auto it = first; it != names->end() && it->first == key; ++it)
        if (it->second != part)
            if (std::string found = follow(it->second); !found.empty())
                return found;
    return {};
}

// The readable texture file at `folder` (empty or ending in "/") followed by the relative path
// `relative`; when there is none, one whose path differs only in letter case (names written on
// systems that ignore case). Empty when neither exists; then `present` is set to the exact path
// when something unreadable stands there (and `present` is still empty).
std::string readableTextureFile(const std::string& folder, const std::string& relative, std::string& present)
{
    const std::string candidate = folder + relative;
    if (isReadableRegularFile(candidate, kMaxTextureFileBytes))
        return candidate;
    if (relative.empty() || relative.back() == '/')
        return {};
    if (present.empty() && fileIsPresent(candidate))
        present = candidate;
    const std::vector<std::string_view> parts = pathParts(relative);
    if (parts.empty() || parts.size() > kMaxPartsIgnoringCase)
        return {};
    int listings = kMaxFoldersListedPerPath;
    return findIgnoringCase(folder, parts, 0, listings);
}

// The same for an absolute path: from the root when it starts with "/"; a drive or a server
// ("C:/x", "//server/x") is taken as it stands.
std::string readableAbsoluteTextureFile(const std::string& path, std::string& present)
{
    if (path.empty() || path[0] != '/' || (path.size() > 1 && path[1] == '/')) {
        if (isReadableRegularFile(path, kMaxTextureFileBytes))
            return path;
        if (present.empty() && fileIsPresent(path))
            present = path;
        return {};
    }
    return readableTextureFile("/", path.substr(1), present);
}

// The path after the volume of a path on a volume ("Textures:maps/wood.png", "C:/art/wood.png":
// a name without separators before a colon), without the separators that lead it; empty when the
// path names no volume.
std::string pathAfterVolume(const std::string& path)
{
    const std::size_t colon = path.find(':');
    if (colon == 0 || colon == std::string::npos || path.find('/') < colon)
        return {};
    const std::size_t start = path.find_first_not_of('/', colon + 1);
    return start == std::string::npos ? std::string() : path.substr(start);
}

// The folders above `modelFolder` up to its content folder (PictureFolders::UpToContentFolder),
// nearest first, each ending in "/".
std::vector<std::string> foldersUpToContentFolder(const std::string& modelFolder)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(modelFolder.empty() ? "." : modelFolder, ec).lexically_normal();
    if (ec)
        return {};
    if (!folder.has_filename())
        folder = folder.parent_path();
    std::vector<std::filesystem::path> above; // the model's folder, then each above it
    for (std::filesystem::path f = folder;; f = f.parent_path()) {
        above.push_back(f);
        if (f == f.parent_path())
            break;
    }
    std::size_t content = 1; // the parent, unless an "Objects" folder holds the model
    for (std::size_t k = 0; k + 1 < above.size(); ++k) {
        if (equalsIgnoringCase(above[k].filename().string(), "Objects")) {
            content = k + 1;
            break;
        }
    }
    std::vector<std::string> folders;
    for (std::size_t k = 1; k <= content && k < above.size(); ++k) {
        std::string path = above[k].string();
        if (path.back() != '/')
            path += '/';
        folders.push_back(std::move(path));
    }
    return folders;
}

} // namespace

std::string findTextureFile(const std::string& texturePath, const std::string& modelPath,
                            const std::string& documentPath, PictureFolders folders)
{
    return findTextureFileInBytes(forwardSlashes(texturePath), modelPath, documentPath, folders);
}

std::string findTextureFileInBytes(const std::string& written, const std::string& modelPath,
                                   const std::string& documentPath, PictureFolders folders)
{
    std::string present;
    const std::string modelFolder = getDirectoryPart(modelPath);
    const bool absolute = isAbsolutePath(written);
    std::string found = absolute ? readableAbsoluteTextureFile(written, present)
                                 : readableTextureFile(modelFolder, written, present);
    if (!found.empty())
        return found;
    // A path on a volume of another machine is read from the model's folder after its volume.
    const std::string afterVolume = pathAfterVolume(written);
    if (!afterVolume.empty())
        found = readableTextureFile(modelFolder, afterVolume, present);
    const std::string& relative = !afterVolume.empty() ? afterVolume : absolute ? std::string() : written;
    if (found.empty() && folders == PictureFolders::UpToContentFolder && !relative.empty()) {
        for (const std::string& above : foldersUpToContentFolder(modelFolder))
            if (!(found = readableTextureFile(above, relative, present)).empty())
                break;
    }
    if (!found.empty())
        return found;
    const std::string& beside = documentPath.empty() ? modelPath : documentPath;
    const std::string& named = afterVolume.empty() ? written : afterVolume;
    found = readableTextureFile(getDirectoryPart(beside), getFileNamePart(named) + getFileExtension(named), present);
    return found.empty() ? present : found;
}

std::string decodePercentEscapes(std::string_view uri)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

std::string uriFilePath(std::string_view uri)
{
    if (uri.size() >= 5 && equalsIgnoringCase(uri.substr(0, 5), "file:")) {
        uri.remove_prefix(5);
        if (uri.size() >= 2 && (uri[0] == '/' || uri[0] == '\\') && uri[0] == uri[1]) {
            uri.remove_prefix(2);
            if (uri.size() >= 10 && equalsIgnoringCase(uri.substr(0, 10), "localhost/"))
                uri.remove_prefix(9);
        }
    }
    std::string file = forwardSlashes(decodePercentEscapes(uri));
    auto isDrive = [&](std::size_t at) {
        const char letter = static_cast<char>(file.size() > at + 1 ? file[at] | 0x20 : 0);
        return letter >= 'a' && letter <= 'z' && file[at + 1] == ':';
    };
    if (file.size() > 1 && file[0] == '/' && isDrive(1))
        file.erase(0, 1); // "/C:/x"
    if (file.rfind("/..", 0) == 0 && (file.size() == 3 || file[3] == '/'))
        file.erase(0, 1); // "/../x"
    return file;
}

void loadModelTextures(CModel& model, const std::string& modelPath)
{
    ImportTextures textures;
    textures.namePicturesFrom(modelPath);
    loadModelTextures(model, modelPath, textures);
}

void keepTexturePathInUtf8(CMaterial& material, const std::string& file, const std::string& texturePath)
{
    if (material.texturePath != file)
        return;
    const std::filesystem::path name = std::filesystem::path(forwardSlashes(texturePath)).filename();
    material.texturePath = (std::filesystem::path(file).parent_path() / name).string();
}

void loadModelTextures(CModel& model, const std::string& modelPath, ImportTextures& textures)
{
    const std::string documentPath = documentPathOf(model);
    for (CMaterial* material : model.materials) {
        if (material->texturePath.empty())
            continue;
        const std::string* inBytes = textures.nameInFileBytes(*material);
        const std::string texturePath = material->texturePath;
        std::string file = findTextureFile(texturePath, modelPath, documentPath);
        const bool foundInBytes = file.empty() && inBytes != nullptr &&
                                  !(file = findTextureFileInBytes(*inBytes, modelPath, documentPath)).empty();
        if (file.empty()) {
            textures.noteMissing(texturePath);
            continue;
        }
        textures.load(*material, file);
        if (foundInBytes)
            keepTexturePathInUtf8(*material, file, texturePath);
    }
}

TextureFolderListings::TextureFolderListings()
    : outer_(runningListings.exchange(this))
{
}

TextureFolderListings::~TextureFolderListings()
{
    runningListings.store(outer_);
}

std::string TextureFolderListings::folded(std::string name)
{
    bool ascii = true;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii || !textIsUtf8(name))
        return name;
    // Upper case first: its mapping is Unicode's full one (ß to SS), which case folding alone
    // leaves out, so that "STRASSE" and "Straße" fold alike.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper().toCaseFolded().toStdString();
}

std::shared_ptr<const TextureFolderListings::Names> TextureFolderListings::namesIn(const std::string& folder)
{
    TextureFolderListings* running = runningListings.load();
    if (running == nullptr)
        return listFolder(folder);
    const std::lock_guard lock(running->mutex_);
    std::shared_ptr<const Names>& names = running->folders_[folder];
    if (!names)
        names = listFolder(folder);
    return names;
}

std::string textureFileKey(const std::string& file)
{
    return fileKey(file);
}

ImportTextures::ImportTextures() = default;

ImportTextures::~ImportTextures()
{
    if (!missingLines_.empty()) {
        note(missingLines_);
        if (missing_.size() > kMissingPicturesNamed) {
            const std::size_t more = missing_.size() - kMissingPicturesNamed;
            note(formatString(more == 1 ? kOneMorePictureMissingString : kMorePicturesMissingString,
                              {static_cast<unsigned long long>(more)}));
        }
    }
    if (!messages_.empty())
        coreUi().message(0, messages_, MsgButtons::Ok, MsgIcon::Warning);
}

void ImportTextures::note(const std::string& line)
{
    if (!messages_.empty())
        messages_ += "\n";
    messages_ += line;
}

void ImportTextures::noteMissing(const std::string& picture)
{
    std::string path = forwardSlashes(picture);
    if (!isAbsolutePath(path) && pathAfterVolume(path).empty())
        path.insert(0, picturesFolder_);
    path = std::filesystem::path(path).lexically_normal().generic_string();
    noteMissingLine(kPictureMissingString, path);
}

void ImportTextures::noteUndefined(const std::string& name)
{
    noteMissingLine(kPictureUndefinedString, name);
}

void ImportTextures::noteMissingLine(int stringId, const std::string& picture)
{
    if (!missing_.emplace(stringId, picture).second || missing_.size() > kMissingPicturesNamed)
        return;
    if (!missingLines_.empty())
        missingLines_ += "\n";
    missingLines_ += formatString(stringId, {picture});
}

void ImportTextures::namePicturesFrom(const std::string& modelPath)
{
    picturesFolder_ = getDirectoryPart(modelPath);
}

void ImportTextures::nameInFileBytes(const CMaterial& material, std::string path)
{
    namesInFileBytes_[&material] = std::move(path);
}

const std::string* ImportTextures::nameInFileBytes(const CMaterial& material) const
{
    const auto found = namesInFileBytes_.find(&material);
    return found == namesInFileBytes_.end() ? nullptr : &found->second;
}

void ImportTextures::load(CMaterial& material, const std::string& file)
{
    auto [at, first] = decoded_.try_emplace(textureFileKey(file));
    if (first) {
        // Kept apart from the material, whose texture a later statement of the file may replace.
        at->second = std::make_unique<CMaterial>();
        if (loadMaterialTexture(material, file, &messages_))
            at->second->shareTexture(material);
    } else if (at->second) {
        // A file that gave no picture the first time is not read again.
        shareMaterialTexture(*at->second, material);
    }
}

std::string textureBudgetRefusal(const std::string& picture, int width, int height)
{
    return formatString(kPictureBudgetString, {picture, width, height, static_cast<int>(importTextureLimit() >> 20)});
}

std::string storedPixelsRefusal(const std::string& picture, int width, int height)
{
    return formatString(582, {picture, width, height, static_cast<int>(importStoredPixelLimit() / 1000000)});
}

PictureLimits importPictureLimits(const std::string& picture)
{
    PictureLimits limits;
    // The stored pixels charged for this picture, given back when its kept size is refused.
    auto stored = std::make_shared<std::uint64_t>(0);
    limits.admitStored = [picture, stored](int width, int height) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (!tryChargeImportStoredPixels(pixels))
            return storedPixelsRefusal(picture, width, height);
        *stored = pixels;
        return std::string();
    };
    limits.admit = [picture, stored](int width, int height) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3;
        if (tryChargeImportTexture(bytes))
            return std::string();
        refundImportStoredPixels(*stored);
        *stored = 0;
        return textureBudgetRefusal(picture, width, height);
    };
    return limits;
}

bool loadMaterialTexture(CMaterial& material, const std::string& file, std::string* messages)
{
    std::string note;
    const bool loaded = material.loadTexture(file, &note, importPictureLimits("\"" + file + "\""));
    if (!note.empty()) {
        if (messages == nullptr) {
            coreUi().message(0, note, MsgButtons::Ok, MsgIcon::Warning);
        } else {
            if (!messages->empty())
                *messages += "\n";
            *messages += note;
        }
    }
    return loaded;
}

bool takeTextureBudget(const std::string& file)
{
    const QSize size = pictureFileSize(file);
    if (!size.isValid())
        return true;
    return tryChargeImportTexture(static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 3);
}

bool shareMaterialTexture(const CMaterial& source, CMaterial& target)
{
    if (!source.textureImage || source.textureImage->empty())
        return false;
    target.shareTexture(source);
    return true;
}
