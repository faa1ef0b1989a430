#pragma once

// Client-side vertex arrays the 3D view fills while it walks the model and hands to OpenGL in
// one call per run of equal state. They keep their memory from frame to frame.

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/geometry/Geometry.h"

class VertexStream {
public:
    void addVertex(const qvx::Vec3& p)
    {
        positions_.push_back(static_cast<float>(p.x));
        positions_.push_back(static_cast<float>(p.y));
        positions_.push_back(static_cast<float>(p.z));
    }
    void addNormal(const qvx::Vec3& n)
    {
        normals_.push_back(static_cast<float>(n.x));
        normals_.push_back(static_cast<float>(n.y));
        normals_.push_back(static_cast<float>(n.z));
    }
    void addTexCoord(double u, double v)
    {
        texCoords_.push_back(static_cast<float>(u));
        texCoords_.push_back(static_cast<float>(v));
    }
    void addColour(float r, float g, float b)
    {
        colours_.push_back(r);
        colours_.push_back(g);
        colours_.push_back(b);
    }
    // Makes room for `count` vertices after the ones added so far, with normals and the texture
    // coordinates and colours asked for; the arrays are then written through the pointers below
    // (on several threads, each its own vertices).
    void grow(std::size_t count, bool texCoords, bool colours)
    {
        const std::size_t total = vertexCount() + count;
        positions_.resize(3 * total);
        normals_.resize(3 * total);
        if (texCoords)
            texCoords_.resize(2 * total);
        if (colours)
            colours_.resize(3 * total);
    }
    // Room for `count` more vertices with colours, taken at once: a list grown step by step
    // holds up to twice what it needs, and three times while it moves. Room that is never
    // written costs no memory of the process.
    void reserveColoured(std::size_t count)
    {
        positions_.reserve(positions_.size() + 3 * count);
        colours_.reserve(colours_.size() + 3 * count);
    }
    float* positionData() { return positions_.data(); }
    float* normalData() { return normals_.data(); }
    float* texCoordData() { return texCoords_.data(); }
    float* colourData() { return colours_.data(); }
    bool empty() const { return positions_.empty(); }
    std::size_t vertexCount() const { return positions_.size() / 3; }
    const std::vector<float>& positions() const { return positions_; }
    const std::vector<float>& normals() const { return normals_; }
    const std::vector<float>& texCoords() const { return texCoords_; }
    const std::vector<float>& colours() const { return colours_; }
    // Memory the arrays hold (their capacity), kept or not.
    std::size_t heldBytes() const
    {
        return (positions_.capacity() + normals_.capacity() + texCoords_.capacity() + colours_.capacity()) *
               sizeof(float);
    }
    // Empties the stream and gives its memory back.
    void release()
    {
        std::vector<float>().swap(positions_);
        std::vector<float>().swap(normals_);
        std::vector<float>().swap(texCoords_);
        std::vector<float>().swap(colours_);
    }

    // Draws what was added (the arrays that were filled for every vertex) and empties the stream.
    void draw(GLenum mode)
    {
        const GLsizei count = static_cast<GLsizei>(positions_.size() / 3);
        if (count > 0) {
            const bool normals = normals_.size() == positions_.size();
            const bool texCoords = texCoords_.size() / 2 == positions_.size() / 3;
            const bool colours = colours_.size() == positions_.size();
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, positions_.data());
            if (normals) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, normals_.data());
            }
            if (texCoords) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
            }
            if (colours) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(3, GL_FLOAT, 0, colours_.data());
            }
            glDrawArrays(mode, 0, count);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
        positions_.clear();
        normals_.clear();
        texCoords_.clear();
        colours_.clear();
    }

private:
    std::vector<float> positions_;
    std::vector<float> normals_;
    std::vector<float> texCoords_;
    std::vector<float> colours_;
};

// A stretch of kept geometry drawn with one call. `material` is the face material to apply
// first (kSameMaterial: none), `width` the line width of a run of lines.
struct GeometryRun {
    static constexpr int kSameMaterial = -1000;
    GLenum mode = GL_TRIANGLES;
    GLint first = 0;
    GLsizei count = 0;
    int material = kSameMaterial;
    float width = 0.0f;
};

// Geometry kept in one buffer object from frame to frame: filled through `stream` and cut into
// runs, then uploaded; drawn with the arrays that were filled for every vertex.
class QOpenGLFunctions;
class KeptGeometry {
public:
    VertexStream stream;
    std::vector<GeometryRun> runs;
    bool valid = false;

    // Starts a run at the next vertex (or at vertex `at` of a stream that is filled later).
    void beginRun(GLenum mode, int material = GeometryRun::kSameMaterial, float width = 0.0f,
                  std::size_t at = ~std::size_t{0})
    {
        if (at == ~std::size_t{0}) {
            closeRun();
            at = stream.vertexCount();
        }
        GeometryRun run;
        run.mode = mode;
        run.first = static_cast<GLint>(at);
        run.material = material;
        run.width = width;
        runs.push_back(run);
    }
    // The last run takes the vertices added since it began (or those before vertex `end`).
    void closeRun(std::size_t end = ~std::size_t{0})
    {
        if (end == ~std::size_t{0})
            end = stream.vertexCount();
        if (!runs.empty())
            runs.back().count = static_cast<GLsizei>(end) - runs.back().first;
    }
    void clear()
    {
        stream.release();
        runs.clear();
        valid = false;
    }
    // Sends the stream to the buffer object and frees the stream's memory; after a fill in place
    // (below) it only takes the buffer as it was filled.
    void upload(QOpenGLFunctions* f);
    // Gives the buffer object room for `count` vertices with normals and the texture coordinates
    // and colours asked for, laid out as upload lays out the stream, and maps it for writing:
    // the arrays' starts (positions, normals, texture coordinates, colours; null where left
    // out), or null when the buffer cannot be mapped (the stream is then filled instead).
    // finishFill unmaps it: false when the driver lost the contents (they must be written again).
    float* const* mapForFill(QOpenGLFunctions* f, std::size_t count, bool texCoords, bool colours);
    bool finishFill(QOpenGLFunctions* f);
    // Off: the geometry always goes through the stream (the tests draw it both ways).
    static inline bool fillInPlace = true;
    // Draws every run; `beforeRun` is called for each run before it is drawn. With
    // `triangleSlice`, runs of triangles go in calls of at most that many vertices, each sent on
    // its way (flushed) before the next, and runs of lines are flushed after as many vertices.
    template <typename F>
    void draw(QOpenGLFunctions* f, F&& beforeRun, GLsizei triangleSlice = 0);
    // Deletes the buffer object (the context must be current).
    void releaseBuffer(QOpenGLFunctions* f);
    bool hasBuffer() const { return buffer_ != 0; }
    // Vertices in the buffer object.
    std::size_t vertexCount() const { return static_cast<std::size_t>(vertexCount_); }
    // Memory held: the buffer object's store, the stream and the runs.
    std::size_t heldBytes() const
    {
        return bufferBytes_ + stream.heldBytes() + runs.capacity() * sizeof(GeometryRun);
    }

private:
    void bindArrays(QOpenGLFunctions* f);
    void unbindArrays(QOpenGLFunctions* f);
    GLuint buffer_ = 0;
    GLsizei vertexCount_ = 0;
    std::size_t bufferBytes_ = 0; // size of the buffer object's store
    float* mapped_[4] = {nullptr, nullptr, nullptr, nullptr};
    bool filledInPlace_ = false;
    std::size_t normalsAt_ = 0, texCoordsAt_ = 0, coloursAt_ = 0; // byte offsets, 0 when absent
};

template <typename F>
void KeptGeometry::draw(QOpenGLFunctions* f, F&& beforeRun, GLsizei triangleSlice)
{
    if (vertexCount_ == 0 || buffer_ == 0) {
        for (const GeometryRun& run : runs)
            beforeRun(run);
        return;
    }
    bindArrays(f);
    for (const GeometryRun& run : runs) {
        // An empty run still sets its state, as the drawing it stands for did.
        beforeRun(run);
        // Lines go in slices: smoothed lines take a software renderer's general path, which
        // walks all vertices of one call each time its own vertex store fills, so one call for
        // all edges costs far more than many small ones. Triangles (drawn without smoothing)
        // take the direct path and go in one call per run, or in flushed slices when asked (a
        // software renderer holds every triangle of a frame's calls in memory until it draws
        // them). The primitives and their order stay the same.
        const bool sliced = run.mode == GL_TRIANGLES && triangleSlice > 0 && run.count > triangleSlice;
        const GLsizei slice = run.mode == GL_LINES ? 2 * 192 : sliced ? triangleSlice : run.count;
        for (GLsizei done = 0; done < run.count; done += slice) {
            // Lines go flushed as often as triangles would.
            if (triangleSlice > 0 && done > 0 && done % triangleSlice < slice && (sliced || run.mode == GL_LINES))
                glFlush();
            glDrawArrays(run.mode, run.first + done, std::min(slice, run.count - done));
        }
    }
    unbindArrays(f);
}

// What the kept faces and edges were built from, besides the model's own records: when one of
// these differs from the frame's, the geometry is built again.
struct ModelGeometryKey {
    const void* document = nullptr;
    const void* model = nullptr;
    const void* pattern = nullptr;
    std::size_t objects = 0; // a digest of the object list: objects, visibility, face counts
    int faceDrawMode = 0;
    std::size_t textures = 0; // a digest of the materials that have a texture
    bool texturedBacks = false;
    bool patternPositions = false;
    bool skipUnselected = false;
    int partsSeparate = 0;
    // Edges only.
    const void* hoveredEdge = nullptr;
    int editMode = 0;
    int modelEditMode = 0;
    bool symmetricEdges = false;
    bool edgeColours = false;
    bool foldLineEmphasis = false;
    bool omitFlatEdges = false;
    int flatEdgeAngle = 0;
    std::uint32_t colours[4] = {0, 0, 0, 0};
    bool operator==(const ModelGeometryKey&) const = default;
};

struct KovrelDrawBuffers {
    VertexStream faces;
    VertexStream lines;
    // The model's faces seen from outside and from inside, and its edges, kept between frames.
    KeptGeometry frontFaces;
    KeptGeometry backFaces;
    KeptGeometry edges;
    ModelGeometryKey faceKey;
    // Faces of shown objects marked as highlighted when the kept faces were built (these are
    // drawn apart from the kept faces).
    std::size_t highlightedFaces = 0;
    ModelGeometryKey edgeKey;
    std::size_t edgesGivenBackAt = 0; // edges.heldBytes() when free memory last went back after a build

    std::size_t heldBytes() const
    {
        return faces.heldBytes() + lines.heldBytes() + frontFaces.heldBytes() + backFaces.heldBytes() +
               edges.heldBytes();
    }
};
