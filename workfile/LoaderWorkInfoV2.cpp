/*
 * Turns the text form of a work file into a document in one pass over its bytes, read as
 * blank-separated tokens plus some whole lines and raw pixel rows. The main loop takes sections in
 * file order. Solids build faces and edges and gather counts and a sum; parts then claim faces by
 * number; the info block checks its key against those totals and scales and finishes model and
 * pattern. The readers share one cursor and one pushed-back token, so a reader has to leave the
 * cursor exactly where the next expects it. Objects enter the document while reading goes on, and
 * a failure does not take them out again.
 */
#include "workfile/LoaderWorkInfoV2.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/FaceAreas.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "platform/FileAccess.h"
#include "workfile/LegacyReaderSupport.h"
#include "workfile/Lock.h"
#include "workfile/Md5.h"

namespace {

constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(1) << 30;
constexpr size_t kMaxNameLength = 255;     // object and material names
constexpr size_t kMaxTextLength = 511;     // font names and text lines
constexpr size_t kMaxCommentSkip = 512;    // a comment skips at most this much of its line
constexpr int kMaxTextureRowBytes = 12288; // 4096 pixels

// Tests the six ASCII blanks without the locale, so bytes from 0x80 up in narrow text belong to a
// token.
bool isSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer of a token (optional sign, digits; 0 without digits), held within
// the int32 range.
int leadingInteger(std::string_view token)
{
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    // The cap at 2^32 after each digit keeps the next multiplication by ten far inside 64 bits,
    // however long the token is. "-3.7" gives -3, "12abc" gives 12, and "99999999999" ends as
    // 2147483647 after the clamp below.
    long long value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (token[i] - '0'), 1LL << 32);
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
}

// The leading decimal floating-point number of a token (0 without one).
double leadingReal(std::string_view token)
{
    // std::from_chars takes a minus sign but refuses a plus sign, so "+1.5e2" needs this step to
    // give 150. It also accepts "inf" and "nan", so a caller that needs a finite number has to
    // test for it.
    if (!token.empty() && token[0] == '+')
        token.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// Holds g_pGFdoc on the document being read while its pattern is finished, so that the flap
// and line passes see that document's settings.
class CurrentDocumentScope {
public:
    explicit CurrentDocumentScope(GFdoc* doc) : previous_(g_pGFdoc) { g_pGFdoc = doc; }
    // Puts the former document back on every way out of the scope.
    ~CurrentDocumentScope() { g_pGFdoc = previous_; }
    CurrentDocumentScope(const CurrentDocumentScope&) = delete;
    CurrentDocumentScope& operator=(const CurrentDocumentScope&) = delete;

private:
    GFdoc* previous_;
};

} // namespace

// A null document is accepted here and refused in readFromMemory. The path is used by read()
// alone, not when the bytes are handed over directly.
CLoaderWorkInfoV2::CLoaderWorkInfoV2(GFdoc* doc, std::filesystem::path path, bool mergeFlag)
    : doc_(doc), path_(std::move(path)), mergeFlag_(mergeFlag), model_(doc ? doc->model : nullptr)
{
}

CLoaderWorkInfoV2::~CLoaderWorkInfoV2() = default;

int CLoaderWorkInfoV2::read()
{
    std::vector<std::uint8_t> bytes;
    // errno is tested straight after the failed call, before another call can overwrite it. Other
    // causes return 1 without a message.
    if (!readRegularFile(path_, kMaxFileSize, bytes)) {
        // A file that opened but was too large or could not be read is named.
        if (errno == EFBIG || errno == EIO || errno == ENOMEM)
            coreUi().message(0, "error" + path_.string(), MsgButtons::Ok, MsgIcon::None);
        return 1;
    }
    return readFromMemory(bytes.data(), bytes.size());
}

// Keeps just a pointer to the bytes, so the caller's buffer has to outlive the call. Null data
// counts as an empty file, which then fails for want of an info block.
int CLoaderWorkInfoV2::readFromMemory(const std::uint8_t* data, size_t size)
{
    if (!doc_)
        return 1;
    if (!model_) {
        doc_->model = new CModel(doc_);
        model_ = doc_->model;
    }
    data_ = data;
    size_ = data ? size : 0;
    pos_ = 0;
    hasPending_ = false;
    infoRead_ = false;
    faceDrawMode_ = -1;
    facePartNumbers_.clear();
    unused_.clear();
    // readSolid adds to these totals and readInfo hashes them, so a count left from an earlier
    // read would make a good key fail.
    fingerprintFaces_ = fingerprintCorners_ = fingerprintVertices_ = 0;
    fingerprintSum_ = 0;
    return readAll();
}

// --- tokens ---

bool CLoaderWorkInfoV2::nextToken(std::string_view& token)
{
    // A pushed-back token goes out first; the cursor already stands behind it.
    if (hasPending_) {
        hasPending_ = false;
        token = pending_;
        return true;
    }
    while (pos_ < size_ && isSpace(data_[pos_]))
        ++pos_;
    if (pos_ >= size_)
        return false;
    const size_t start = pos_;
    while (pos_ < size_ && !isSpace(data_[pos_]))
        ++pos_;
    // The token is a view into the file's bytes, not a copy. The cursor stops on the blank after
    // it, so a caller that wants the next line has to skip the rest of this one first.
    token = std::string_view(reinterpret_cast<const char*>(data_) + start, pos_ - start);
    return true;
}

// False means the data ran out. A token that is no number is used up all the same and gives 0.
bool CLoaderWorkInfoV2::readInt(int& value)
{
    std::string_view token;
    if (!nextToken(token))
        return false;
    value = leadingInteger(token);
    return true;
}

bool CLoaderWorkInfoV2::readReal(double& value)
{
    std::string_view token;
    if (!nextToken(token))
        return false;
    value = leadingReal(token);
    return true;
}

// Passes over whatever stands before the wanted token and uses that token up too. When it is not
// found, the cursor is left at the end of the data.
bool CLoaderWorkInfoV2::skipToToken(std::string_view wanted)
{
    std::string_view token;
    while (nextToken(token))
        if (token == wanted)
            return true;
    return false;
}

bool CLoaderWorkInfoV2::skipRestOfLine()
{
    // Works on the cursor alone and ignores a pushed-back token. A last line without a line feed
    // simply ends at the end of the data.
    while (pos_ < size_)
        if (data_[pos_++] == '\n')
            return true;
    return true;
}

bool CLoaderWorkInfoV2::readLine(std::string& text, size_t maxLength)
{
    // Starts at the cursor, even in the middle of a line. An empty line succeeds with an empty
    // text, while the end of the data fails.
    if (pos_ >= size_)
        return false;
    const size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != '\n')
        ++pos_;
    size_t end = pos_;
    if (pos_ < size_)
        ++pos_; // the line feed
    // Files with CR LF line ends give the same text as files with LF alone, and the CR does not
    // count towards the length limit.
    if (end > start && data_[end - 1] == '\r')
        --end;
    if (end - start > maxLength)
        return false;
    text.assign(reinterpret_cast<const char*>(data_) + start, end - start);
    return true;
}

void CLoaderWorkInfoV2::skipComment()
{
    // What is left of a longer comment line goes back to the main loop as ordinary tokens.
    for (size_t skipped = 0; pos_ < size_ && skipped < kMaxCommentSkip; ++skipped)
        if (data_[pos_++] == '\n')
            return;
}

// --- records ---

bool CLoaderWorkInfoV2::readSolid()
{
    std::string_view token;
    if (!nextToken(token))
        return false;
    // The heading's text is ignored, but its line has to be finished so that readLine starts on
    // the name.
    skipRestOfLine();
    auto* object = new CModelObject(model_);
    // The object joins the model before its data are read, so a failure below leaves no object
    // outside the model.
    model_->objects.push_back(object);
    std::string name;
    int inUse = 0;
    if (!readLine(name, kMaxNameLength) || !readInt(inUse))
        return false;
    object->name = decodeNarrowText(name, 0);
    // The object is merely noted here. Parts name their object by its place in the model's list,
    // so taking it out now would shift the numbers of the objects after it.
    if (inUse == 0)
        unused_.push_back(object);

    // No memory is reserved from the count. One that is larger than the data fails as soon as the
    // tokens run out.
    int vertexCount = 0;
    if (!skipToToken("vertices") || !readInt(vertexCount) || vertexCount < 0)
        return false;
    for (int v = 0; v < vertexCount; ++v) {
        double x, y, z;
        if (!readReal(x) || !readReal(y) || !readReal(z))
            return false;
        object->vertices.push_back(new CVertex(x, y, z));
    }

    int faceCount = 0;
    if (!skipToToken("faces") || !readInt(faceCount) || faceCount < 0)
        return false;
    double flapHeightSum = 0.0;
    std::int64_t cornersInSolid = 0;
    for (int f = 0; f < faceCount; ++f) {
        auto* face = new CFace(object);
        object->faces.push_back(face);
        int partNumber = -1, cornerCount = 0;
        if (!readInt(face->materialIndex) || !readInt(partNumber) || !readReal(face->normal.x) ||
            !readReal(face->normal.y) || !readReal(face->normal.z) || !readReal(face->planeOffset) ||
            !readInt(cornerCount) || partNumber < -1 || cornerCount < 3)
            return false;
        // The parts are not read yet at this point, so the number waits here until
        // attachFacesToParts can look it up.
        facePartNumbers_[face] = partNumber;
        const auto faceNumber = std::uint32_t(fingerprintFaces_ + f);
        for (int c = 0; c < cornerCount; ++c) {
            int vertexIndex = 0, hasFlap = 0, lineFlag = 0;
            double x2d, y2d, u, v, flapHeight;
            if (!readInt(vertexIndex) || !readReal(x2d) || !readReal(y2d) || !readReal(u) || !readReal(v) ||
                !readInt(hasFlap) || !readInt(lineFlag) || !readReal(flapHeight))
                return false;
            // The index counts from 0 within this solid, not across the file.
            if (vertexIndex < 0 || vertexIndex >= vertexCount)
                return false;
            // The file holds flap heights in centimetres, the corner in millimetres.
            auto* corner = new CHalfEdge(object->vertices[size_t(vertexIndex)], face, flapHeight * 10.0);
            face->corners.push_back(corner);
            corner->pos2D = {x2d, y2d};
            corner->u = u;
            corner->v = v;
            corner->hasFlap = hasFlap != 0;
            corner->carriedCutMark = lineFlag != 0; // the line flag, until the info block reads it
            flapHeightSum += corner->flapHeight;
            ++cornersInSolid;
            // For the fingerprint, vertices and faces are numbered on across solids. After a first
            // solid with 8 vertices and 6 faces, vertex 2 on face 0 of the second has the numbers
            // 10 and 6 and adds 11 * 7 = 77. The product is taken in 32 bits and wraps, and the
            // key depends on that.
            const auto vertexNumber = std::uint32_t(fingerprintVertices_ + vertexIndex);
            fingerprintSum_ += (vertexNumber + 1u) * (faceNumber + 1u);
        }
        face->linkCorners();
    }
    // The totals move on after the faces are done, because the loop above uses them as the
    // starting numbers of this solid.
    fingerprintFaces_ += faceCount;
    fingerprintCorners_ += cornersInSolid;
    fingerprintVertices_ += vertexCount;
    // Rounds the mean to a tenth of a millimetre: 4.26 becomes 43.1, then 43, then 4.3. Each solid
    // with corners sets the value again, so the last one decides; a solid without corners would
    // divide by zero and is passed over.
    if (cornersInSolid > 0) {
        const double mean = flapHeightSum / double(cornersInSolid);
        doc_->settings.defaultFlapHeightMM = std::trunc(mean * 10.0 + 0.5) * 0.1;
    }

    int edgeCount = 0;
    if (!skipToToken("edges") || !readInt(edgeCount) || edgeCount < 0)
        return false;
    for (int e = 0; e < edgeCount; ++e) {
        int faceA, faceB, vertexA, vertexB, flags, joined;
        if (!readInt(faceA) || !readInt(faceB) || !readInt(vertexA) || !readInt(vertexB) || !readInt(flags) ||
            !readInt(joined))
            return false;
        CEdge* edge = addStoredEdge(*object, faceA, faceB, vertexA, vertexB, joined != 0);
        if (!edge)
            return false;
        // Bit 4 marks a flap folded as a mountain; the rest is the user's mark.
        edge->flag = (flags & 16) != 0;
        if (edge->flag)
            flags -= 16;
        // The mark can be compared because bit 4 is already off: stored flags 22 become 6 and give
        // kind 1, 23 become 7 and give kind 2.
        edge->kind = flags == 6 ? 1u : flags == 7 ? 2u : 0u;
    }
    // addStoredEdge refuses a corner that already has an edge, so together with this test each
    // corner ends up with exactly one.
    return everyCornerHasEdge(*object);
}

bool CLoaderWorkInfoV2::readMaterial(bool defaultMaterial)
{
    std::string_view token;
    if (!nextToken(token))
        return false;
    skipRestOfLine();
    std::string name;
    if (!readLine(name, kMaxNameLength))
        return false;
    // Read for the default material as well, though it does not use them, because the cursor has
    // to get past them. The first sixteen are four colours of four components, then comes the
    // shininess, and the display colour starts at index 17.
    double values[20];
    for (double& value : values)
        if (!readReal(value))
            return false;
    int hasTexture = 0;
    if (!nextToken(token) || !readInt(hasTexture))
        return false;

    std::unique_ptr<CRGBImage> image;
    if (hasTexture != 0) {
        // Two line ends are passed here: that of the texture flag and that of the line after it,
        // whose content is not used.
        skipRestOfLine();
        if (pos_ >= size_)
            return false;
        skipRestOfLine();
        int width = 0, height = 0;
        if (!readInt(width) || !readInt(height))
            return false;
        // The pixels are raw bytes that start right after this line feed, so the cursor has to
        // stand exactly there.
        skipRestOfLine();
        // Limiting the width by division admits 4096 and refuses 4097, and it keeps the byte count
        // below within 64 bits. The height is bounded by the bytes that are left.
        if (width < 0 || height < 0 || width > kMaxTextureRowBytes / 3)
            return false;
        const size_t bytes = size_t(width) * 3 * size_t(height);
        // Compared with the remaining bytes rather than by adding to the cursor, which could
        // overflow. A 2 by 2 texture needs 12 bytes, as its rows have no padding.
        if (bytes > size_ - pos_)
            return false;
        if (width > 0 && height > 0) {
            image = std::make_unique<CRGBImage>(width, height);
            std::copy(data_ + pos_, data_ + pos_ + bytes, image->pixels.begin());
        }
        // Pixel bytes may look like blanks or keywords, so they are stepped over before tokens are
        // read again.
        pos_ += bytes;
    }

    if (defaultMaterial) {
        // Only the name and the texture of the default material are taken.
        model_->defaultMaterial.name = decodeNarrowText(name, 0);
        if (image)
            model_->defaultMaterial.setTextureImage(std::move(image));
        return true;
    }
    auto material = std::make_unique<CMaterial>();
    material->name = decodeNarrowText(name, 0);
    int i = 0;
    for (float* colour : {material->ambient, material->diffuse, material->emission, material->specular})
        for (int k = 0; k < 4; ++k)
            colour[k] = float(values[i++]);
    material->shininess = float(values[i++]);
    for (float& f : material->displayColour)
        f = float(values[i++]);
    if (image)
        material->setTextureImage(std::move(image));
    // Ownership passes to the model's list only when the material is complete.
    model_->materials.push_back(material.release());
    return true;
}

bool CLoaderWorkInfoV2::readPart()
{
    CPattern* pattern = doc_->pattern;
    int objectIndex = 0;
    double x, y, width, height;
    if (!readInt(objectIndex) || !readReal(x) || !readReal(y) || !readReal(width) || !readReal(height))
        return false;
    // The index is checked against the solids read so far, so a part cannot come before its object
    // in the file.
    if (objectIndex < 0 || size_t(objectIndex) >= model_->objects.size())
        return false;
    auto* part = new TKpart(pattern, model_->objects[size_t(objectIndex)]);
    pattern->parts.push_back(part);
    // The position stays in file units until the info block brings the scale.
    part->x = x;
    part->y = y;
    part->width = width;
    part->height = height;
    return true;
}

bool CLoaderWorkInfoV2::readText()
{
    std::string_view token;
    if (!nextToken(token))
        return false;
    skipRestOfLine();
    std::string fontFace, line;
    int fontSize = 0, red = 0, green = 0, blue = 0;
    double x, y, width, height;
    // The token between the height and the three colour numbers is a label whose value is not
    // used.
    if (!readLine(fontFace, kMaxTextLength) || !readLine(line, kMaxTextLength) || !readInt(fontSize) ||
        !readReal(x) || !readReal(y) || !readReal(width) || !readReal(height) || !nextToken(token) ||
        !readInt(red) || !readInt(green) || !readInt(blue))
        return false;
    auto* text = new TKstring();
    doc_->pattern->texts.push_back(text);
    text->fontFace = decodeNarrowText(fontFace, 0);
    text->lines = {decodeNarrowText(line, 0)};
    text->fontSize = fontSize;
    text->x = x;
    text->y = y;
    // Width and height need just the factor 10 and get it here, while x and y wait for the 2D
    // factor from the info block.
    text->width = width * 10.0;
    text->height = height * 10.0;
    // Red is the lowest byte: red 255, green 128, blue 0 gives 255 + 32768 = 33023. Each component
    // keeps its low eight bits, so 256 counts as 0.
    text->colour = std::uint32_t(red & 0xFF) + 256u * std::uint32_t(green & 0xFF) + 65536u * std::uint32_t(blue & 0xFF);
    return true;
}

// --- the info block ---

bool CLoaderWorkInfoV2::readInfo()
{
    // The names may come in any order, so values that are checked or combined with others wait in
    // locals until the block ends. Simple switches go straight into the settings.
    double factor2d = 1.0, factor3d = 1.0;
    bool reverse = false;
    bool hasKey = false;
    std::string key;
    int lockLevel = 0, valleyType = 0, mountainType = 0, cutType = 0, pageType = 0;
    DocumentSettings& s = doc_->settings;
    // Empty means that the file gives no margin, which differs from a margin of 0.
    std::optional<int> marginSide, marginTop;

    std::string_view token, value;
    while (nextToken(token) && token != "/info") {
        // These names have no branch below, but they are listed so that their value is taken along
        // with them and is not looked at as a name.
        static constexpr std::string_view kSkipped[] = {"iEdgeNumberFontSize", "bEdgeIdReverse", "bEnableLineAlpha",
                                                        "dTextureLineAlpha"};
        static constexpr std::string_view kKnown[] = {"dMag2d",        "dMag3d",        "bReverse",     "key",
                                                      "iLLevel",       "iAngleEps",     "iTaniLineType", "iYamaLineType",
                                                      "iCutLineType",  "bDrawFlap",     "bDrawNumber",   "bUseMaterial",
                                                      "bCullEdge",     "iPageType",     "dPageMarginSide",
                                                      "dPageMarginTop", "bDrawWhiteBkLine"};
        bool known = false;
        for (std::string_view name : kSkipped)
            known = known || token == name;
        for (std::string_view name : kKnown)
            known = known || token == name;
        if (!known)
            continue; // any other token is skipped alone
        const std::string_view name = token;
        if (!nextToken(value))
            break;
        const int integer = leadingInteger(value);
        const double real = leadingReal(value);
        if (name == "dMag2d")
            factor2d = real;
        else if (name == "dMag3d")
            factor3d = real;
        else if (name == "bReverse")
            reverse = integer != 0;
        else if (name == "key") {
            key.assign(value);
            hasKey = true;
        } else if (name == "iLLevel")
            lockLevel = integer;
        else if (name == "iAngleEps")
            s.flatEdgeAngle = integer;
        else if (name == "iTaniLineType")
            valleyType = integer;
        else if (name == "iYamaLineType")
            mountainType = integer;
        else if (name == "iCutLineType")
            cutType = integer;
        else if (name == "bDrawFlap")
            s.drawFlaps = integer != 0;
        else if (name == "bDrawNumber")
            s.showEdgeIds = integer != 0;
        else if (name == "bUseMaterial") {
            // Turned round: a stored 1 gives mode 0 and a stored 0 gives mode 1. The member holds
            // it back until readAll has accepted the whole file.
            faceDrawMode_ = integer != 0 ? 0 : 1;
        } else if (name == "bCullEdge")
            s.omitFlatEdges = integer != 0;
        else if (name == "iPageType")
            pageType = integer;
        else if (name == "dPageMarginSide" || name == "dPageMarginTop") {
            // Centimetres to whole millimetres, checked with the page type once both are known.
            const double mm = std::trunc(real * 10.0);
            // Converting a double outside the int range is undefined, so such a value leaves the
            // margin unset. A stored 1.25 becomes 12.
            if (std::isfinite(mm) && std::abs(mm) < 1e6)
                (name == "dPageMarginSide" ? marginSide : marginTop) = int(mm);
        } else if (name == "bDrawWhiteBkLine")
            s.drawWhiteLineBefore = integer != 0;
    }

    // The fingerprint binds the key to the lock level and the model.
    if (!hasKey)
        return false;
    char text[128];
    // The text has to match the writer's character for character, since one different digit
    // changes the digest. The longest possible result is 79 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "plivota-v2-key:%d:%lld:%lld:%u", lockLevel, (long long)fingerprintFaces_,
                  (long long)fingerprintCorners_, unsigned(fingerprintSum_));
    if (!digestsEqual(md5Hex(text), key))
        return false;
    // applyModelAndPattern divides the vertices by this factor. A NaN passes the comparison with
    // zero and is caught by isfinite.
    if (lockLevel < kLockNone || lockLevel > kLockFull || !(factor3d != 0.0) || !std::isfinite(factor3d))
        return false;
    // A fold joins two faces of one part.
    if (!foldsStayInTheirParts(*model_))
        return false;

    doc_->lockState = lockLevel;
    if (lockLevel != kLockNone)
        doc_->lockedTextForm = true;

    s.cutLineStyle = cutType == 1 ? 1 : 0;
    // Type 0 gives style 0, types 1 and 2 give the caller's dashed style with a pattern of six
    // entries, and any other type gives style 1 and leaves the dashes alone. Valley type 2
    // therefore ends as style 2 with 2, 1, 0.5, 1.
    auto applyLineType = [](int type, int dashedStyle, std::int32_t& style, double* dash) {
        static constexpr double kDashes1[6] = {1, 1, -1, -1, -1, -1};
        static constexpr double kDashes2[6] = {2, 1, 0.5, 1, -1, -1};
        if (type == 0)
            style = 0;
        else if (type == 1 || type == 2) {
            style = dashedStyle;
            std::copy(std::begin(type == 1 ? kDashes1 : kDashes2), std::end(type == 1 ? kDashes1 : kDashes2), dash);
        } else
            style = 1;
    };
    applyLineType(valleyType, 2, s.valleyLineStyle, s.valleyDash);
    applyLineType(mountainType, 3, s.mountainLineStyle, s.mountainDash);

    // The page: a margin that does not fit the page settings' limits keeps the document's own.
    static constexpr int kPaperOfPageType[4] = {0, 1, 4, 5}; // A4, A3, B5, B4
    CPaper paper = s.paper;
    // Each paper takes two numbers, the odd one being landscape: 5 gives entry 2, B5, in
    // landscape. A number outside 0..7 keeps the document's paper.
    if (pageType >= 0 && pageType <= 7) {
        paper.paperType = kPaperOfPageType[pageType / 2];
        paper.landscape = pageType % 2;
    }
    paper.marginSide = marginSide.value_or(paper.marginSide);
    paper.marginTop = marginTop.value_or(paper.marginTop);
    reportRefusedPaper(validateLoadedPaper(paper, s.paper));
    // Assigned after the check, which needs the document's former paper to fall back on.
    s.paper = paper;

    applyModelAndPattern(factor2d, factor3d, reverse);
    return true;
}

void CLoaderWorkInfoV2::applyModelAndPattern(double factor2d, double factor3d, bool reverse)
{
    // Has to come before the planes and edges below, which are worked out from the vertex
    // positions.
    for (CModelObject* object : model_->objects)
        for (CVertex* vertex : object->vertices) {
            vertex->x /= factor3d;
            vertex->y /= factor3d;
            vertex->z /= factor3d;
        }
    // Replaces the normals and offsets read from the file, because an offset no longer fits once
    // the vertices are scaled.
    for (CModelObject* object : model_->objects)
        for (CFace* face : object->faces)
            face->computePlane();
    model_->rebuildVertexAdjacency();
    updateAllEdges(*model_);
    model_->size = std::max({boxMax_[0] - boxMin_[0], boxMax_[1] - boxMin_[1], boxMax_[2] - boxMin_[2]});

    CPattern* pattern = doc_->pattern;
    if (!pattern)
        return;
    pattern->mirrored = reverse;
    pattern->patternScale = factor2d * factor3d * 10.0;
    doc_->modelScale = pattern->patternScale;
    // With a 2D factor of 0.5 and a 3D factor of 2, the pattern scale is 10 and k is 5. A face
    // sits in one part at most, so its corners are scaled once.
    const double k = 10.0 * factor2d;
    for (TKpart* part : pattern->parts) {
        part->x *= k;
        part->y *= k;
        for (CFace* face : part->faces)
            for (CHalfEdge* corner : face->corners)
                corner->pos2D *= k;
    }
    for (TKstring* text : pattern->texts) {
        text->x *= k;
        // The height is already in its final unit and is not scaled again: with k = 5, a stored y
        // of 4 and a height of 10 give 20 - 10 = 10.
        text->y = text->y * k - text->height;
    }

    // Runs ahead of the flap and line passes and clears the line flags that readSolid parked in
    // the corners.
    completeTextPartEdges();
    CurrentDocumentScope scope(doc_);
    moveFoldFlapsToSmallerFaces();
    classifyFoldLines(pattern);
}

void CLoaderWorkInfoV2::completeTextPartEdges()
{
    for (TKpart* part : doc_->pattern->parts)
        for (CFace* face : part->faces)
            for (CHalfEdge* corner : face->corners) {
                // Taken and cleared before the test below, so that a corner whose record came from
                // its joined partner does not keep the parked flag.
                const bool lineFlag = corner->carriedCutMark;
                corner->carriedCutMark = false;
                if (corner->partEdge)
                    continue;
                auto* record = new CPartEdge();
                part->edges.push_back(record);
                record->thisSide = corner;
                corner->partEdge = record;
                record->modelEdge = corner->edge;
                record->forcedFlat = !lineFlag;
                // A joined pair shares one record. The corner met first creates it and its line
                // flag decides; the other is then skipped because it already has a record.
                if (corner->joined) {
                    record->joinedSide = corner->joined;
                    corner->joined->partEdge = record;
                } else if (!corner->partner && corner->hasFlap) {
                    // Reached only for a corner with no neighbour in the model and a flap of its
                    // own: style 1 when the edge is marked as a mountain, otherwise 2.
                    record->openEdgeStyle = corner->edge && corner->edge->flag ? 1 : 2;
                }
            }
}

void CLoaderWorkInfoV2::moveFoldFlapsToSmallerFaces()
{
    FaceAreaCache areas;
    for (TKpart* part : doc_->pattern->parts) {
        for (CFace* face : part->faces)
            for (CHalfEdge* corner : face->corners) {
                CHalfEdge* other = corner->partner;
                // Goes on only when the neighbour in the model is also the joined corner in the
                // pattern, that is, for a fold.
                if (!other || corner->joined != other)
                    continue;
                // The later corner wins a tie: it takes the flag from the earlier one.
                const bool here = areas.area(face) <= areas.area(other->face);
                // A fold is visited from both sides. With areas 12 and 5, the first visit gives
                // the flap to the 5 side and the second agrees, so exactly one side has it.
                corner->hasFlap = here;
                other->hasFlap = !here;
            }
        part->updateBounds();
    }
}

// --- the whole file ---

bool CLoaderWorkInfoV2::attachFacesToParts()
{
    CPattern* pattern = doc_->pattern;
    for (CModelObject* object : model_->objects)
        for (CFace* face : object->faces) {
            // Passing over faces that already have a part lets a later call go through the whole
            // model again without adding a face twice.
            const auto found = facePartNumbers_.find(face);
            if (found == facePartNumbers_.end() || found->second < 0 || face->part)
                continue;
            // A face with a number needs a part to go to, so a section of 0 parts fails when one
            // of the faces names a part.
            if (!pattern || size_t(found->second) >= pattern->parts.size())
                return false;
            TKpart* part = pattern->parts[size_t(found->second)];
            // A part is cut from one object.
            if (part->sourceObject != object)
                return false;
            face->part = part;
            part->faces.push_back(face);
        }
    return true;
}

int CLoaderWorkInfoV2::readAll()
{
    bool versionTwo = false;
    std::string_view token;
    while (nextToken(token)) {
        if (token[0] == '#') {
            skipComment();
        } else if (token == "version") {
            int version = 0;
            if (!readInt(version))
                return 1;
            // Once version 2 has been seen it holds, even if another version line follows. The
            // result is tested at the end.
            versionTwo = versionTwo || version == 2;
            std::string_view next;
            if (nextToken(next)) {
                int ignored = 0;
                if (next == "min_version")
                    readInt(ignored);
                else
                    pushBack(next);
            }
        } else if (token == "model") {
            // The maximum corner comes first in the file, then the minimum.
            if (!readReal(boxMax_[0]) || !readReal(boxMax_[1]) || !readReal(boxMax_[2]) || !readReal(boxMin_[0]) ||
                !readReal(boxMin_[1]) || !readReal(boxMin_[2]))
                return 1;
        } else if (token == "solids") {
            int count = 0;
            // Solids after the info block would miss both the fingerprint and the scaling, so they
            // are refused.
            if (infoRead_ || !readInt(count) || count < 0)
                return 1;
            for (int i = 0; i < count; ++i)
                if (!readSolid())
                    return 1;
        } else if (token == "materials") {
            int count = 0;
            if (!readInt(count) || count < 0)
                return 1;
            for (int i = 0; i < count; ++i)
                if (!readMaterial(false))
                    return 1;
        } else if (token == "defaultmaterial") {
            if (!readMaterial(true))
                return 1;
        } else if (token == "parts") {
            int count = 0;
            if (infoRead_ || !readInt(count) || count < 0)
                return 1;
            if (count > 0) {
                // Also refuses a second section with parts, as its numbers would start at 0 again
                // while the list goes on.
                if (doc_->pattern)
                    return 1;
                doc_->pattern = new CPattern();
                for (int i = 0; i < count; ++i)
                    if (!readPart())
                        return 1;
            }
            if (!attachFacesToParts())
                return 1;
        } else if (token == "text") {
            int count = 0;
            if (infoRead_ || !readInt(count) || count < 0 || (count > 0 && !doc_->pattern))
                return 1;
            for (int i = 0; i < count; ++i)
                if (!readText())
                    return 1;
        } else if (token == "info") {
            if (infoRead_ || !readInfo())
                return 1;
            infoRead_ = true;
        } else if (token == "end") {
            break;
        }
    }
    // Without the info block, neither the key check nor the scaling has taken place.
    if (!infoRead_)
        return 1;
    // Every face with a part number sits in its part.
    for (const auto& [face, number] : facePartNumbers_)
        if (number >= 0 && !face->part)
            return 1;
    // Has to follow the loop above, which reads faces through pointers that this call may free. By
    // now no stored object number is waiting to be looked up either.
    if (!removeUnusedObjects(*doc_, unused_))
        return 1;
    // Materials may come after the solids in the file, so the indices can be checked only now.
    clampMaterialIndices(*model_, int(model_->materials.size()));
    if (!versionTwo)
        return 1;
    // The views' mode changes only when the file was read completely, and never for a merge.
    if (faceDrawMode_ >= 0 && !mergeFlag_)
        g_faceDrawMode = faceDrawMode_;
    return 0;
}

// Returns 0 when the file was accepted and 1 otherwise. After a 1 the document may already hold
// objects, parts or settings from the file.
int loadWorkFileV2(const std::filesystem::path& path, GFdoc* doc, bool mergeFlag)
{
    CLoaderWorkInfoV2 loader(doc, path, mergeFlag);
    return loader.read();
}
