/*
 * Loads a format 4 or 5 work file into a document in one forward pass, so each step must consume
 * exactly its own bytes for the next to start in the right place. The file is held in memory, its
 * first line is skipped, and readAll takes the lock, objects, materials, pattern and settings in
 * stored order. The string shift and code page found early on steer how later strings are decoded.
 * Record parsing is left to shared helpers, with callbacks for what these formats do differently.
 * A failure returns 1 and leaves whatever was already stored in the document.
 */
#include "workfile/LoaderWorkInfoV3.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "platform/FileAccess.h"
#include "workfile/LegacyReaderSupport.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/Lock.h"
#include "workfile/ModelRecordReader.h"
#include "workfile/ZdkWriter.h"

namespace {

constexpr size_t kMaxFirstLine = 511;
// 2 GiB, or 2147483648 bytes; read() loads the whole file into one buffer.
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(2) << 30;

// Smallest sizes of the records, used to bound counts by the bytes that are left.
constexpr size_t kPartRecordMin = 4 + 32 + 4;

// The leading decimal integer of a text, as a wide-character conversion reads it (0 without one).
int leadingInteger(const std::string& text)
{
    // Leading white space and one sign are accepted, and reading stops at the first non-digit, so
    // " 932x" gives 932.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Testing after each digit keeps the next multiplication far below the long long limit.
        // 2147483647 is accepted, 2147483648 gives 0 with either sign.
        if (value > std::numeric_limits<std::int32_t>::max())
            return 0; // out of range: no usable number
    }
    return int(negative ? -value : value);
}

} // namespace

int legacyCodePage(int build, const std::string& text)
{
    if (build == 301 || build == 401) {
        const int number = leadingInteger(text);
        return number != 0 ? number : kSystemCodePage;
    }
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The name is compared exactly as spelled here, apart from case.
    return lower == "sfhit-jis" ? 932 : kSystemCodePage;
}

// A null document is accepted here and refused in readFromMemory; a document without a model gets
// one there.
CLoaderWorkInfoV3::CLoaderWorkInfoV3(GFdoc* doc, std::filesystem::path path, bool mergeFlag)
    : doc_(doc), path_(std::move(path)), model_(doc ? doc->model : nullptr), mergeFlag_(mergeFlag)
{
}

CLoaderWorkInfoV3::~CLoaderWorkInfoV3() = default;

int CLoaderWorkInfoV3::read()
{
    stringShift_ = 0;
    codePage_ = 0;
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path_, kMaxFileSize, bytes))
        return 1;
    return readFromMemory(bytes.data(), bytes.size());
}

int CLoaderWorkInfoV3::readFromMemory(const std::uint8_t* data, size_t size)
{
    if (!doc_ || !data || size == 0)
        return 1;
    if (!model_) {
        doc_->model = new CModel(doc_);
        model_ = doc_->model;
    }
    // Per-read state is reset so that nothing from an earlier read of the same loader leaks in.
    // The shift and code page must be 0 before the first strings are read.
    stringShift_ = 0;
    codePage_ = 0;
    faceDrawMode_ = -1;
    textureBudget_ = TextureBudget();
    // The first line: at most 511 bytes, up to and including the first line feed.
    size_t lineEnd = 0;
    // The index moves past the line feed before the loop ends, so "AB\n" gives 3. Without a line
    // feed in the first 511 bytes, the records start at byte 511.
    while (lineEnd < size && lineEnd < kMaxFirstLine) {
        if (data[lineEnd++] == '\n')
            break;
    }
    BinaryReader in(data + lineEnd, size - lineEnd);
    return readAll(in);
}

StringReader CLoaderWorkInfoV3::stringReader()
{
    // The callback reads the shift and code page at each call, not when it is created, and it
    // holds this loader, so it must not outlive it.
    return [this](BinaryReader& in) { return readString(in); };
}

std::string CLoaderWorkInfoV3::readString(BinaryReader& in)
{
    std::string raw;
    // A failed read yields an empty string, which looks like a stored empty one; callers tell them
    // apart with in.ok().
    if (!in.stringBytes(stringShift_, raw))
        return {};
    return decodeShiftedNarrowText(std::move(raw), stringShift_, codePage_);
}

int CLoaderWorkInfoV3::readAll(BinaryReader& in)
{
    version_ = in.i32();
    in.i32(); // minor version, not used
    const int build = in.i32();
    if (!in.ok() || (version_ != 4 && version_ != 5))
        return 1;
    if (version_ == 5) {
        // The name is read while the shift is still 0; the value after it applies to all later
        // strings. A stored 259 becomes 3, and -1 becomes 255.
        readString(in); // writer name, not used
        // Only the shift modulo 256 matters.
        stringShift_ = int(std::uint32_t(in.i32()) & 0xFFu);
    }
    // Locale and code page are read in the system's code page (codePage_ is still 0).
    readString(in);
    const std::string codePageText = readString(in);
    if (!in.ok())
        return 1;
    codePage_ = legacyCodePage(build, codePageText);
    doc_->codePage = codePage_;

    if (!readLockRecord(in))
        return 1;

    model_->size = in.f64();
    model_->centre.x = in.f64();
    model_->centre.y = in.f64();
    model_->centre.z = in.f64();

    StoredObjects stored;
    std::vector<CModelObject*> unused;
    if (!readObjects(in, stored, unused) || !readMaterials(in))
        return 1;
    model_->rebuildVertexAdjacency();
    model_->linkMirrorEdges();

    const bool hasPattern = in.flag();
    if (!in.ok())
        return 1;
    // Entry o of stored describes object o of the model, which lets the check below pass over
    // unused objects. A negative part number means the face names no part.
    if (hasPattern) {
        if (!readPattern(in, stored, unused))
            return 1;
    } else {
        // Part numbers need a pattern to refer to.
        for (size_t o = 0; o < stored.size(); ++o)
            if (std::find(unused.begin(), unused.end(), model_->objects[o]) == unused.end())
                for (int number : stored[o].partNumbers)
                    if (number >= 0)
                        return 1;
    }
    if (!readSettings(in))
        return 1;
    in.i32(); // trailing value, ignored
    if (!in.ok())
        return 1;
    // Removal waits until here because stored is matched to the model's objects by position, and
    // dropping one earlier would shift the rest.
    if (!removeUnusedObjects(*doc_, unused))
        return 1;
    // Format 4 stores no part names, so they are derived from the objects that remain.
    if (version_ == 4)
        doc_->namePartsAfterObjects();
    // The views' mode changes only when the file was read completely.
    if (faceDrawMode_ >= 0)
        g_faceDrawMode = faceDrawMode_;
    return 0;
}

bool CLoaderWorkInfoV3::readLockRecord(BinaryReader& in)
{
    const int state = in.i32();
    std::string digest = readString(in);
    bool showsAuthor = false;
    // Format 4 has no password byte: any state other than kLockNone counts as having one. Format 5
    // overwrites this with the stored byte.
    bool hasPassword = state != kLockNone;
    if (version_ == 5) {
        showsAuthor = in.flag();
        hasPassword = in.flag();
    }
    // Checked before anything is stored, so a damaged record leaves the document's lock fields as
    // they were.
    if (!in.ok() || state < kLockNone || state > kLockFull)
        return false;
    doc_->lockState = state;
    doc_->lockDigest = std::move(digest);
    doc_->lockShowsAuthor = showsAuthor;
    doc_->lockHasPassword = hasPassword;
    doc_->lockPassword.clear();
    return true;
}

bool CLoaderWorkInfoV3::readObjects(BinaryReader& in, StoredObjects& stored,
                                    std::vector<CModelObject*>& unused)
{
    return readModelObjects(in, *model_, stringReader(), stored, &unused);
}

bool CLoaderWorkInfoV3::readMaterials(BinaryReader& in)
{
    // Textures are inflated as they are read.
    auto inflate = [this](CMaterial& material, const PackedTexture& texture) {
        // The budget is charged before inflating, so a texture over it is refused before its
        // pixels are unpacked. The pattern's images draw on the same budget.
        if (!textureBudget_.take(texture.width, texture.height))
            return false;
        auto image = inflateTexture(texture.width, texture.height, texture.data, texture.size);
        if (!image)
            return false;
        material.setTextureImage(std::move(image));
        return true;
    };
    if (readMaterialRecords(in, *model_, stringReader(), inflate) < 0)
        return false;
    // Faces are read before materials, so their material indices can be bounded only once the
    // number of materials is known.
    clampMaterialIndices(*model_, int(model_->materials.size()));
    return true;
}

bool CLoaderWorkInfoV3::readPattern(BinaryReader& in, const StoredObjects& stored,
                                    const std::vector<CModelObject*>& unused)
{
    if (!readPatternHeader(in, *doc_) || !readParts(in, stored))
        return false;
    CPattern* pattern = doc_->pattern;

    // The faces of the objects in use join their parts.
    if (!joinFacesToParts(*model_, *pattern, stored, &unused))
        return false;
    // A stored side must lie on a face of its part, and a fold joins two faces of one part.
    for (TKpart* part : pattern->parts)
        for (const CPartEdge* record : part->edges)
            for (const CHalfEdge* side : {record->thisSide, record->joinedSide})
                if (side && side->face->part != part)
                    return false;
    if (!foldsStayInTheirParts(*model_))
        return false;
    completePartEdges(*doc_);

    // The null arguments stand where the format 6 reader passes its element list; without groups,
    // nothing refers to elements by number.
    if (!readTextRecords(in, *pattern, stringReader(), nullptr) || !readImageRecords(in, *pattern, true, nullptr, textureBudget_) ||
        !readImageRecords(in, *pattern, false, nullptr, textureBudget_))
        return false;
    for (TKpart* part : pattern->parts) {
        restoreFlapMerges(part);
        part->updateBounds();
    }
    return true;
}

bool CLoaderWorkInfoV3::readParts(BinaryReader& in, const StoredObjects& stored)
{
    // For format 4 this must read nothing, or the rest of the part record would be misaligned.
    auto readName = [&](TKpart& part) {
        if (version_ == 5)
            part.name = readString(in);
    };
    // Returning true without adding a record skips it; returning false refuses the file. Whether
    // the sides lie on this part is checked later, in readPattern, once faces have their parts.
    auto takeEdge = [&](TKpart& part, const StoredPartEdge& read) {
        CHalfEdge* thisSide = read.thisSide;
        CHalfEdge* joinedSide = read.joinedSide;
        // A record whose corner is gone shows nothing; the corner gets a fresh record later.
        if (!thisSide)
            return true;
        // The record of a fold shows both sides of one joined pair; an outline record one side.
        if (joinedSide && (thisSide->joined != joinedSide || thisSide == joinedSide))
            return false;
        auto* record = new CPartEdge();
        part.edges.push_back(record);
        record->forcedFlat = read.forcedFlat;
        record->openEdgeStyle = read.openEdgeStyle;
        record->thisSide = thisSide;
        record->modelEdge = thisSide->edge;
        thisSide->partEdge = record;
        // A fold is shown by one record for both sides.
        CHalfEdge* other = joinedSide ? joinedSide : thisSide->joined;
        // If a record names only side A of a fold A-B, B is taken from A's partner and both point
        // to this record. A second record for that fold, from either side, finds the other side
        // taken and is refused.
        if (other) {
            if (other->partEdge)
                return false;
            record->joinedSide = other;
            other->partEdge = record;
        }
        return true;
    };
    // The minimum of 40 bytes leaves out the format 5 name, so the same bound holds for both
    // formats. With 400 bytes left, at most 10 parts fit.
    return readPartRecords(in, *doc_, stored, kPartRecordMin, readName, takeEdge);
}

bool CLoaderWorkInfoV3::readSettings(BinaryReader& in)
{
    SettingsRecord record;
    readSettingsRecord(in, record);
    std::string author, comment;
    if (version_ == 5) {
        author = readString(in);
        comment = readString(in);
    }
    if (!in.ok())
        return false;
    // When merging, the settings are still read in full, so that the trailing value is found in
    // its place, but the document and face drawing mode keep their values.
    if (mergeFlag_)
        return true;

    // Taken before the record is moved from below, and kept in the loader until readAll has
    // succeeded.
    faceDrawMode_ = record.materialsOnFaces ? 0 : 1;
    applySettingsRecord(*doc_, std::move(record));
    if (version_ == 5) {
        doc_->author = author;
        doc_->comment = comment;
    }
    return true;
}

int loadWorkFileV3(const std::filesystem::path& path, GFdoc* doc, bool mergeFlag)
{
    CLoaderWorkInfoV3 loader(doc, path, mergeFlag);
    return loader.read();
}
