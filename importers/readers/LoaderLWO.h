#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "importers/faces/CrossedOutlines.h"
#include "importers/faces/FaceCorners.h"
#include "importers/files/ImpObject.h"
#include "importers/names/NameEncoding.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/records/EitherWayFaces.h"

class CModel;
class CModelObject;
class CMaterial;
class CFace;
class CVertex;
class GFdoc;

// Reads a LightWave object file, an IFF "FORM" of type "LWOB" (one object, surfaces named in
// a list), "LWO2" (layers as objects, tags, UV maps, image clips and texture blocks) or "LWO3"
// (LWO2's layers, points, polygons, tags and UV maps; its surfaces and clips are forms of
// chunks with four-byte lengths), into a model. Numbers are big-endian. Points (x, y, z)
// become vertices (10x, 10y, -10z). It makes objects, faces with their corners' texture
// coordinates, vertices and materials; no edges.
// A concave polygon comes in as the triangles that cover its outline. Names are UTF-8 when they
// are; otherwise they are in the legacy encoding found from all the file's names at once.
class LoaderLWO : public ImpObject {
public:
    LoaderLWO(std::filesystem::path path, CModel* model);
    ~LoaderLWO() override;

    // 0 an "LWOB", "LWO2" or "LWO3" file was read; 1 the file cannot be opened, is an "LWLO"
    // file, is no known FORM, or is cut short or holds a chunk that runs past its end. What was
    // read before a failure stays in the model.
    int load();

    // Reads the 4-byte chunk id and returns the u32 data length after it.
    std::uint64_t readChunkHeader() override;
    // The current chunk id equals `id` (4 characters).
    bool isChunk(const char* id) const;

private:
    // (u, v) by point number, as stored.
    using UvMap = std::unordered_map<int, std::pair<double, double>>;
    struct DiscontinuousUv {
        int polygon;
        int point;
        double u, v; // v already flipped
    };

    void readLWOB(std::int64_t remaining);
    void readLWO2(std::int64_t remaining, bool lwo3);
    void readNames(std::uint64_t end);
    void readPoints(std::uint64_t length);
    void readPolygonsLWOB(std::uint64_t length);
    void readSurfaceLWOB(std::uint64_t end);
    void readLayer(std::uint64_t end);
    void readPolygons(std::uint64_t end);
    void readPolygonTags(std::uint64_t end);
    void readVertexMap(std::uint64_t end);
    void readDiscontinuousMap(std::uint64_t end);
    void readClip(std::uint64_t end);
    void readSurface(std::uint64_t end);
    void readTextureBlock(std::uint64_t end, std::size_t material);
    // A "FORM" chunk of an "LWO3" file: a surface or a clip; others are skipped.
    void readForm3(std::uint64_t end);
    void readSurface3(std::uint64_t end);
    void readClip3(std::uint64_t end);
    void readTextureBlock3(std::uint64_t end, std::size_t material);
    // Calls visit(id, end, form) at the start of each chunk of an "LWO3" form's data, from the
    // current position to `end`, with the end of the chunk's data; a nested "FORM" comes as its
    // type (form true), its data after it. The walk goes on after the chunk and its pad byte
    // whatever visit read; a chunk that runs past `end` is cut there.
    template <class Visit>
    void walkForm3(std::uint64_t end, Visit&& visit);
    // The material of the surface named `name` (as stored), when a tag names it.
    std::optional<std::size_t> surfaceMaterial(const std::string& name) const;
    // Notes clip `number`, named `bytes` in the file, and its image file when it is found.
    void addClip(std::uint32_t number, const std::string& bytes);
    // The file name of the first frame of an image sequence ("ISEQ", read up to `end`): the
    // prefix, the number of the sequence's start plus its offset in as many digits as it says,
    // the suffix.
    std::string readSequenceStart(std::uint64_t end);
    // Gives each material whose texture block names a clip that clip's picture.
    void loadClipTextures();
    // Ends the current layer: its polygons and UV maps are kept for applyTextureCoordinates.
    void finishLayer();
    // Gives the corners of every layer's textured faces their coordinates from the UV map that
    // the face's surface names (surfaces normally follow all layers in the file).
    void applyTextureCoordinates();

    // A zero-terminated string padded to an even length, read no further than `limit`.
    std::string readString(std::uint64_t limit);
    // A name as read, in UTF-8: plain ASCII as it stands, anything else in the file's encoding
    // of names (found the first time a name needs it).
    std::string nameText(const std::string& bytes);
    // The encoding of the names of the surface lists, tags, layers and clips of the whole FORM,
    // `name` among them; the reading position is left where it was.
    ModelTextEncoding findNameEncoding(std::string_view name);
    // A point or polygon number: two bytes, or four when the first two are 0xFF00 or more.
    int readIndex();
    void readId(char id[4]);
    CModelObject* newObject(const std::string& name);
    // Appends a face on the given point numbers of the current object; a polygon naming a
    // point it does not have, or at a position that is not finite, is left out (null).
    CFace* addFace(const int* points, std::size_t count, int material);
    // Whether the polygon on the given point numbers (known ones) turns both ways; leaves its
    // corners in corners_.
    bool isConcave(const std::vector<int>& points);
    // The triangles that cover the polygon of corners_, noting it when its outline crosses itself;
    // the points where it crosses itself are added to the object (after its vertices).
    // A quad bent gently along the diagonal its fan takes gives none and sets `whole` (it stays
    // whole).
    std::vector<std::array<ObjCorner, 3>> cutPolygon(bool& whole);

    std::filesystem::path path_;
    CModel* model_ = nullptr;
    char chunkId_[5] = {0, 0, 0, 0, 0};
    bool lwo2_ = false;
    bool lwo3_ = false;
    // Surface names ("SRFS") or tags ("TAGS") as stored; position i names material i.
    std::vector<std::string> names_;
    std::map<std::string, UvMap> uvMaps_;
    std::vector<std::array<double, 2>> cornerUvs_; // of corners_, for the cut of a face not flat
    std::map<std::string, std::vector<DiscontinuousUv>> discontinuousMaps_;
    // Material name to the UV map its texture uses.
    std::map<std::string, std::string> materialUv_;
    // The image file found for a clip (empty when it was found nowhere), its name in UTF-8 when it
    // was found under the name in the file's own bytes, and the name as the file gives it.
    struct Clip {
        std::string file;
        std::string foundInBytesAs;
        std::string name;
    };
    // Clip number to its image file, for every clip.
    std::map<std::uint32_t, Clip> clips_;
    // Material index to the clips its texture blocks name, in file order; the pictures are
    // loaded once the whole file is read, so that clips may follow the surfaces naming them.
    std::map<std::size_t, std::vector<std::uint32_t>> materialClips_;
    ImportTextures textures_; // the pictures decoded, by file
    CModelObject* object_ = nullptr;
    // The current layer's points as read (for cutting polygons) and its polygons by number
    // (null where a polygon was left out).
    std::vector<ObjPosition> positions_;
    std::vector<CFace*> polygons_;
    // The faces of the polygons cut into triangles (concave ones) by number; polygons_ holds
    // their first.
    std::unordered_map<std::size_t, std::vector<CFace*>> cutPolygons_;
    // A point added where a polygon's outline crosses itself: vertex `vertex` of the object, on
    // the side from point `from` to point `to`, `along` the way (its texture coordinates are
    // those of its place on the side).
    struct AddedPoint {
        std::size_t vertex;
        int from, to;
        double along;
    };
    std::vector<AddedPoint> addedPoints_; // the current layer's
    std::vector<AddedCorner> added_;      // of the polygon being cut
    // Finished layers waiting for their texture coordinates.
    struct Layer {
        CModelObject* object;
        std::vector<CFace*> polygons;
        std::unordered_map<std::size_t, std::vector<CFace*>> cutPolygons;
        std::map<std::string, UvMap> uvMaps;
        std::map<std::string, std::vector<DiscontinuousUv>> discontinuousMaps;
        std::vector<AddedPoint> addedPoints;
    };
    std::vector<Layer> layers_;
    std::vector<ObjCorner> corners_;
    std::vector<int> points_;
    std::vector<CVertex*> cornerVertices_;
    std::vector<unsigned char> chunkBytes_; // a polygon chunk's bytes
    // The objects of polygons whose outline crosses itself.
    CrossedOutlines crossed_;
    // Polygons whose outline read either way, for the faces round them to tell.
    EitherWayFaces eitherWay_;
    // Where the FORM's chunks start and how many bytes it says they take.
    std::uint64_t firstChunk_ = 0;
    std::int64_t formChunkBytes_ = 0;
    std::optional<ModelTextEncoding> nameEncoding_;
};

// The import entry of ".lwo".
int loadLWO(const std::filesystem::path& path, GFdoc* document);
