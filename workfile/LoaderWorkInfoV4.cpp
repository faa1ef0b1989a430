#include "workfile/LoaderWorkInfoV4.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "platform/FileAccess.h"
#include "platform/TextEncoding.h"
#include "workfile/LegacyReaderSupport.h"
#include "workfile/Lock.h"
#include "workfile/ModelRecordReader.h"
#include "workfile/ZdkWriter.h"

namespace {

constexpr size_t kMaxFirstLine = 511;
// Work files larger than this are not read (far beyond any real document).
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(2) << 30;
// A texture may not inflate to more than this, nor beyond what deflate can pack into its bytes.
constexpr size_t kMaxTextureBytes = size_t(1) << 30;
constexpr size_t kMaxDeflateRatio = 1100;
constexpr int kMaxCount = std::numeric_limits<std::int32_t>::max();

// Smallest sizes of the records, used to bound counts by the bytes that are left.
constexpr size_t kPartRecordMin = 4 + 32 + 4 + 4;

std::atomic<int> g_decodeThreadLimit{0};

bool textureSizeAcceptable(int width, int height, size_t compressedSize)
{
    if (width <= 0 || height <= 0)
        return false;
    const size_t raw = size_t(width) * size_t(height) * 3;
    return raw <= kMaxTextureBytes && raw / kMaxDeflateRatio <= compressedSize;
}

int parseCodePage(const std::string& text, int build)
{
    if (build <= 300 || build == 400) {
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return lower == "sfhit-jis" ? 932 : kSystemCodePage;
    }
    int value = 0;
    const char* begin = text.data();
    std::from_chars(begin, begin + text.size(), value);
    return value != 0 ? value : kSystemCodePage;
}

} // namespace

// --- texture decoding ---

int textureDecodeThreadCount(size_t jobs, unsigned hardwareThreads)
{
    if (jobs == 0)
        return 0;
    size_t threads = std::min<size_t>(jobs, hardwareThreads == 0 ? 2 : hardwareThreads);
    const int limit = g_decodeThreadLimit.load();
    if (limit > 0)
        threads = std::min<size_t>(threads, size_t(limit));
    return int(threads);
}

void setTextureDecodeThreadLimit(int limit)
{
    g_decodeThreadLimit.store(std::max(0, limit));
}

std::unique_ptr<CRGBImage> inflateTexture(int width, int height, const std::uint8_t* data, size_t size)
{
    if (!textureSizeAcceptable(width, height, size))
        return nullptr;
    auto image = std::make_unique<CRGBImage>();
    image->width = width;
    image->height = height;
    const size_t raw = size_t(width) * size_t(height) * 3;
    try {
        image->pixels.resize(raw);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    uLongf produced = uLongf(raw);
    if (uncompress(image->pixels.data(), &produced, data, uLong(size)) != Z_OK || produced != raw)
        return nullptr;
    return image;
}

// --- the reader ---

CLoaderWorkInfoV4::CLoaderWorkInfoV4(GFdoc* doc, std::filesystem::path path, int mergeFlag)
    : doc_(doc), model_(doc ? doc->model : nullptr), path_(std::move(path)), mergeFlag_(mergeFlag)
{
}

CLoaderWorkInfoV4::~CLoaderWorkInfoV4() = default;

int CLoaderWorkInfoV4::read()
{
    // The file is read a window at a time: no buffer of the whole file is filled first.
    std::uint64_t size = 0;
    const int fd = openRegularFileDescriptor(path_, kMaxFileSize, &size);
    if (fd < 0)
        return 1;
    struct Descriptor {
        int fd;
        ~Descriptor() { ::close(fd); }
    } descriptor{fd};
    if (size == 0 || !doc_)
        return 1;
    BinaryReader in([fd](std::uint8_t* to, size_t count) { return readFully(fd, to, count); },
                    static_cast<size_t>(size), readWindow_);
    return readFrom(in);
}

int CLoaderWorkInfoV4::readFromMemory(const std::uint8_t* data, size_t size)
{
    if (!doc_ || !data || size == 0)
        return 1;
    BinaryReader in(data, size);
    return readFrom(in);
}

int CLoaderWorkInfoV4::readFrom(BinaryReader& in)
{
    if (!model_) {
        doc_->model = new CModel(doc_);
        model_ = doc_->model;
    }
    elements_.clear();
    textureBudget_ = TextureBudget();
    decodeThreads_ = 0;
    shift_ = 0;
    codePage_ = 0;

    // The first line (its content is not used here).
    const size_t lookAhead = std::min(in.remaining(), kMaxFirstLine + 1);
    const std::uint8_t* head = in.peek(lookAhead);
    if (!head)
        return 1;
    size_t lineEnd = 0;
    while (lineEnd < lookAhead && lineEnd < kMaxFirstLine && head[lineEnd] != '\n')
        ++lineEnd;
    if (lineEnd < lookAhead && head[lineEnd] == '\n')
        ++lineEnd;
    in.skip(lineEnd);
    return readAll(in);
}

std::function<std::string(BinaryReader&)> CLoaderWorkInfoV4::stringReader()
{
    return [this](BinaryReader& in) { return readString(in); };
}

std::string CLoaderWorkInfoV4::readString(BinaryReader& in)
{
    std::string raw;
    if (!in.stringBytes(shift_, raw))
        return {};
    if (minor_ != 0)
        return decodeUtf16String(raw);
    return decodeShiftedNarrowText(std::move(raw), shift_, codePage_);
}

int CLoaderWorkInfoV4::readAll(BinaryReader& in)
{
    major_ = in.i32();
    minor_ = in.i32();
    build_ = in.i32();
    shift_ = 0;
    const std::string programName = readString(in);
    // Only the shift modulo 256 matters; keep it in a byte's range.
    shift_ = int(static_cast<std::uint32_t>(in.i32()) & 0xFFu);
    readString(in); // locale of the writer
    const std::string codePageText = readString(in);
    if (!in.ok())
        return 1;
    codePage_ = parseCodePage(codePageText, build_);
    doc_->codePage = codePage_;

    if (major_ < 2) {
        showMessage(204, MsgButtons::Ok);
        return 3;
    }
    if (major_ > kZdkFormatVersion) {
        if (programName.empty())
            showMessage(207, MsgButtons::Ok);
        else
            showMessage(348, MsgButtons::Ok, MsgIcon::None, {programName});
        return 3;
    }
    if (major_ == kZdkFormatVersion && minor_ > kZdkMinorWithoutPattern)
        showMessage(165, MsgButtons::Ok);

    if (const int lock = readLockRecord(in); lock != 0)
        return lock;

    model_->size = in.f64();
    model_->centre.x = in.f64();
    model_->centre.y = in.f64();
    model_->centre.z = in.f64();

    StoredObjects stored;
    if (!readObjects(in, stored))
        return 1;
    std::vector<TextureDecodeJob> jobs;
    if (!readMaterials(in, jobs) || !decodeTextures(jobs))
        return 1;
    model_->rebuildVertexAdjacency();
    model_->linkMirrorEdges();

    const bool hasPattern = in.flag();
    if (!in.ok())
        return 1;
    if (hasPattern && !readPattern(in, stored))
        return 1;
    if (!readSettings(in))
        return 1;
    return 0;
}

int CLoaderWorkInfoV4::readLockRecord(BinaryReader& in)
{
    const int state = in.i32();
    const bool hasPassword = in.flag();
    const bool showsAuthor = in.flag();
    const std::string digest = readString(in);
    const std::int32_t fillers = in.i32();
    if (!in.ok() || state < kLockNone || state > kLockFull || fillers < 0 ||
        size_t(fillers) > in.remaining() / 8)
        return 1;
    doc_->lockState = state;
    doc_->lockHasPassword = hasPassword;
    doc_->lockShowsAuthor = showsAuthor;
    doc_->lockDigest = digest;
    doc_->lockPassword.clear();
    if (state != kLockNone && hasPassword) {
        switch (askLockRelease(*doc_, kLockReleaseModePassword)) {
        case LockReleaseResult::Cancelled:
            return 3;
        case LockReleaseResult::Unlocked:
            releaseLock(*doc_);
            break;
        case LockReleaseResult::ViewOnly:
            break;
        }
    }
    in.skip(size_t(fillers) * 8);
    return in.ok() ? 0 : 1;
}

bool CLoaderWorkInfoV4::readObjects(BinaryReader& in, StoredObjects& stored)
{
    return readModelObjects(in, *model_, stringReader(), stored, nullptr);
}

bool CLoaderWorkInfoV4::readMaterials(BinaryReader& in, std::vector<TextureDecodeJob>& jobs)
{
    // Textures are checked here and inflated afterwards by the decode pool.
    // Every job takes its pixels from the file's budget before any decode starts, so the pool
    // never holds more than the budget however many threads it runs.
    auto queue = [&jobs, this](CMaterial& material, const PackedTexture& texture) {
        if (!textureSizeAcceptable(texture.width, texture.height, texture.size) ||
            !textureBudget_.take(texture.width, texture.height))
            return false;
        jobs.push_back({&material, texture.width, texture.height, texture.data, texture.size,
                        size_t(texture.width) * size_t(texture.height) * 3});
        return true;
    };
    const int materialCount = readMaterialRecords(in, *model_, stringReader(), queue);
    if (materialCount < 0)
        return false;
    clampMaterialIndices(*model_, materialCount);
    return true;
}

bool CLoaderWorkInfoV4::decodeTextures(const std::vector<TextureDecodeJob>& jobs)
{
    const int threadCount = textureDecodeThreadCount(jobs.size(), std::thread::hardware_concurrency());
    decodeThreads_ = 0;
    if (threadCount == 0)
        return true;
    std::atomic<size_t> nextJob{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (;;) {
            const size_t index = nextJob.fetch_add(1);
            if (index >= jobs.size())
                return;
            const TextureDecodeJob& job = jobs[index];
            try {
                auto image = inflateTexture(job.width, job.height, job.compressed, job.compressedSize);
                if (image)
                    job.material->setTextureImage(std::move(image));
                else
                    failed = true;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(threadCount));
    try {
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than planned: the ones running take all jobs between them.
    }
    decodeThreads_ = int(threads.size());
    if (threads.empty())
        work();
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}

bool CLoaderWorkInfoV4::readPattern(BinaryReader& in, const StoredObjects& stored)
{
    if (!readPatternHeader(in, *doc_) || !readParts(in, stored))
        return false;
    completePartEdges(*doc_);
    CPattern* pattern = doc_->pattern;
    if (!readTextRecords(in, *pattern, stringReader(), &elements_) ||
        !readImageRecords(in, *pattern, true, &elements_, textureBudget_) ||
        !readImageRecords(in, *pattern, false, &elements_, textureBudget_) ||
        !readGroups(in))
        return false;
    for (TKpart* part : pattern->parts) {
        restoreFlapMerges(part);
        part->updateBoundsAfterReading();
    }
    return true;
}

// The loop over the part records is readPartRecords, shared with the version 3 reader; what is
// left is not the same rule: these files store the name of every part and number it among the
// elements their groups name, and a part-edge record names both sides of its fold, each on a
// corner that exists. A version 3 file may hold records of corners that are gone (skipped) and
// folds recorded from one side (the other taken from the corner's partner).
bool CLoaderWorkInfoV4::readParts(BinaryReader& in, const StoredObjects& stored)
{
    auto readName = [&](TKpart& part) {
        elements_.push_back(&part);
        part.name = readString(in);
    };
    auto takeEdge = [&](TKpart& part, const StoredPartEdge& read) {
        auto* record = new CPartEdge();
        part.edges.push_back(record);
        record->forcedFlat = read.forcedFlat;
        record->openEdgeStyle = read.openEdgeStyle;
        CHalfEdge* thisSide = read.thisSide;
        CHalfEdge* joinedSide = read.joinedSide;
        // The record of a fold shows both sides of one joined pair; an outline record one side.
        if (!thisSide || thisSide->joined != joinedSide || thisSide == joinedSide)
            return false;
        record->thisSide = thisSide;
        record->modelEdge = thisSide->edge;
        thisSide->partEdge = record;
        if (joinedSide) {
            record->joinedSide = joinedSide;
            joinedSide->partEdge = record;
        }
        return true;
    };
    if (!readPartRecords(in, *doc_, stored, kPartRecordMin, readName, takeEdge))
        return false;

    CPattern* pattern = doc_->pattern;
    if (!joinFacesToParts(*model_, *pattern, stored, nullptr))
        return false;
    // A fold joins two faces of one part.
    for (const CModelObject* object : model_->objects)
        for (const CFace* face : object->faces)
            for (const CHalfEdge* corner : face->corners)
                if (corner->joined && (!face->part || corner->joined->face->part != face->part))
                    return false;
    return true;
}

bool CLoaderWorkInfoV4::readGroups(BinaryReader& in)
{
    CPattern* pattern = doc_->pattern;
    const int groupCount = in.count(kMaxCount, 4);
    if (groupCount < 0)
        return false;
    pattern->groups.reserve(size_t(groupCount));
    const size_t firstGroup = elements_.size();
    for (int g = 0; g < groupCount; ++g) {
        auto* group = new TKgroup();
        pattern->groups.push_back(group);
        elements_.push_back(group);
    }
    GroupForest forest{size_t(groupCount)};
    for (size_t g = 0; g < size_t(groupCount); ++g) {
        readGroupMembers(in, g, firstGroup, forest);
        if (!in.ok())
            return false;
    }
    return true;
}

size_t CLoaderWorkInfoV4::GroupForest::root(size_t group)
{
    // Path halving keeps the walks short however deep the nesting grows.
    while (link[group] != group) {
        link[group] = link[link[group]];
        group = link[group];
    }
    return group;
}

void CLoaderWorkInfoV4::readGroupMembers(BinaryReader& in, size_t groupIndex, size_t firstGroup, GroupForest& forest)
{
    TKgroup& group = *doc_->pattern->groups[groupIndex];
    const int memberCount = in.count(kMaxCount, 4);
    if (memberCount < 0)
        return;
    for (int m = 0; m < memberCount; ++m) {
        const int number = in.i32();
        if (number < 1 || size_t(number) > elements_.size())
            continue;
        const size_t index = size_t(number) - 1;
        TKelement* member = elements_[index];
        // An element lies in one group at most, and no group may contain itself. A member
        // without an owner is the outermost group of its own tree, so taking it in closes a
        // loop exactly when it is the outermost group above this one.
        if (member->owner || member == &group)
            continue;
        if (index >= firstGroup) {
            const size_t memberGroup = index - firstGroup;
            if (forest.root(groupIndex) == memberGroup)
                continue;
            forest.link[memberGroup] = groupIndex;
        }
        member->owner = &group;
        group.members.push_back(member);
    }
}

bool CLoaderWorkInfoV4::readSettings(BinaryReader& in)
{
    SettingsRecord record;
    readSettingsRecord(in, record);
    const std::string author = readString(in);
    const std::string comment = readString(in);
    const bool autoMerge = minor_ >= 2 ? in.flag() : false;
    if (!in.ok())
        return false;

    if (!mergeFlag_) {
        g_faceDrawMode = record.materialsOnFaces ? 0 : 1;
        applySettingsRecord(*doc_, std::move(record));
        doc_->author = author;
        doc_->comment = comment;
        g_autoMergeFlaps = autoMerge;
    }

    in.i32(); // marker
    if (minor_ >= 2) {
        for (double& v : model_->orientation.m)
            v = in.f64();
        model_->invertedFaces = in.flag();
        model_->uFlipped = in.flag();
        model_->vFlipped = in.flag();
    }
    if (minor_ >= 3) {
        const bool hasNames = in.flag();
        in.i32(); // naming mode
        if (hasNames) {
            const int count = in.count(kMaxCount, 1);
            if (count < 0)
                return false;
            for (int i = 0; i < count; ++i) {
                if (!in.flag())
                    continue;
                std::string name = readString(in);
                if (size_t(i) < model_->materials.size())
                    model_->materials[size_t(i)]->texturePath = std::move(name);
            }
        }
    }
    if (minor_ >= 4)
        doc_->modelScale = in.f64();
    return in.ok();
}

int loadWorkFileV4(const std::filesystem::path& path, GFdoc* doc, int mergeFlag)
{
    CLoaderWorkInfoV4 loader(doc, path, mergeFlag);
    return loader.read();
}
