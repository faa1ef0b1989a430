#include "importers/readers/LoaderOBJ.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/records/RecordPool.h"
#include "importers/faces/Convexity.h"
#include "importers/faces/CrossedOutlines.h"
#include "importers/faces/FaceCut.h"
#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/files/TokenReader.h"
#include "importers/names/NameEncoding.h"
#include "importers/names/Utf8Names.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderResults.h"
#include "importers/records/AppendRecord.h"
#include "importers/records/EitherWayFaces.h"
#include "importers/records/MeshRecords.h"
#include "importers/records/RecordSlots.h"
#include "importers/run/LoadProgress.h"
#include "importers/run/ParallelWork.h"
#include "platform/FileAccess.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

struct TexCoord {
    double u = 0, v = 0;
};

// A path named in the file's text, as UTF-8; in UTF-8 text its doubled backslashes are single.
std::string namedPath(std::string_view text, ModelTextEncoding encoding)
{
    return encoding.isUtf8() ? collapseDoubleBackslashes(text) : modelTextToUtf8(text, encoding);
}

// "The material library "%s" could not be read.\n%s\nThe model is opened without it."
constexpr int kUnreadLibraryString = 800;

// Files below this size are read on the calling thread in one piece.
constexpr std::size_t kMinPieceBytes = std::size_t{1} << 20;

// A list of the reader's that may grow large: its memory comes from the storage of large
// working tables (whole large pages from a megabyte on), since filling fresh memory page by small
// page costs more than reading the file.
template <typename T>
using WorkList = std::vector<T, LargeTableAllocator<T>>;

// What a run of statements of one piece of the file does, in file order. Runs of positions,
// texture coordinates and faces are counted; a run ends where the loading percentage changes.
enum class ObjStep : std::uint8_t {
    Other,       // comments and statements without use
    Positions,   // "v"
    TexCoords,   // "vt"
    Normals,     // "vn" (read only where the cut of a face that does not lie flat asks for them)
    Faces,       // "f", "fo"
    Object,      // "o", "g" (text: the rest of the line)
    UseMaterial, // "usemtl"
    Library,     // "mtllib"
    CutShort,    // the file ends inside a "v", "vt" or "vn" statement
};

struct ObjRun {
    ObjStep step = ObjStep::Other;
    int percent = 0;           // loading percentage at the run's first statement
    std::uint32_t count = 0;   // statements in the run
    std::uint64_t offset = 0;  // file position just after the first statement's keyword
    std::string_view text;
};

// One piece of the file as read: runs, and the numbers of its statements in order.
struct ObjPiece {
    std::size_t begin = 0;     // first byte
    std::size_t end = 0;       // one past the last byte, just after a line end or at the file end
    std::size_t stop = 0;      // where the last statement read ended (beyond `end` when it ran on)
    std::vector<ObjRun> runs;
    WorkList<ObjPosition> positions;
    WorkList<TexCoord> texCoords;
    WorkList<ObjCorner> corners;      // every corner token of every face, unresolved
    WorkList<std::uint32_t> faceSizes; // corner tokens of each face
};

// Reads the statements that start in [begin, end) of the file text. Statements are the same
// whitespace-separated tokens and rests of lines that TokenReader gives; a statement that starts
// in the piece is read to its end, also past `end`.
class ObjPieceReader {
public:
    ObjPieceReader(std::string_view text, ObjPiece& piece) : text_(text), piece_(piece) {}

    void read();

private:
    bool nextToken(std::string_view& token);
    std::string_view restOfLine();
    bool readNumber(double& value);
    void addRun(ObjStep step, std::uint64_t offset, std::string_view text = {});
    void readFace(std::string_view rest);
    void addCorners(std::string_view text);

    std::string_view text_;
    ObjPiece& piece_;
    std::size_t pos_ = 0;
    std::string joined_;
};

bool ObjPieceReader::nextToken(std::string_view& token)
{
    const std::size_t n = text_.size();
    while (pos_ < n && isTokenSpace(static_cast<unsigned char>(text_[pos_])))
        ++pos_;
    if (pos_ >= n)
        return false;
    const std::size_t start = pos_;
    while (pos_ < n && !isTokenSpace(static_cast<unsigned char>(text_[pos_])))
        ++pos_;
    token = text_.substr(start, pos_ - start);
    return true;
}

std::string_view ObjPieceReader::restOfLine()
{
    const std::size_t start = pos_;
    std::size_t lineEnd = text_.find('\n', start);
    if (lineEnd == std::string_view::npos) {
        lineEnd = text_.size();
        pos_ = lineEnd;
    } else {
        pos_ = lineEnd + 1;
    }
    std::string_view rest = text_.substr(start, lineEnd - start);
    if (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    return rest;
}

bool ObjPieceReader::readNumber(double& value)
{
    std::string_view token;
    if (!nextToken(token))
        return false;
    value = leadingDouble(token);
    return true;
}

void ObjPieceReader::addRun(ObjStep step, std::uint64_t offset, std::string_view text)
{
    const std::uint64_t size = text_.size();
    const int percent = size == 0 ? 0 : static_cast<int>(std::min(offset, size) * 100 / size);
    const bool counted = step == ObjStep::Positions || step == ObjStep::TexCoords || step == ObjStep::Faces ||
                         step == ObjStep::Normals || step == ObjStep::Other;
    if (counted && !piece_.runs.empty()) {
        ObjRun& last = piece_.runs.back();
        if (last.step == step && last.percent == percent) {
            ++last.count;
            return;
        }
    }
    piece_.runs.push_back(ObjRun{step, percent, 1, offset, text});
}

// Corner numbers of a face without a slash, "a/b" or "a/b/c" with plain digits (up to nine),
// read directly; anything else through parseObjCorner.
bool quickCorner(std::string_view token, ObjCorner& corner)
{
    int values[2] = {0, 0};
    std::size_t i = 0;
    const std::size_t n = token.size();
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = i;
        int value = 0;
        // At most nine digits are read here (more would overflow); longer numbers go the slow way.
        while (i < n && i - start < 9 && token[i] >= '0' && token[i] <= '9') {
            value = value * 10 + (token[i] - '0');
            ++i;
        }
        if (i == start || (i < n && token[i] >= '0' && token[i] <= '9'))
            return false;
        values[part] = value;
        if (i == n) {
            corner.vertex = values[0];
            corner.texture = values[1];
            return true;
        }
        if (token[i] != '/')
            return false;
        ++i;
        if (part == 1) {
            // "a/b/..." : what follows the second slash is not read.
            corner.vertex = values[0];
            corner.texture = values[1];
            return true;
        }
    }
    return false;
}

void ObjPieceReader::addCorners(std::string_view text)
{
    std::uint32_t count = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && isTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < n && !isTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == start)
            break;
        const std::string_view token = text.substr(start, i - start);
        ObjCorner corner;
        if (!quickCorner(token, corner))
            corner = parseObjCorner(token);
        piece_.corners.push_back(corner);
        ++count;
    }
    piece_.faceSizes.push_back(count);
}

void ObjPieceReader::readFace(std::string_view rest)
{
    // A line ending in a backslash continues on the next line.
    std::size_t last = rest.find_last_not_of(" \t\r");
    if (last == std::string_view::npos || rest[last] != '\\') {
        addCorners(rest);
        return;
    }
    joined_.assign(rest);
    for (;;) {
        last = joined_.find_last_not_of(" \t\r");
        if (last == std::string::npos || joined_[last] != '\\')
            break;
        joined_.erase(last);
        if (pos_ >= text_.size())
            break;
        const std::string_view line = restOfLine();
        joined_ += ' ';
        joined_ += line;
    }
    addCorners(joined_);
}

void ObjPieceReader::read()
{
    // Room for what the piece most likely holds (a face or position statement takes some 20
    // bytes or more); the lists grow beyond it when it holds more.
    const std::size_t bytes = piece_.end > piece_.begin ? piece_.end - piece_.begin : 0;
    piece_.positions.reserve(bytes / 24);
    piece_.corners.reserve(bytes / 6);
    piece_.faceSizes.reserve(bytes / 16);
    pos_ = piece_.begin;
    piece_.stop = pos_;
    std::string_view token;
    for (;;) {
        while (pos_ < text_.size() && isTokenSpace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ >= piece_.end || !nextToken(token))
            break;
        const std::uint64_t offset = pos_;
        if (token[0] == '#') {
            addRun(ObjStep::Other, offset);
            restOfLine();
        } else if (token == "v") {
            ObjPosition p;
            if (!readNumber(p.x) || !readNumber(p.y) || !readNumber(p.z)) {
                addRun(ObjStep::CutShort, offset);
                break;
            }
            addRun(ObjStep::Positions, offset);
            piece_.positions.push_back(p);
        } else if (token == "vn") {
            double ignored;
            if (!readNumber(ignored) || !readNumber(ignored) || !readNumber(ignored)) {
                addRun(ObjStep::CutShort, offset);
                break;
            }
            addRun(ObjStep::Normals, offset);
        } else if (token == "vt") {
            TexCoord t;
            if (!readNumber(t.u) || !readNumber(t.v)) {
                addRun(ObjStep::CutShort, offset);
                break;
            }
            t.v = 1.0 - t.v;
            addRun(ObjStep::TexCoords, offset);
            piece_.texCoords.push_back(t);
        } else if (token == "f" || token == "fo") {
            addRun(ObjStep::Faces, offset);
            readFace(restOfLine());
        } else if (token == "mtllib") {
            addRun(ObjStep::Library, offset, restOfLine());
        } else if (token == "o" || token == "g") {
            addRun(ObjStep::Object, offset, restOfLine());
        } else if (token == "usemtl") {
            addRun(ObjStep::UseMaterial, offset, restOfLine());
        } else {
            addRun(ObjStep::Other, offset);
            restOfLine();
        }
        piece_.stop = pos_;
    }
    if (!piece_.runs.empty() && piece_.runs.back().step == ObjStep::CutShort)
        piece_.stop = pos_;
}

// A face as it will be made: its corners in `plannedCorners_`, its material.
struct PlannedFace {
    std::size_t firstCorner = 0;
    std::uint32_t count = 0;
    int material = -1;
};

// A corner as it will be made: its vertex's place in the object's vertex list, its texture
// coordinate number (0 = none).
struct PlannedCorner {
    int vertex = 0;
    int texture = 0;
};

// An object of the model and the records it will get: its vertices as OBJ vertex numbers in the
// order the faces first use them, its faces as a range of the planned faces.
struct PlannedObject {
    CModelObject* object = nullptr;
    WorkList<int> vertexNumbers;
    std::size_t firstFace = 0;
    std::size_t endFace = 0;
    // Whether corners were added to it where a face's outline crosses itself (their vertex and
    // texture coordinate numbers are -1 - k until the records are made).
    bool hasAddedCorners = false;
};

// The normals of the corners of a face, read from the file's text only when the cut of a face that
// does not lie flat asks for them: the face's statement is found again from the start of its run of
// face statements (or from the last face looked up in that run, so that the faces of a run are
// read through once however many ask), and the normals' statements are read up to the one needed,
// a run at a time, once.
class ObjFaceNormals : public CornerNormals {
public:
    explicit ObjFaceNormals(std::string_view text) : text_(text) {}

    // A run of "vn" statements, in file order.
    void addRun(const ObjRun& run)
    {
        runs_.push_back({run.offset, run.count});
        count_ += run.count;
    }
    // The normals read so far (relative numbers count back from them).
    std::size_t count() const { return count_; }
    // The face whose normals `read` gives: the `index`-th statement of the run of face statements
    // whose first starts at `runOffset` (just after its keyword), with `corners` corners.
    void setFace(std::uint64_t runOffset, std::size_t index, std::size_t corners)
    {
        runOffset_ = runOffset;
        index_ = index;
        corners_ = corners;
        countAtFace_ = count_;
    }
    bool read(std::vector<std::array<double, 3>>& out) override;

private:
    std::size_t skipToken(std::size_t pos, std::string_view* token = nullptr) const;
    // The end of the statement whose text starts at `pos` (a line ending in a backslash goes on).
    std::size_t statementEnd(std::size_t pos, std::string* joined) const;
    const ObjPosition* normal(std::size_t number); // 1-based

    std::string_view text_;
    struct Run {
        std::uint64_t offset = 0;
        std::uint32_t count = 0;
    };
    std::vector<Run> runs_;
    std::size_t count_ = 0;
    std::vector<ObjPosition> normals_; // read from the first runs_[0, runsRead_)
    std::size_t runsRead_ = 0;
    // The face asked for, and the last found.
    std::uint64_t runOffset_ = 0;
    std::size_t index_ = 0, corners_ = 0, countAtFace_ = 0;
    std::uint64_t foundRun_ = UINT64_MAX;
    std::size_t foundIndex_ = 0, foundAt_ = 0;
    std::string joined_;
};

std::size_t ObjFaceNormals::skipToken(std::size_t pos, std::string_view* token) const
{
    while (pos < text_.size() && isTokenSpace(static_cast<unsigned char>(text_[pos])))
        ++pos;
    const std::size_t start = pos;
    while (pos < text_.size() && !isTokenSpace(static_cast<unsigned char>(text_[pos])))
        ++pos;
    if (token)
        *token = text_.substr(start, pos - start);
    return pos;
}

std::size_t ObjFaceNormals::statementEnd(std::size_t pos, std::string* joined) const
{
    if (joined)
        joined->clear();
    for (;;) {
        std::size_t lineEnd = text_.find('\n', pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = text_.size();
        std::string_view line = text_.substr(pos, lineEnd - pos);
        const std::size_t last = line.find_last_not_of(" \t\r");
        const bool goesOn = last != std::string_view::npos && line[last] == '\\' && lineEnd < text_.size();
        if (joined) {
            if (!joined->empty())
                *joined += ' ';
            *joined += goesOn ? line.substr(0, last) : line;
        }
        if (!goesOn)
            return lineEnd;
        pos = lineEnd + 1;
    }
}

const ObjPosition* ObjFaceNormals::normal(std::size_t number)
{
    while (normals_.size() < number && runsRead_ < runs_.size()) {
        const Run& run = runs_[runsRead_++];
        std::size_t pos = static_cast<std::size_t>(run.offset);
        for (std::uint32_t k = 0; k < run.count; ++k) {
            if (k > 0)
                pos = skipToken(pos); // the next statement's keyword
            double xyz[3];
            for (double& v : xyz) {
                std::string_view token;
                pos = skipToken(pos, &token);
                v = leadingDouble(token);
            }
            normals_.push_back({xyz[0], xyz[1], xyz[2]});
        }
    }
    return number >= 1 && number <= normals_.size() ? &normals_[number - 1] : nullptr;
}

bool ObjFaceNormals::read(std::vector<std::array<double, 3>>& out)
{
    // The face's statement, from the last one found where it lies before it in the same run.
    if (foundRun_ != runOffset_ || foundIndex_ > index_) {
        foundRun_ = runOffset_;
        foundIndex_ = 0;
        foundAt_ = static_cast<std::size_t>(runOffset_);
    }
    for (; foundIndex_ < index_; ++foundIndex_)
        foundAt_ = skipToken(statementEnd(foundAt_, nullptr));
    statementEnd(foundAt_, &joined_);
    out.clear();
    std::size_t pos = 0;
    const std::string_view face = joined_;
    while (out.size() < corners_) {
        while (pos < face.size() && isTokenSpace(static_cast<unsigned char>(face[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < face.size() && !isTokenSpace(static_cast<unsigned char>(face[pos])))
            ++pos;
        if (pos == start)
            return false;
        // "v/t/n" or "v//n": the normal's number after the second slash.
        const std::string_view token = face.substr(start, pos - start);
        const std::size_t first = token.find('/');
        const std::size_t second = first == std::string_view::npos ? first : token.find('/', first + 1);
        if (second == std::string_view::npos)
            return false;
        const int number = resolveObjIndex(leadingInt(token.substr(second + 1)), countAtFace_);
        const ObjPosition* n = number > 0 ? normal(static_cast<std::size_t>(number)) : nullptr;
        if (!n)
            return false;
        out.push_back({n->x, n->y, n->z});
    }
    return true;
}

// One run of LoaderOBJ::load over the text of a file: the file is read in pieces (on several
// threads when it is large), the pieces' statements are then applied in file order (objects,
// materials, libraries, numbering of vertices, cutting of concave faces), and the records are
// made last, all of an object at once.
class ObjReader {
public:
    ObjReader(LoaderOBJ& owner, std::string_view text) : owner_(owner), model_(*owner.model), text_(text) {}

    int run();

private:
    void readHeader(std::size_t start);
    void readPieces(std::size_t start);
    ModelTextEncoding encoding()
    {
        if (!encodingKnown_)
            findEncoding();
        return encoding_;
    }
    void findEncoding();
    void beginObject(std::string_view rest);
    void useMaterial(std::string_view rest);
    // The material a name with a NUL byte names (the one named up to it); -1 for none. Kept out
    // of useMaterial's way.
    [[gnu::noinline]] int materialNamedUpToNul(const std::string& name) const;
    // Whether the file's text holds a NUL byte anywhere (found at the first call).
    bool textHoldsNul()
    {
        if (!textHoldsNul_)
            textHoldsNul_ = text_.find('\0') != std::string_view::npos;
        return *textHoldsNul_;
    }
    std::optional<bool> textHoldsNul_;
    void loadLibrary(std::string_view rest);
    // The distinct material names that the first kMostUsedNames statements using a name that is
    // not ASCII give (of the pieces not yet applied), read in the file's encoding.
    std::vector<std::string> usedMaterialNames();
    static constexpr std::size_t kMostUsedNames = 64;
    // Runs LoaderMATLIB on the file: its result, and why it could not be opened (0 when it was).
    int readLibrary(const std::filesystem::path& file, int& openError);
    void applyFaces(const ObjPiece& piece, std::size_t& face, std::size_t& corner, const ObjRun& run);
    void planFace(const ObjCorner* corners, std::size_t count);
    // Plans a triangle of a cut face, whose corners may be in added_.
    void planTriangle(const std::array<ObjCorner, 3>& corners);
    // What the file says of the surface of the face in corners_: its corners' texture coordinates,
    // where each has them.
    SurfaceHints surfaceHints();
    // Gives the corners in added_ their vertex slots and texture coordinates (in addedSlots_).
    void planAddedCorners();
    int vertexSlot(int number);
    void makeRecords();
    void makeObjectRecords(const PlannedObject& plan);
    void finish();

    LoaderOBJ& owner_;
    CModel& model_;
    std::string_view text_;
    // The encoding of the file's names, found when a name first needs it.
    ModelTextEncoding encoding_;
    bool encodingKnown_ = false;
    // Texture paths of the libraries in their files' own bytes (see ImportTextures).
    std::vector<std::pair<const CMaterial*, std::string>> textureNamesInFileBytes_;

    std::vector<ObjPiece> pieces_;
    std::vector<ObjPosition> positions_;
    std::vector<TexCoord> texCoords_;
    bool firstGroupPending_ = true;
    // Place in the current object's vertex list of each OBJ vertex number (-1 none yet).
    WorkList<int> slotOfNumber_;
    std::vector<PlannedObject> objects_;
    WorkList<PlannedFace> faces_;
    WorkList<PlannedCorner> plannedCorners_;
    int material_ = -1;
    // The first of the model's materials of each name ("usemtl" takes the first when a name
    // repeats), for the first `materialsNamed_` materials; the rest are added when a name is used.
    std::unordered_map<std::string, int> materialOfName_;
    std::size_t materialsNamed_ = 0;
    bool libraryLoaded_ = false;
    bool texCoordsSeen_ = false;
    // The libraries read or tried, each once however the file spells its path: by the spellings
    // met (a repeated line costs no look-up on disk) and by the file itself (fileKey).
    std::unordered_set<std::string> librarySpellings_;
    std::unordered_set<std::string> librariesOpened_;
    // Why named libraries that are there could not be read, for the message of the import's
    // pictures.
    std::vector<std::string> notes_;

    // The objects of faces whose outline crosses itself.
    CrossedOutlines crossed_;
    // The corners added where the outline of a face crosses itself (vertex number -1 - k, texture
    // coordinate number -1 - k), and those of the face being planned.
    std::vector<ObjPosition> addedPositions_;
    std::vector<TexCoord> addedTexCoords_;
    std::vector<AddedCorner> added_;
    std::vector<PlannedCorner> addedSlots_;

    std::vector<ObjCorner> corners_;
    std::vector<std::array<double, 2>> cornerUvs_; // of corners_, for the cut of a face not flat
    ObjFaceNormals faceNormals_{text_};
    // The faces whose outline read either way, for the faces round them to tell.
    EitherWayFaces eitherWay_;
};

void ObjReader::findEncoding()
{
    encodingKnown_ = true;
    // The encoding is found from the names the file gives (objects, groups, materials,
    // libraries), not from its comments: the names alone, without their keywords. Every piece is
    // read before the first name is needed, and a piece is let go only after its names were
    // taken. A file that is UTF-8 as a whole (most are) is UTF-8 once one of its names can be no
    // legacy one (NameEncoding::mayBeLegacy). A file of plain ASCII (most are) has no name to judge.
    bool highBytes = true;
    const bool utf8 = textIsUtf8Names(text_, &highBytes);
    if (!highBytes)
        return;
    NameEncoding names;
    for (const ObjPiece& piece : pieces_) {
        for (const ObjRun& run : piece.runs) {
            if (run.step != ObjStep::Object && run.step != ObjStep::UseMaterial && run.step != ObjStep::Library)
                continue;
            if (names.settled() || (utf8 && names.distinctNames() != 0 && !names.mayBeLegacy()))
                break;
            names.add(statementName(run.text));
        }
    }
    if (!utf8 || names.mayBeLegacy())
        encoding_ = names.encoding();
}

// The comment block at the start of the file: does it name the common exporter?
void ObjReader::readHeader(std::size_t start)
{
    std::size_t pos = start;
    for (;;) {
        while (pos < text_.size() && isTokenSpace(static_cast<unsigned char>(text_[pos])))
            ++pos;
        std::size_t tokenEnd = pos;
        while (tokenEnd < text_.size() && !isTokenSpace(static_cast<unsigned char>(text_[tokenEnd])))
            ++tokenEnd;
        if (tokenEnd == pos || text_[pos] != '#')
            return;
        const std::string_view token = text_.substr(pos, tokenEnd - pos);
        std::size_t lineEnd = text_.find('\n', tokenEnd);
        if (lineEnd == std::string_view::npos)
            lineEnd = text_.size();
        const std::string_view rest = text_.substr(tokenEnd, lineEnd - tokenEnd);
        if ((token.size() >= 7 && token.find("Blender") != std::string_view::npos) ||
            rest.find("Blender") != std::string_view::npos)
            owner_.writtenByBlender = true;
        pos = lineEnd;
    }
}

void ObjReader::readPieces(std::size_t start)
{
    const std::size_t size = text_.size();
    const unsigned threads = owner_.readThreads > 0 ? owner_.readThreads : readerThreads();
    std::size_t pieceBytes = owner_.pieceBytes;
    if (pieceBytes == 0)
        pieceBytes = std::max(kMinPieceBytes, (size - start) / (std::size_t{2} * threads) + 1);
    // Pieces end just after a line end.
    std::size_t begin = start;
    while (begin < size) {
        std::size_t end = size;
        if (size - begin > pieceBytes) {
            const std::size_t lineEnd = text_.find('\n', begin + pieceBytes - 1);
            end = lineEnd == std::string_view::npos ? size : lineEnd + 1;
        }
        ObjPiece& piece = pieces_.emplace_back();
        piece.begin = begin;
        piece.end = end;
        begin = end;
    }
    runTasks(pieces_.size(), threads, [this](std::size_t i) { ObjPieceReader(text_, pieces_[i]).read(); });
    // A piece whose reading started inside a statement of the one before it (which ran on over
    // the line end) is read again from where that statement ended.
    for (std::size_t i = 1; i < pieces_.size(); ++i) {
        const std::size_t stop = pieces_[i - 1].stop;
        if (stop <= pieces_[i].begin)
            continue;
        ObjPiece again;
        if (stop >= pieces_[i].end) {
            // That statement ran over the whole piece: nothing starts in it.
            again.begin = again.end = again.stop = stop;
        } else {
            again.begin = stop;
            again.end = pieces_[i].end;
            ObjPieceReader(text_, again).read();
        }
        pieces_[i] = std::move(again);
    }
}

void ObjReader::beginObject(std::string_view rest)
{
    if (firstGroupPending_) {
        firstGroupPending_ = false;
    } else {
        objects_.back().endFace = faces_.size();
        for (int number : objects_.back().vertexNumbers)
            if (!objects_.back().hasAddedCorners || number > 0)
                slotOfNumber_[static_cast<std::size_t>(number)] = -1;
        PlannedObject& plan = objects_.emplace_back();
        plan.object = appendNew(model_.objects, &model_);
        plan.firstFace = faces_.size();
    }
    // (A name ends at a NUL byte: looked for only in a file that holds one.)
    if (rest.size() >= 2)
        objects_.back().object->name = modelTextToUtf8(textHoldsNul() ? givenName(rest.substr(1)) : statementName(rest), encoding());
}

void ObjReader::useMaterial(std::string_view rest)
{
    if (rest.empty())
        return;
    const std::string name = modelTextToUtf8(statementName(rest), encoding());
    for (; materialsNamed_ < model_.materials.size(); ++materialsNamed_)
        materialOfName_.try_emplace(model_.materials[materialsNamed_]->name, static_cast<int>(materialsNamed_));
    const auto found = materialOfName_.find(name);
    material_ = found == materialOfName_.end() ? materialNamedUpToNul(name) : found->second;
}

int ObjReader::materialNamedUpToNul(const std::string& name) const
{
    if (name.find('\0') == std::string::npos)
        return -1;
    const auto found = materialOfName_.find(std::string(givenName(name)));
    return found == materialOfName_.end() ? -1 : found->second;
}

void ObjReader::loadLibrary(std::string_view rest)
{
    if (rest.empty())
        return;
    std::string name = namedPath(statementName(rest), encoding());
    name = forwardSlashes(name);
    std::string file = isAbsolutePath(name) ? name : getDirectoryPart(owner_.path.string()) + name;
    // A library is read once, whatever the spelling of its path (also one that failed part-way).
    if (!librarySpellings_.insert(file).second || !librariesOpened_.insert(fileKey(file)).second)
        return;
    int openError = 0;
    if (readLibrary(file, openError) == 0) {
        libraryLoaded_ = true;
    } else if (openError != 0) {
        // A library that is missing or cannot be read (a folder, a pipe, a device, a loop of
        // links, an unreadable file) is named with why; the model opens without it.
        const std::string reason = openFailureReason(openError, kMaxLibraryFileBytes);
        notes_.push_back(formatString(kUnreadLibraryString, {file, reason}));
    }
}

std::vector<std::string> ObjReader::usedMaterialNames()
{
    std::vector<std::string_view> bytes;
    std::size_t looked = 0;
    for (auto piece = pieces_.begin(); piece != pieces_.end() && looked < kMostUsedNames; ++piece)
        for (auto run = piece->runs.begin(); run != piece->runs.end() && looked < kMostUsedNames; ++run) {
            if (run->step != ObjStep::UseMaterial)
                continue;
            const std::string_view name = statementName(run->text);
            if (!hasHighBytes(name))
                continue;
            if (std::find(bytes.begin(), bytes.end(), name) == bytes.end())
                bytes.push_back(name);
            ++looked;
        }
    std::vector<std::string> names;
    for (const std::string_view name : bytes)
        names.push_back(modelTextToUtf8(name, encoding()));
    return names;
}

int ObjReader::readLibrary(const std::filesystem::path& file, int& openError)
{
    LoaderMATLIB library(file, &model_);
    library.modelCodePage = [this] {
        const ModelTextEncoding model = encoding();
        return model.toldByBytes ? model.codePage : 0;
    };
    library.modelMaterialNames = [this] { return usedMaterialNames(); };
    const int result = library.load();
    openError = library.openError;
    for (auto& named : library.textureNamesInFileBytes)
        textureNamesInFileBytes_.push_back(std::move(named));
    return result;
}

int ObjReader::vertexSlot(int number)
{
    // Tables that grow large get room for a megabyte at once, which comes in large pages, and
    // grow by half from there: vertex lines that stand between the faces (an object's before its
    // faces, or each face's own) make the table longer a few entries at a time.
    constexpr std::size_t kLargeEntries = (std::size_t{1} << 20) / sizeof(int);
    auto index = static_cast<std::size_t>(number);
    if (slotOfNumber_.size() <= index) {
        const std::size_t needed = positions_.size() + 1;
        if (needed >= kLargeEntries / 4)
            recordpool::reserveGrowing(slotOfNumber_, std::max(needed, kLargeEntries));
        slotOfNumber_.resize(needed, -1);
    }
    int& slot = slotOfNumber_[index];
    if (slot < 0) {
        WorkList<int>& numbers = objects_.back().vertexNumbers;
        if (numbers.size() == numbers.capacity() && numbers.size() >= kLargeEntries / 4)
            numbers.reserve(std::max(2 * numbers.size(), kLargeEntries));
        slot = static_cast<int>(numbers.size());
        numbers.push_back(number);
    }
    return slot;
}

void ObjReader::planFace(const ObjCorner* corners, std::size_t count)
{
    faces_.push_back(PlannedFace{plannedCorners_.size(), static_cast<std::uint32_t>(count), material_});
    for (std::size_t i = 0; i < count; ++i)
        plannedCorners_.push_back(PlannedCorner{vertexSlot(corners[i].vertex), corners[i].texture});
}

void ObjReader::planTriangle(const std::array<ObjCorner, 3>& corners)
{
    faces_.push_back(PlannedFace{plannedCorners_.size(), 3, material_});
    for (const ObjCorner& c : corners) {
        if (c.vertex > 0)
            plannedCorners_.push_back(PlannedCorner{vertexSlot(c.vertex), c.texture});
        else // a corner added where the face's outline crosses itself
            plannedCorners_.push_back(addedSlots_[static_cast<std::size_t>(-1 - c.vertex)]);
    }
}

SurfaceHints ObjReader::surfaceHints()
{
    cornerUvs_.clear();
    for (const ObjCorner& c : corners_) {
        if (c.texture <= 0)
            return {};
        const TexCoord& t = texCoords_[static_cast<std::size_t>(c.texture - 1)];
        cornerUvs_.push_back({t.u, t.v});
    }
    return {&cornerUvs_};
}

void ObjReader::planAddedCorners()
{
    addedSlots_.clear();
    if (!added_.empty())
        objects_.back().hasAddedCorners = true;
    for (const AddedCorner& added : added_) {
        WorkList<int>& numbers = objects_.back().vertexNumbers;
        const int slot = static_cast<int>(numbers.size());
        numbers.push_back(-1 - static_cast<int>(addedPositions_.size()));
        addedPositions_.push_back(added.position);
        // Texture coordinates of its place on the side, where both ends have them.
        const ObjCorner& from = corners_[added.side];
        const ObjCorner& to = corners_[(added.side + 1) % corners_.size()];
        int texture = 0;
        if (from.texture > 0 && to.texture > 0) {
            const TexCoord& a = texCoords_[static_cast<std::size_t>(from.texture - 1)];
            const TexCoord& b = texCoords_[static_cast<std::size_t>(to.texture - 1)];
            texture = -1 - static_cast<int>(addedTexCoords_.size());
            addedTexCoords_.push_back({a.u + (b.u - a.u) * added.along, a.v + (b.v - a.v) * added.along});
        }
        addedSlots_.push_back(PlannedCorner{slot, texture});
    }
}

void ObjReader::applyFaces(const ObjPiece& piece, std::size_t& face, std::size_t& corner, const ObjRun& run)
{
    for (std::uint32_t f = 0; f < run.count; ++f, ++face) {
        const std::uint32_t size = piece.faceSizes[face];
        const ObjCorner* raw = piece.corners.data() + corner;
        corner += size;
        corners_.clear();
        bool dropped = false;
        for (std::uint32_t k = 0; k < size; ++k) {
            ObjCorner c;
            c.vertex = resolveObjIndex(raw[k].vertex, positions_.size());
            c.texture = resolveObjIndex(raw[k].texture, texCoords_.size());
            if (c.vertex == 0)
                dropped = true; // the face is dropped as a whole
            corners_.push_back(c);
        }
        if (dropped || corners_.size() < 3)
            continue;
        if (corners_.size() == 3 || isConvexPolygon(corners_, positions_)) {
            planFace(corners_.data(), corners_.size());
            continue;
        }
        bool crossed = false, rough = false;
        added_.clear();
        SurfaceHints hints = surfaceHints();
        if (faceNormals_.count() > 0) {
            faceNormals_.setFace(run.offset, f, corners_.size());
            hints.normals = &faceNormals_;
        }
        bool whole = false;
        const auto triangles = eitherWay_.cut(objects_.back().object, corners_, positions_, hints, crossed, added_, &rough, whole);
        if (whole) {
            planFace(corners_.data(), corners_.size());
            continue;
        }
        if (crossed)
            crossed_.note(objects_.back().object, rough);
        planAddedCorners();
        for (const auto& triangle : triangles)
            planTriangle(triangle);
    }
}

void ObjReader::makeObjectRecords(const PlannedObject& plan)
{
    // The planned vertices and faces of the object, as appendMeshRecords reads them.
    struct PlannedMesh {
        const ObjReader& reader;
        const PlannedObject& plan;
        std::size_t oldVertices;

        std::size_t vertexCount() const { return plan.vertexNumbers.size(); }
        qvx::Vec3 position(std::size_t v) const
        {
            const ObjPosition& p = reader.positions_[static_cast<std::size_t>(plan.vertexNumbers[v]) - 1];
            return {p.x, p.y, p.z};
        }
        std::size_t faceCount() const { return plan.endFace - plan.firstFace; }
        std::size_t firstCorner(std::size_t f) const
        {
            if (plan.firstFace + f < plan.endFace)
                return reader.faces_[plan.firstFace + f].firstCorner;
            const PlannedFace& last = reader.faces_[plan.endFace - 1];
            return last.firstCorner + last.count;
        }
        std::size_t cornerVertex(std::size_t c) const
        {
            return oldVertices + static_cast<std::size_t>(reader.plannedCorners_[c].vertex);
        }
        void finishFace(CFace& face, std::size_t f) const
        {
            const int material = reader.faces_[plan.firstFace + f].material;
            if (material >= 0)
                face.materialIndex = material;
        }
        void finishCorner(CHalfEdge& corner, std::size_t c) const
        {
            const int texture = reader.plannedCorners_[c].texture;
            if (texture > 0) {
                const TexCoord& t = reader.texCoords_[static_cast<std::size_t>(texture - 1)];
                corner.u = t.u;
                corner.v = t.v;
            }
        }
    };
    // The split given (0 = chosen by appendMeshRecords).
    MeshRecordsSplit split;
    split.threads = owner_.readThreads;
    split.recordsPerTask = owner_.facesPerTask;
    appendMeshRecords(*plan.object, PlannedMesh{*this, plan, plan.object->vertices.size()}, split);
}

void ObjReader::makeRecords()
{
    objects_.back().endFace = faces_.size();
    // The corners added where outlines cross themselves take the numbers after the file's.
    if (!addedPositions_.empty()) {
        const int positions = static_cast<int>(positions_.size()), texCoords = static_cast<int>(texCoords_.size());
        positions_.insert(positions_.end(), addedPositions_.begin(), addedPositions_.end());
        texCoords_.insert(texCoords_.end(), addedTexCoords_.begin(), addedTexCoords_.end());
        for (PlannedObject& plan : objects_) {
            if (!plan.hasAddedCorners)
                continue;
            for (int& number : plan.vertexNumbers)
                if (number < 0)
                    number = positions + (-1 - number) + 1;
            if (plan.endFace == plan.firstFace)
                continue;
            const PlannedFace& last = faces_[plan.endFace - 1];
            for (std::size_t c = faces_[plan.firstFace].firstCorner; c < last.firstCorner + last.count; ++c)
                if (plannedCorners_[c].texture < 0)
                    plannedCorners_[c].texture = texCoords + (-1 - plannedCorners_[c].texture) + 1;
        }
    }
    for (const PlannedObject& plan : objects_)
        makeObjectRecords(plan);
}

void ObjReader::finish()
{
    const std::string objPath = owner_.path.string();
    if (!libraryLoaded_) {
        std::filesystem::path library = getDirectoryPart(objPath) + getFileNamePart(objPath) + ".mtl";
        // A library that already failed part-way is not read a second time.
        int openError = 0;
        if (isReadableRegularFile(library, kMaxLibraryFileBytes) && !librariesOpened_.count(fileKey(library.string())))
            readLibrary(library, openError);
    }
    if (texCoordsSeen_ && model_.materials.empty()) {
        appendNew(model_.materials);
        for (CModelObject* object : model_.objects)
            for (CFace* face : object->faces)
                face->materialIndex = 0;
    }
    crossed_.report(model_.objects);
    ImportTextures textures;
    for (const std::string& note : notes_)
        textures.note(note);
    for (auto& [material, path] : textureNamesInFileBytes_)
        textures.nameInFileBytes(*material, std::move(path));
    loadModelTextures(model_, objPath, textures);
}

int ObjReader::run()
{
    LoadProgress progress;
    std::size_t start = 0;
    if (text_.size() >= 3 && static_cast<unsigned char>(text_[0]) == 0xEF &&
        static_cast<unsigned char>(text_[1]) == 0xBB && static_cast<unsigned char>(text_[2]) == 0xBF)
        start = 3;
    PlannedObject& first = objects_.emplace_back();
    first.object = appendNew(model_.objects, &model_);
    readHeader(start);
    readPieces(start);

    std::size_t positionCount = 0, texCoordCount = 0, faceCount = 0, cornerCount = 0;
    for (const ObjPiece& piece : pieces_) {
        positionCount += piece.positions.size();
        texCoordCount += piece.texCoords.size();
        faceCount += piece.faceSizes.size();
        cornerCount += piece.corners.size();
    }
    recordpool::reserveWithLargePages(positions_, positionCount);
    recordpool::reserveWithLargePages(texCoords_, texCoordCount);
    faces_.reserve(faceCount);
    plannedCorners_.reserve(cornerCount);

    for (ObjPiece& piece : pieces_) {
        std::size_t position = 0, texCoord = 0, face = 0, corner = 0;
        for (const ObjRun& run : piece.runs) {
            if (!progress.update(run.percent))
                return 2;
            switch (run.step) {
            case ObjStep::Other:
                break;
            case ObjStep::Positions:
                positions_.insert(positions_.end(), piece.positions.begin() + static_cast<std::ptrdiff_t>(position),
                                  piece.positions.begin() + static_cast<std::ptrdiff_t>(position + run.count));
                position += run.count;
                break;
            case ObjStep::TexCoords:
                texCoords_.insert(texCoords_.end(), piece.texCoords.begin() + static_cast<std::ptrdiff_t>(texCoord),
                                  piece.texCoords.begin() + static_cast<std::ptrdiff_t>(texCoord + run.count));
                texCoord += run.count;
                texCoordsSeen_ = true;
                break;
            case ObjStep::Faces:
                applyFaces(piece, face, corner, run);
                break;
            case ObjStep::Normals:
                faceNormals_.addRun(run);
                break;
            case ObjStep::Object:
                beginObject(run.text);
                break;
            case ObjStep::UseMaterial:
                useMaterial(run.text);
                break;
            case ObjStep::Library:
                loadLibrary(run.text);
                break;
            case ObjStep::CutShort:
                makeRecords();
                return 1;
            }
        }
        // What the piece held is not needed any more.
        piece = ObjPiece();
    }
    makeRecords();
    eitherWay_.decide();
    finish();
    progress.finishing();
    return 0;
}

} // namespace

ObjCorner parseObjCorner(std::string_view token)
{
    ObjCorner corner;
    std::size_t slash = token.find('/');
    if (slash == std::string_view::npos) {
        corner.vertex = leadingInt(token);
        return corner;
    }
    corner.vertex = leadingInt(token.substr(0, slash));
    std::string_view after = token.substr(slash + 1);
    std::size_t second = after.find('/');
    if (second == 0 || after.empty())
        return corner;
    corner.texture = leadingInt(second == std::string_view::npos ? after : after.substr(0, second));
    return corner;
}

int resolveObjIndex(int number, std::size_t count)
{
    long long resolved = number;
    if (resolved < 0)
        resolved += static_cast<long long>(count) + 1;
    if (resolved < 1 || static_cast<unsigned long long>(resolved) > count || resolved > INT_MAX)
        return 0;
    return static_cast<int>(resolved);
}

namespace {

// How many arguments an option of an MTL texture statement takes: -1 for a word that is no
// option; kOneToThreeNumbers for -o, -s and -t (offset, scale and turbulence, one to three
// numbers).
constexpr int kOneToThreeNumbers = 3;
int mtlOptionArguments(std::string_view word)
{
    static const std::pair<std::string_view, int> kOptions[] = {
        {"-blendu", 1}, {"-blendv", 1}, {"-bm", 1}, {"-boost", 1}, {"-cc", 1}, {"-clamp", 1}, {"-imfchan", 1},
        {"-mm", 2}, {"-o", kOneToThreeNumbers}, {"-s", kOneToThreeNumbers}, {"-t", kOneToThreeNumbers},
        {"-texres", 1},
    };
    for (const auto& [option, arguments] : kOptions)
        if (word == option)
            return arguments;
    return -1;
}

// The start of the next word at or after `pos` and its end (both text.size() when none is left).
std::pair<std::size_t, std::size_t> nextWord(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && isTokenSpace(static_cast<unsigned char>(text[pos])))
        ++pos;
    std::size_t end = pos;
    while (end < text.size() && !isTokenSpace(static_cast<unsigned char>(text[end])))
        ++end;
    return {pos, end};
}

bool isNumberWord(std::string_view word)
{
    double value = 0;
    std::size_t used = 0;
    return parseDoublePrefix(word, value, used) && used == word.size();
}

} // namespace

std::string_view mtlTextureName(std::string_view rest)
{
    const std::string_view text = statementName(rest);
    std::size_t pos = 0;
    bool options = false;
    for (;;) {
        const auto [start, end] = nextWord(text, pos);
        const int arguments = mtlOptionArguments(text.substr(start, end - start));
        if (arguments < 0)
            break;
        options = true;
        pos = end;
        for (int k = 0; k < arguments; ++k) {
            const auto [argStart, argEnd] = nextWord(text, pos);
            if (arguments == kOneToThreeNumbers && !isNumberWord(text.substr(argStart, argEnd - argStart)))
                break;
            pos = argEnd;
        }
    }
    std::string_view name = text.substr(nextWord(text, pos).first);
    if (!name.empty() && name.front() == '"') {
        const std::size_t close = name.find('"', 1);
        if (close != std::string_view::npos)
            return name.substr(1, close - 1);
    }
    return options ? name : text; // without options the whole rest, blanks inside included
}

bool parseMtlColour(std::string_view text, float rgba[4])
{
    double values[4] = {0, 0, 0, 1};
    int count = 0;
    std::size_t i = 0;
    while (count < 4) {
        while (i < text.size() && isTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t used = 0;
        if (!parseDoublePrefix(text.substr(i), values[count], used))
            break;
        i += used;
        ++count;
    }
    if (count < 3)
        return false;
    if (count == 3)
        values[3] = 1.0;
    for (int k = 0; k < 4; ++k)
        rgba[k] = static_cast<float>(values[k]);
    return true;
}

LoaderOBJ::LoaderOBJ(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}
LoaderOBJ::~LoaderOBJ() = default;

int LoaderOBJ::load()
{
    if (!model)
        return 1;
    try {
        FileBytes text;
        if (!text.readText(path) || text.size() == 0)
            return 1;
        ObjReader reader(*this, text.view());
        return reader.run();
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

LoaderMATLIB::LoaderMATLIB(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}
LoaderMATLIB::~LoaderMATLIB() = default;

int LoaderMATLIB::load()
{
    openError = 0;
    textureNamesInFileBytes.clear();
    if (!model)
        return 1;
    try {
        TokenReader in;
        if (!in.open(path, kMaxLibraryFileBytes)) {
            openError = errno;
            return 1;
        }
        const bool markedUtf8 = in.skipByteOrderMark();
        const std::string folder = getDirectoryPart(path.string());
        // Names stay the file's bytes until its encoding is found from all the statements that
        // give them (not from its comments).
        const std::size_t firstMaterial = model->materials.size();
        std::vector<std::pair<CMaterial*, std::string>> textureNames;
        NameEncoding names;
        CMaterial* material = nullptr;
        std::string token, rest;
        float rgba[4];
        int result = 0;
        while (in.nextToken(token)) {
            if (token == "newmtl") {
                in.restOfLine(rest);
                if (rest.empty())
                    continue;
                material = appendNew(model->materials);
                material->name = givenName(statementName(rest));
                names.add(material->name);
            } else if (token == "Ka" || token == "ka") {
                in.restOfLine(rest);
                if (material && parseMtlColour(rest, rgba))
                    std::copy(rgba, rgba + 4, material->ambient);
            } else if (token == "Kd" || token == "kd") {
                in.restOfLine(rest);
                if (material && parseMtlColour(rest, rgba)) {
                    std::copy(rgba, rgba + 4, material->diffuse);
                    std::copy(rgba, rgba + 3, material->displayColour);
                }
            } else if (token == "Ks" || token == "ks") {
                in.restOfLine(rest);
                if (material && parseMtlColour(rest, rgba))
                    std::copy(rgba, rgba + 4, material->specular);
            } else if (token == "Ns" || token == "ns") {
                if (!in.nextToken(token)) {
                    result = 1;
                    break;
                }
                if (material)
                    material->shininess = static_cast<float>(leadingDouble(token) * 0.128);
            } else if (token == "map_Kd" || token == "map_kd") {
                in.restOfLine(rest);
                if (material) {
                    textureNames.emplace_back(material, mtlTextureName(rest));
                    names.add(textureNames.back().second);
                }
            } else {
                in.restOfLine(rest); // comments and statements we do not use
            }
        }
        ModelTextEncoding encoding;
        if (!markedUtf8 && !names.allAscii()) {
            encoding = names.encodingBeside(modelCodePage ? modelCodePage() : 0);
            if (modelMaterialNames)
                encoding = encodingOfNamesUsed(encoding, firstMaterial);
        }
        for (std::size_t m = firstMaterial; m < model->materials.size(); ++m)
            model->materials[m]->name = modelTextToUtf8(model->materials[m]->name, encoding);
        for (const auto& [named, name] : textureNames)
            setTexturePath(*named, name, folder, encoding);
        return result;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

ModelTextEncoding LoaderMATLIB::encodingOfNamesUsed(ModelTextEncoding found, std::size_t firstMaterial) const
{
    const std::vector<std::string> used = modelMaterialNames();
    if (used.empty())
        return found;
    const auto namesUsed = [&](ModelTextEncoding encoding) {
        std::size_t count = 0;
        for (std::size_t m = firstMaterial; m < model->materials.size(); ++m)
            count += std::find(used.begin(), used.end(), modelTextToUtf8(model->materials[m]->name, encoding)) != used.end();
        return count;
    };
    std::size_t most = namesUsed(found);
    if (most == used.size())
        return found;
    const auto weigh = [&](ModelTextEncoding encoding) {
        if (const std::size_t count = namesUsed(encoding); count > most) {
            most = count;
            found = encoding;
        }
    };
    weigh(ModelTextEncoding{});
    for (const int codePage : kLegacyCodePages)
        weigh(ModelTextEncoding{codePage, true});
    return found;
}

void LoaderMATLIB::setTexturePath(CMaterial& material, std::string_view name, const std::string& folder,
                                  ModelTextEncoding encoding)
{
    if (name.empty())
        return;
    const auto inFolder = [&folder](const std::string& file) { return isAbsolutePath(file) ? file : folder + file; };
    material.texturePath = inFolder(forwardSlashes(namedPath(name, encoding)));
    // A name that is not UTF-8 may also stand on disk in the file's own bytes.
    if (!encoding.isUtf8() && !textIsUtf8(name))
        textureNamesInFileBytes.emplace_back(&material, inFolder(forwardSlashesInEncoding(name, encoding)));
}

int loadMTL(const std::filesystem::path& path, CModel* model)
{
    LoaderMATLIB loader(path, model);
    return loader.load();
}

int loadOBJ(const std::filesystem::path& path, GFdoc* document)
{
    if (!document || !document->model)
        return kImportFailed;
    LoaderOBJ loader(path, document->model);
    int result = loader.load();
    if (result == kImportLoaded && loader.writtenByBlender) {
        document->importDefaultScale = 1000.0;
        document->linkTwinsAfterLoad = true;
    }
    return result;
}
