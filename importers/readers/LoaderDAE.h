#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records/RecordPool.h"
#include "importers/faces/CrossedOutlines.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/XmlFile.h"
#include "importers/records/EitherWayFaces.h"

class CModel;
class CModelObject;
class CMaterial;
class GFdoc;
class TiXmlElement;

// One `node` of a COLLADA node tree. The loader owns every record; a record lists its children.
struct DaeNode {
    std::vector<DaeNode*> children;        // the `node` children, in document order
    std::string id;                        // "id" (bytes), "" when none
    std::vector<std::string> geometryRefs; // each `instance_geometry` "url" without its "#"
    std::vector<std::string> controllerRefs; // each `instance_controller` "url" without its "#"
    std::vector<std::string> nodeRefs;     // each `instance_node` "url" naming a node ("#id"), without its "#"
    // The product of the node's `matrix`, `translate`, `rotate` and `scale` in document order,
    // row-major.
    std::array<float, 16> matrix {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool onPath = false; // being placed: not entered again below itself
};

// Reads a COLLADA document into a model: every geometry becomes a prototype object, the node
// tree of the first visual scene places copies of them with the accumulated node matrices (a
// skin controller's mesh in its bind shape, a morph controller's base mesh; a placement that
// mirrors turns its faces' corners round, so that they still face outwards), and the
// common-profile effects give the materials, their pictures looked for as findTextureFile does.
// Polygons that are not convex are cut into triangles as they are read. The document's up axis
// (Z when it names none) becomes the model's y by a cyclic exchange of the axes. Used on its own
// (no import finish) by the reference model of the 3D view.
class LoaderDAE {
public:
    LoaderDAE(std::filesystem::path path, CModel* model);
    virtual ~LoaderDAE();

    // 0 when the model holds at least one face afterwards; 1 when the
    // file cannot be read, nests too deeply, has no `COLLADA` root, an effect has no readable
    // shading element, has a polygon of too many corners, would make more records or place
    // nodes more often than the reader accepts, or no face was placed (also for want of
    // geometries or of a scene). Its messages are the authoring-tool warning and, after a load,
    // the node transforms it left out, the faces whose outline crosses itself, the polygon holes
    // left out, the pictures found nowhere or unreadable and the image ids that textures name
    // and no image defines; a limit that refused the file, and a scene placing no face, are
    // noted (core/hooks/LoadRefusal.h). Materials appended before a failure stay in the model.
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
    // Set for a document unpacked from an archive into a private folder: the pictures it names
    // that are found nowhere are named as it names them, not by their path in that folder.
    bool unpackedFromArchive = false;
    // Millimetres per model unit from the document's unit; 0 when it has none.
    double unitScale = 0.0;
    // The document's up axis (`asset`/`up_axis`); Z when it names none.
    enum class UpAxis { X, Y, Z };
    UpAxis upAxis = UpAxis::Z;
    // Vertices, faces and corners the geometries may hold as read, and all placed copies
    // together; also how often the scene may place a node (a file beyond either is refused with
    // a message).
    std::uint64_t maxRecords = 40'000'000;

    // The reverse-face test of one geometry: a triangle is left out when the same triangle facing
    // the other way (the same corners in reverse cyclic order) was kept before it; a triangle with
    // a corner outside the mesh's vertices is kept and matches none.
    class TriangleSet {
    public:
        // Tests `count` triangles (vertex indices, in order) after those of the earlier calls
        // since clear() and returns the positions of those left out, ascending.
        std::vector<std::size_t> filter(const std::array<int, 3>* triangles, std::size_t count, std::size_t vertexCount);
        // Forgets every triangle.
        void clear();

    private:
        struct Hash {
            std::size_t operator()(const std::array<int, 3>& t) const;
        };
        // A pair of reverse triangles, under one key (the smaller of the two in rotation-free
        // form), with the way the first kept one faced: 1 as the key reads, 2 the other way, 0 a
        // free slot.
        struct Slot {
            std::array<int, 3> key;
            std::int32_t first;
        };
        // Open-addressing tables, one per part, side by side in one piece of memory: the keys
        // are shared out over the parts by their hash, the parts tested on several threads. Each
        // part has room for its own keys (copies of one triangle all fall into one part).
        std::unique_ptr<RawTable<Slot>> slots_;
        std::vector<std::size_t> used_;     // slots taken in each part
        std::vector<std::size_t> capacity_; // slots of each part, a power of 2
        std::vector<std::size_t> first_;    // where each part starts in slots_
        unsigned partBits_ = 0;             // 2^partBits_ parts
    };

private:
    struct Primitive;
    struct Texcoords;
    struct PlannedFaces;
    struct PolygonCorners;
    class PolygonNormals;
    class NormalList;
    using IndexList = std::vector<int, LargeTableAllocator<int>>;
    // The mesh a controller shapes (a morph's base mesh, also under a skin) and the matrix that
    // puts it in its bind shape (the identity for a morph).
    struct Skin {
        std::string geometry;
        std::array<float, 16> bindShape {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };

    void readDocument(const TiXmlElement* root);
    void readMaterials(const TiXmlElement* root);
    // The `image` children of `parent` (a library of images, an effect or its profile) into images_.
    void readImages(const TiXmlElement* parent);
    void readEffect(const TiXmlElement* effect, CMaterial& material);
    void readGeometry(const TiXmlElement* geometry);
    bool beginPrimitive(const TiXmlElement* mesh, const TiXmlElement* primitive, CModelObject& prototype, Primitive& out);
    void readTriangles(const TiXmlElement* mesh, const TiXmlElement* primitive, CModelObject& prototype);
    void readPolylist(const TiXmlElement* mesh, const TiXmlElement* primitive, CModelObject& prototype);
    void readPolygons(const TiXmlElement* mesh, const TiXmlElement* primitive, CModelObject& prototype);
    // `tristrips` (or with `fans`, `trifans`): every `p` a strip (a fan), read as its triangles.
    void readStrips(const TiXmlElement* mesh, const TiXmlElement* primitive, CModelObject& prototype, bool fans);
    // The triangles of an index list of three corners each (`listed` of them), those the reverse
    // test keeps.
    void appendTriangles(CModelObject& prototype, const Primitive& p, const IndexList& indices, std::size_t listed);
    // The polygons of an index list, `cornerCounts` corners each in turn.
    void appendPolygons(CModelObject& prototype, const Primitive& p, const IndexList& indices,
                        const IndexList& cornerCounts);
    // The polygon planned from corner `first` on (not ended yet) stays whole when it is convex;
    // else it gives way to the triangles that cover its outline.
    void cutIfConcave(PlannedFaces& planned, std::size_t first, CModelObject& prototype, PolygonCorners& polygon);
    // The corners of the `p` children of a primitive one after another (at most `count` lists),
    // each as its vertex and texture index (-1 where its list has none), and with `polygons` where
    // the primitive has normals, its normal's index too; how many corners each list has in
    // `cornerCounts`. With `polygons`, a `ph` counts as a list (its outline `p`), its holes (`h`)
    // are counted in holesLeftOut_, and a list of too many corners refuses the file.
    void readIndexLists(const TiXmlElement* primitive, const Primitive& p, bool polygons, IndexList& indices,
                        IndexList& cornerCounts, const CModelObject& prototype);
    // The skin and morph controllers of `library_controllers`, by id.
    void readControllers(const TiXmlElement* root);
    void readPositions(const TiXmlElement* mesh, const std::string& source, CModelObject& prototype);
    void readTexcoords(const TiXmlElement* mesh, const std::string& source, Primitive& primitive);
    // The normals of the source named (of the geometry being read), three numbers each, read as
    // far as the cut of a face that does not lie flat asks for them.
    NormalList& normalsOf(const TiXmlElement* mesh, const std::string& source);
    // The material named `name`, else the one an instance binds to the primitive's material
    // symbol, else a new material of that name.
    int findOrAddMaterial(const std::string& name, std::string_view symbol);
    // The image id a diffuse `texture` leads to: through the effect's sampler and surface
    // parameters, or the texture's own reference when no sampler of that name exists.
    std::string textureImageId(const TiXmlElement* effect, const TiXmlElement* texture) const;
    // Symbols of every `instance_material` below `element` with the ids of their materials.
    void collectMaterialBindings(const TiXmlElement* element);
    // A new record of the `node` element and the whole tree below it.
    DaeNode* readNode(const TiXmlElement* element);
    // The node's own transform elements composed into its matrix.
    void readTransforms(const TiXmlElement* element, DaeNode& record);
    // The node an `instance_node` names: a top-level library node first, else any node read.
    DaeNode* findNode(const std::string& id) const;
    // Places the prototypes the tree of `record` references, and the nodes it instances: each
    // node's geometries and controllers, then its child nodes, then the nodes it instances.
    void instantiateNode(DaeNode& record);
    // Records one placement of each geometry the node references, and of each skin's mesh;
    // false when the scene would place more than the reader accepts (noted).
    bool placeGeometries(const DaeNode& record, const std::array<float, 16>& accumulated);
    // Records one placement of the prototype named `reference` (none when it names none).
    bool placePrototype(const std::string& reference, const std::array<float, 16>& matrix);
    void placeObjects();
    // Notes that the model would hold more records than `maxRecords` (the file is too large).
    void noteTooManyRecords();
    // The same, and ends the reading.
    [[noreturn]] void refuseTooManyRecords();
    std::string text(std::string_view bytes) const;
    // An element's text as the whole tree holds it; its text to be split into numbers.
    std::string_view textOf(const TiXmlElement* element) const { return longTexts_.text(element); }
    std::string_view numbersOf(const TiXmlElement* element) const { return longTexts_.tokens(element); }

    std::deque<DaeNode> nodes_;                               // every node record read
    std::unordered_map<std::string, DaeNode*> libraryNodes_;  // top-level library nodes by id, the first of each
    std::unordered_map<std::string, DaeNode*> nodesById_;     // every node read by id, the first of each
    std::unordered_map<std::string, Skin> skins_;             // skin and morph controllers by id
    std::vector<std::unique_ptr<CModelObject>> prototypes_;
    std::unordered_map<std::string, std::size_t> prototypeByName_; // the first prototype of each name
    std::vector<std::uint64_t> placedRecords_;                // records of one placement of each prototype, 0 not counted yet
    std::map<std::string, std::string> images_;       // image id -> its file's path as the document names it
    ImportTextures textures_;                         // the pictures decoded, by file
    std::map<std::string, CMaterial*> effects_;       // "#effect-id" -> the last material naming it
    std::map<std::string, CMaterial*> materialsById_; // material "id" -> the first material of that id
    std::map<std::string, std::string> boundSymbols_; // instance_material symbol -> its material's id
    XmlLongTexts longTexts_;                          // the document's long number texts
    TriangleSet triangles_;                           // of the geometry being read
    // The texture coordinates of the geometry being read, by the source named.
    std::map<std::string, std::shared_ptr<const Texcoords>> texcoordsBySource_;
    // Its normals asked for, by the source named.
    std::map<std::string, std::unique_ptr<NormalList>> normalsBySource_;
    // Its faces whose outline read either way, for the faces round them to tell.
    EitherWayFaces eitherWay_;
    bool utf8_ = true;
    // Where the scene places prototypes, in placement order: index and accumulated matrix.
    std::vector<std::pair<std::size_t, std::array<float, 16>>> placements_;
    std::uint64_t cornersPlaced_ = 0;
    std::uint64_t nodesPlaced_ = 0;
    // Transform elements that are not read (lookat, skew), as met.
    std::uint64_t lookatsLeftOut_ = 0;
    std::uint64_t skewsLeftOut_ = 0;
    // Vertices, faces and corners of the geometries read so far.
    std::uint64_t prototypeRecords_ = 0;
    // Vertices of the geometry being read that its positions give (corners are numbered into
    // them; more are added where outlines cross themselves).
    std::size_t fileVertices_ = 0;
    bool tooLarge_ = false;
    std::unique_ptr<PolygonCorners> polygon_; // the room to test and cut polygons
    CrossedOutlines crossed_;                  // objects with faces whose outline crosses itself
    // Holes of `polygons` (`h` of a `ph`) left out, and the object of the first.
    std::uint64_t holesLeftOut_ = 0;
    std::string firstHoleObject_;
};

// Import entry of ".dae": loads the file into the document's model; a unit read from the file
// becomes the document's scale hint.
int loadDAE(const std::filesystem::path& path, GFdoc* document);
