#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class CModel;
class GFdoc;

// Reads a glTF 2.0 model, as JSON text (".gltf") or binary container (".glb", chosen by the
// extension ignoring case), into a model through tinygltf: materials with their base colour
// and base-colour texture, and one object per mesh instance of the scene walk, its vertices
// placed by the node's world matrix and shared between the primitives of the instance. glTF
// coordinates are taken as they are; positions and texture coordinates may be stored as
// integers (KHR_mesh_quantization), and each primitive takes the texture coordinates its
// material's texture names, moved as its KHR_texture_transform says. Outside files (buffers,
// images) are read only as regular files of a bounded size.
class LoaderGLTF {
public:
    LoaderGLTF(std::filesystem::path path, CModel* model);
    virtual ~LoaderGLTF();

    // 0 at least one face exists in the model afterwards; 3 the file needs Draco decompression
    // (the message was shown); 1 otherwise (unreadable, unparsable, of another glTF version,
    // requiring an extension the reader cannot read, beyond maxRecords or no face), with the
    // reason noted for the message where the reader knows it.
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
    // Vertices and corners all placed mesh instances together may hold, and how often the scene
    // may place a node (a file beyond either is refused with a message).
    std::uint64_t maxRecords = 40'000'000;
};

// True when no array or object of the JSON text nests deeper than `maxDepth` (brackets inside
// strings do not count).
bool jsonNestingWithin(std::string_view text, int maxDepth);

// The import entry of ".gltf" and ".glb".
int loadGLTF(const std::filesystem::path& path, GFdoc* document);
