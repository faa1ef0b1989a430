/*
 * Reads an OBJ text file and its material libraries into a CModel. LoaderOBJ::load opens the file
 * and hands it to an ObjReader, whose run() loop reads a keyword at a time and collects file-wide
 * positions and texture coordinates, while faces go straight into the current object. Faces refer
 * to earlier lines by number, so statements are handled strictly in file order, and a library must
 * be read before a usemtl line can find its materials. After the last statement finish() tries a
 * fallback library and loads the textures. Both load() functions return 0 on success and 1 on
 * failure; the OBJ one also returns 2 when the progress object stops it.
 */
#include "importers/LoaderOBJ.h"

#include <climits>
#include <cstdint>
#include <new>

#include "core/Material.h"
#include "core/Model.h"
#include "core/PathUtils.h"
#include "importers/AppendRecord.h"
#include "importers/ImportFiles.h"
#include "importers/LoadProgress.h"
#include "importers/ModelTextures.h"
#include "importers/TextReader.h"

namespace {

struct TexCoord {
    double u = 0, v = 0;
};

// The text of a rest of line without its first character (normally the blank after the
// keyword); empty when there is none.
std::string_view dropFirst(std::string_view rest)
{
    return rest.empty() ? rest : rest.substr(1);
}

// One run of LoaderOBJ::load over an open file.
class ObjReader {
public:
    ObjReader(LoaderOBJ& owner, TextReader& in, bool utf8) : owner_(owner), model_(*owner.model), in_(in), utf8_(utf8) {}

    int run();

private:
    bool readNumber(double& value);
    void beginObject(std::string_view rest);
    void useMaterial(std::string_view rest);
    void loadLibrary(std::string_view rest);
    void addFace(std::string& text);
    void appendFace(const ObjCorner* corners, std::size_t count);
    CVertex* vertexFor(int number);
    void finish();

    LoaderOBJ& owner_;
    CModel& model_;
    TextReader& in_;
    const bool utf8_;

    // These two lists run over the whole file and are not cleared when a new object starts,
    // because face numbers count from the top of the file.
    std::vector<ObjPosition> positions_;
    std::vector<TexCoord> texCoords_;
    // Set by run() before the first statement, so faces ahead of the first "o" or "g" line have
    // somewhere to go.
    CModelObject* object_ = nullptr;
    // True until the first "o" or "g" line, which names the object run() made instead of adding
    // another.
    bool firstGroupPending_ = true;
    // Vertex of each OBJ vertex number in the current object, and the numbers set in it.
    std::vector<CVertex*> vertexOfNumber_;
    // Lets beginObject() clear just the slots that were filled, so a file with many small objects
    // does not pay for its full vertex count at each one.
    std::vector<int> numbersUsed_;
    // Index into model_.materials for the faces that follow, or -1 for none. It carries over from
    // one object to the next.
    int material_ = -1;
    // Stays true only while every token read so far has started a comment line.
    bool header_ = true;
    bool libraryLoaded_ = false;
    bool texCoordsSeen_ = false;
    // Normalised paths of the libraries named by mtllib, recorded before loading so that failed
    // ones count too.
    std::set<std::filesystem::path> librariesOpened_;

    // Point-in-triangle tests left for cutting concave faces of this file.
    std::size_t earTestsLeft_ = kMaxEarTestsPerFile;

    std::string token_, rest_, line_;
    std::vector<ObjCorner> corners_;
};

bool ObjReader::readNumber(double& value)
{
    if (!in_.nextToken(token_))
        return false;
    value = leadingDouble(token_);
    return true;
}

// Starts a new object, except on the first call. For example "o a" followed by "g b" gives two
// objects, a and b, even if no face lies between them.
void ObjReader::beginObject(std::string_view rest)
{
    if (firstGroupPending_) {
        firstGroupPending_ = false;
    } else {
        object_ = appendNew(model_.objects, &model_);
        // The slots point at vertices of the previous object. Left in place, they would make faces
        // of the new object share vertices they do not own.
        for (int number : numbersUsed_)
            vertexOfNumber_[static_cast<std::size_t>(number)] = nullptr;
        numbersUsed_.clear();
    }
    // Two characters are the least that hold a name: the blank and one letter. Otherwise the
    // object keeps the name it has.
    if (rest.size() >= 2)
        object_->name = modelTextToUtf8(dropFirst(rest), utf8_);
}

void ObjReader::useMaterial(std::string_view rest)
{
    if (rest.empty())
        return;
    std::string name = modelTextToUtf8(dropFirst(rest), utf8_);
    // An unknown name ends the previous material rather than keeping it. Where names repeat, the
    // first match wins.
    material_ = -1;
    for (std::size_t i = 0; i < model_.materials.size(); ++i) {
        if (model_.materials[i]->name == name) {
            material_ = static_cast<int>(i);
            break;
        }
    }
}

void ObjReader::loadLibrary(std::string_view rest)
{
    if (rest.empty())
        return;
    std::string name = utf8_ ? collapseDoubleBackslashes(dropFirst(rest)) : modelTextToUtf8(dropFirst(rest), false);
    name = normalizeSeparators(name);
    // A relative name is taken from the folder of the OBJ file, not from the working directory.
    std::string file = isAbsolutePath(name) ? name : getDirectoryPart(owner_.path.string()) + name;
    librariesOpened_.insert(std::filesystem::path(file).lexically_normal());
    if (loadMTL(file, &model_) == 0)
        libraryLoaded_ = true;
}

// Returns the current object's vertex for a 1-based OBJ number, creating it on first use. Corners
// of one object therefore share vertices, while a position used by two objects gets a vertex in
// each. The number must already have passed resolveObjIndex(), since 0 would index before the
// first position.
CVertex* ObjReader::vertexFor(int number)
{
    auto index = static_cast<std::size_t>(number);
    // Grows to cover all positions read so far, plus the unused slot 0. A valid number is at most
    // positions_.size(), so it fits afterwards.
    if (vertexOfNumber_.size() <= index)
        vertexOfNumber_.resize(positions_.size() + 1, nullptr);
    CVertex*& slot = vertexOfNumber_[index];
    if (!slot) {
        const ObjPosition& p = positions_[index - 1];
        slot = appendNew(object_->vertices, p.x, p.y, p.z);
        numbersUsed_.push_back(number);
    }
    return slot;
}

// Adds one face to the current object. Each corner needs a resolved vertex number; a texture
// number of 0 leaves u and v as the new corner has them.
void ObjReader::appendFace(const ObjCorner* corners, std::size_t count)
{
    CFace* face = appendNew(object_->faces, object_);
    if (material_ >= 0)
        face->materialIndex = material_;
    face->corners.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        CHalfEdge* corner = appendNew(face->corners, vertexFor(corners[i].vertex), face);
        if (corners[i].texture > 0) {
            const TexCoord& t = texCoords_[static_cast<std::size_t>(corners[i].texture - 1)];
            corner->u = t.u;
            corner->v = t.v;
        }
    }
}

void ObjReader::addFace(std::string& text)
{
    // A line ending in a backslash continues on the next line.
    for (;;) {
        std::size_t last = text.find_last_not_of(" \t\r");
        if (last == std::string::npos || text[last] != '\\')
            break;
        // Cuts the backslash and any blanks after it. The next line is read into line_, a separate
        // buffer, because text is the caller's rest_.
        text.erase(last);
        if (!in_.readLine(line_))
            break;
        text += ' ';
        text += line_;
    }

    corners_.clear();
    bool dropped = false;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !isTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == start)
            break;
        ObjCorner corner = parseObjCorner(std::string_view(text).substr(start, i - start));
        // Resolved against the counts at this point in the file, since negative numbers count back
        // from the latest entry.
        corner.vertex = resolveObjIndex(corner.vertex, positions_.size());
        corner.texture = resolveObjIndex(corner.texture, texCoords_.size());
        if (corner.vertex == 0)
            dropped = true; // keep reading: the face is dropped as a whole
        corners_.push_back(corner);
    }
    if (dropped || corners_.size() < 3)
        return;
    // Triangles and convex polygons stay whole; other outlines are cut into triangles, each
    // becoming a face of its own. The test allowance is passed by pointer, so one budget is shared
    // by all faces of the file.
    if (corners_.size() == 3 || isConvexPolygon(corners_, positions_)) {
        appendFace(corners_.data(), corners_.size());
        return;
    }
    for (const auto& triangle : triangulatePolygon(corners_, positions_, &earTestsLeft_))
        appendFace(triangle.data(), 3);
}

void ObjReader::finish()
{
    const std::string objPath = owner_.path.string();
    if (!libraryLoaded_) {
        // Falls back to a library beside the OBJ file with the same base name, so "chair.obj"
        // looks for "chair.mtl". This happens when no mtllib line loaded successfully.
        std::filesystem::path library = getDirectoryPart(objPath) + getFileNamePart(objPath) + ".mtl";
        // A library that already failed part-way is not read a second time.
        if (!librariesOpened_.count(library.lexically_normal()) && isReadableRegularFile(library, kMaxLibraryFileBytes))
            loadMTL(library, &model_);
    }
    // With texture coordinates but no material at all, one default material is added and every
    // face is pointed at it.
    if (texCoordsSeen_ && model_.materials.empty()) {
        appendNew(model_.materials);
        for (CModelObject* object : model_.objects)
            for (CFace* face : object->faces)
                face->materialIndex = 0;
    }
    // Must come last, once the material list is complete.
    loadModelTextures(model_, objPath);
}

// Returning early with 1 or 2 skips finish(), and the objects added so far stay in the model.
int ObjReader::run()
{
    // Not zero here, because load() turns away empty files first.
    const std::uint64_t size = in_.size();
    LoadProgress progress;
    in_.skipByteOrderMark();
    object_ = appendNew(model_.objects, &model_);

    while (in_.nextToken(token_)) {
        if (!progress.updateFraction(in_.position(), size))
            return 2;
        const bool comment = token_[0] == '#';
        header_ = header_ && comment;
        if (comment) {
            in_.restOfLine(rest_);
            if (header_ && ((token_.size() >= 7 && token_.find("Blender") != std::string::npos) ||
                            rest_.find("Blender") != std::string::npos))
                owner_.writtenByBlender = true;
        } else if (token_ == "v") {
            ObjPosition p;
            if (!readNumber(p.x) || !readNumber(p.y) || !readNumber(p.z))
                return 1;
            positions_.push_back(p);
        } else if (token_ == "vn") {
            // Normals are not kept, but their three numbers must be consumed or the next one would
            // be taken for a keyword.
            double ignored;
            if (!readNumber(ignored) || !readNumber(ignored) || !readNumber(ignored))
                return 1;
        } else if (token_ == "vt") {
            TexCoord t;
            if (!readNumber(t.u) || !readNumber(t.v))
                return 1;
            texCoordsSeen_ = true;
            // Flips the vertical direction, so a v of 0.25 in the file is stored as 0.75.
            t.v = 1.0 - t.v;
            texCoords_.push_back(t);
        } else if (token_ == "mtllib") {
            in_.restOfLine(rest_);
            loadLibrary(rest_);
        } else if (token_ == "o" || token_ == "g") {
            in_.restOfLine(rest_);
            beginObject(rest_);
        } else if (token_ == "usemtl") {
            in_.restOfLine(rest_);
            useMaterial(rest_);
        } else if (token_ == "f" || token_ == "fo") {
            in_.restOfLine(rest_);
            addFace(rest_);
        } else {
            // Also swallows surplus values: in "v 1 2 3 1" the fourth number arrives here as an
            // unknown keyword.
            in_.restOfLine(rest_);
        }
    }
    finish();
    progress.finishing();
    return 0;
}

} // namespace

// Splits one face corner such as "7/3/2" into vertex 7 and texture 3; the part after the second
// slash is ignored. "7", "7/" and "7//2" set only the vertex.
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

// Turns an OBJ number into a 1-based index, or 0 if it names nothing. With a count of 8, -1 gives
// 8 and -8 gives 1, while -9, 0 and 9 all give 0. The sum is done in long long so that large
// counts cannot overflow it.
int resolveObjIndex(int number, std::size_t count)
{
    long long resolved = number;
    if (resolved < 0)
        resolved += static_cast<long long>(count) + 1;
    if (resolved < 1 || static_cast<unsigned long long>(resolved) > count || resolved > INT_MAX)
        return 0;
    return static_cast<int>(resolved);
}

// Reads three or four numbers, stopping at the first text that is not one. "0.2 0.4 0.6" gets an
// alpha of 1; with fewer than three it returns false and leaves rgba untouched.
bool parseMtlColour(std::string_view text, float rgba[4])
{
    double values[4] = {0, 0, 0, 1};
    int count = 0;
    std::size_t i = 0;
    while (count < 4) {
        while (i < text.size() && isTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t used = 0;
        if (!parseDouble(text.substr(i), values[count], used))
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
    // Running out of memory at any depth of the read is reported as an ordinary failure.
    try {
        const bool utf8 = fileIsUtf8(path);
        TextReader in;
        if (!in.open(path) || in.size() == 0)
            return 1;
        ObjReader reader(*this, in, utf8);
        return reader.run();
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

LoaderMATLIB::LoaderMATLIB(std::filesystem::path path_, CModel* model_) : path(std::move(path_)), model(model_) {}
LoaderMATLIB::~LoaderMATLIB() = default;

int LoaderMATLIB::load()
{
    if (!model)
        return 1;
    try {
        const bool utf8 = fileIsUtf8(path);
        TextReader in;
        if (!in.open(path, kMaxLibraryFileBytes))
            return 1;
        in.skipByteOrderMark();
        const std::string folder = getDirectoryPart(path.string());
        // Null until the first named newmtl; property lines before that are read and ignored.
        CMaterial* material = nullptr;
        std::string token, rest;
        float rgba[4];
        while (in.nextToken(token)) {
            if (token == "newmtl") {
                in.restOfLine(rest);
                if (rest.empty())
                    continue;
                material = appendNew(model->materials);
                material->name = modelTextToUtf8(dropFirst(rest), utf8);
            } else if (token == "Ka" || token == "ka") {
                in.restOfLine(rest);
                if (material && parseMtlColour(rest, rgba))
                    std::copy(rgba, rgba + 4, material->ambient);
            } else if (token == "Kd" || token == "kd") {
                in.restOfLine(rest);
                if (material && parseMtlColour(rest, rgba)) {
                    std::copy(rgba, rgba + 4, material->diffuse);
                    // Three components only: the display colour takes no alpha.
                    std::copy(rgba, rgba + 3, material->displayColour);
                }
            } else if (token == "Ks" || token == "ks") {
                in.restOfLine(rest);
                if (material && parseMtlColour(rest, rgba))
                    std::copy(rgba, rgba + 4, material->specular);
            } else if (token == "Ns" || token == "ns") {
                // The number is consumed even without a current material, so it is not mistaken
                // for a keyword. A value of 500 is stored as 64.
                if (!in.nextToken(token))
                    return 1;
                if (material)
                    material->shininess = static_cast<float>(leadingDouble(token) * 0.128);
            } else if (token == "map_Kd" || token == "map_kd") {
                in.restOfLine(rest);
                if (rest.empty() || !material)
                    continue;
                std::string texture = utf8 ? collapseDoubleBackslashes(dropFirst(rest)) : modelTextToUtf8(dropFirst(rest), false);
                texture = normalizeSeparators(texture);
                // Relative texture names are resolved against the library's own folder, which may
                // differ from that of the OBJ file.
                material->texturePath = isAbsolutePath(texture) ? texture : folder + texture;
            } else {
                in.restOfLine(rest); // comments and statements we do not use
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int loadMTL(const std::filesystem::path& path, CModel* model)
{
    LoaderMATLIB loader(path, model);
    return loader.load();
}
