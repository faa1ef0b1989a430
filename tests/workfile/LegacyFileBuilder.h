#pragma once

// Work files of the older generations built byte by byte for the tests: binary formats 4 and 5
// (a cube) and the text form (a square of two triangles).

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "workfile/Md5.h"

namespace legacy {

// Little-endian bytes with the narrow strings of formats 4 and 5.
struct Bytes {
    std::vector<std::uint8_t> data;

    void raw(std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }
    void byte(std::uint8_t v) { data.push_back(v); }
    void i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    }
    void f32(float v) { i32(std::int32_t(std::bit_cast<std::uint32_t>(v))); }
    void f64(double v)
    {
        const auto u = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            data.push_back(std::uint8_t(u >> (8 * i)));
    }
    // Byte count with the terminator, the bytes increased by `shift`, the terminator unshifted.
    void str(std::string_view text, int shift)
    {
        i32(std::int32_t(text.size() + 1));
        for (char c : text)
            data.push_back(std::uint8_t(std::uint8_t(c) + shift));
        data.push_back(0);
    }
    void texture(int width, int height, int seed)
    {
        std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 3);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7 + size_t(seed));
        uLongf packedSize = compressBound(uLong(pixels.size()));
        std::vector<std::uint8_t> packed(packedSize);
        compress(packed.data(), &packedSize, pixels.data(), uLong(pixels.size()));
        i32(width);
        i32(height);
        i32(std::int32_t(packedSize));
        data.insert(data.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
    }
};

// The cube: vertex positions and the corners of its six quads.
inline const double kCubeVertices[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
inline const int kCubeFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                     {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

struct StoredEdge {
    int faceA, faceB, vertexA, vertexB;
};

// The twelve edges of the cube: side A on the first face that walks from vertexA to vertexB.
inline std::vector<StoredEdge> cubeEdges()
{
    std::vector<StoredEdge> edges;
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 4; ++c) {
            const int a = kCubeFaces[f][c], b = kCubeFaces[f][(c + 1) % 4];
            bool found = false;
            for (StoredEdge& e : edges)
                if (e.vertexA == b && e.vertexB == a) {
                    e.faceB = f;
                    found = true;
                }
            if (!found)
                edges.push_back({f, -1, a, b});
        }
    return edges;
}

struct Format45 {
    int version = 5;
    int build = 337;
    std::string codePage = "Windows";
    int shift = 23;
    int lockState = 0;
    std::string digest = md5Hex("180"); // faces + edges of the cube, "", 0
    bool showAuthor = true;
    bool hasPassword = true;
    bool withPattern = true;
    bool unusedObject = true;        // a second object with in-use flag 0
    bool partOnUnusedObject = false; // the second part is cut from that object
    std::string objectName = "Cube";
    int facePartNumber0 = -2;        // part number of face 0 (-2: 0 with a pattern, else -1)
    int cornerVertexOfFace1 = 4;     // first corner's vertex of face 1
    double dash[12] = {2, 1, 0.5, 0, 3, 1, 1, 1, -1, -1, -1, -1};
    int paperType = 4;
    double customWidth = 300.0; // written for paper type 11 only
    double customHeight = 400.0;
    int layout = 1;
    int marginSide = 12;
    int marginTop = 11;
    double defaultFlapHeight = 4.5;
};

// Face part numbers of the cube file: faces 0 and 2 in part 0 (folded along the edge of vertices
// 0 and 1), face 1 in part 1, the rest in no part.
inline std::vector<std::uint8_t> format45File(const Format45& o)
{
    Bytes b;
    const int s = o.version == 5 ? o.shift : 0;
    b.raw("version 3\n");
    b.i32(o.version);
    b.i32(1);
    b.i32(o.build);
    if (o.version == 5) {
        b.str("Plivota Doderore 5", 0);
        b.i32(o.shift);
    }
    b.str("Japanese_Japan.932", s);
    b.str(o.codePage, s);
    b.i32(o.lockState);
    b.str(o.digest, s);
    if (o.version == 5) {
        b.byte(o.showAuthor);
        b.byte(o.hasPassword);
    }
    b.f64(1.0);
    b.f64(0.5);
    b.f64(0.5);
    b.f64(0.5);

    const auto edges = cubeEdges();
    b.i32(o.unusedObject ? 2 : 1);
    b.str(o.objectName, s);
    b.byte(1);
    b.i32(8);
    for (const auto& v : kCubeVertices)
        for (double c : v)
            b.f64(c);
    b.i32(6);
    const int part0 = o.facePartNumber0 != -2 ? o.facePartNumber0 : o.withPattern ? 0 : -1;
    const int partOfFace[6] = {part0, o.withPattern ? 1 : -1, o.withPattern ? 0 : -1, -1, -1, -1};
    for (int f = 0; f < 6; ++f) {
        b.i32(f % 3 == 0 ? 0 : f % 3 == 1 ? 1 : -1);
        b.i32(partOfFace[f]);
        for (double v : {0.0, 0.0, 1.0, 0.0})
            b.f64(v);
        b.i32(4);
        for (int c = 0; c < 4; ++c) {
            b.i32(f == 1 && c == 0 ? o.cornerVertexOfFace1 : kCubeFaces[f][c]);
            b.f64(10.0 * c);
            b.f64(5.0 * f);
            b.f64(0.25 * c);
            b.f64(0.5);
            b.byte(f == 1 && c == 2);
            b.f64(f == 1 && c == 2 ? 4.5 : 3.0);
            b.f64(0.5);
            b.f64(0.625);
            for (float v : {0.5f, 0.25f, 1.0f, 1.0f, 0.0f, 0.5f})
                b.f32(v);
        }
    }
    b.i32(int(edges.size()));
    for (const StoredEdge& e : edges) {
        b.i32(e.faceA);
        b.i32(e.faceB);
        b.i32(e.vertexA);
        b.i32(e.vertexB);
        const bool fold = (e.faceA == 0 && e.faceB == 2) || (e.faceA == 2 && e.faceB == 0);
        b.byte(fold && o.withPattern);
        b.byte(0);
        b.i32(fold ? 2 : 0);
    }
    if (o.unusedObject) {
        // A lone triangle that the writer no longer used.
        b.str("Leftover", s);
        b.byte(0);
        b.i32(3);
        for (double c : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0})
            b.f64(c);
        b.i32(1);
        b.i32(-1);
        b.i32(-1);
        for (double v : {0.0, 0.0, 1.0, 0.0})
            b.f64(v);
        b.i32(3);
        for (int c = 0; c < 3; ++c) {
            b.i32(c);
            for (int k = 0; k < 4; ++k)
                b.f64(0.0);
            b.byte(0);
            for (int k = 0; k < 3; ++k)
                b.f64(1.0);
            for (int k = 0; k < 6; ++k)
                b.f32(0.0f);
        }
        b.i32(3);
        for (int c = 0; c < 3; ++c) {
            b.i32(0);
            b.i32(-1);
            b.i32(c);
            b.i32((c + 1) % 3);
            b.byte(0);
            b.byte(0);
            b.i32(0);
        }
    }

    b.i32(2);
    b.str("Paint", s);
    for (int k = 0; k < 17; ++k)
        b.f32(0.25f);
    for (int k = 0; k < 3; ++k)
        b.f32(0.5f);
    b.byte(1);
    b.texture(2, 1, 3);
    b.str("Plain", s);
    for (int k = 0; k < 20; ++k)
        b.f32(0.75f);
    b.byte(0);

    b.byte(o.withPattern);
    if (o.withPattern) {
        b.f64(20.0);
        b.byte(1);
        for (double v : {0.0, 0.0, 150.0, 80.0})
            b.f64(v);
        b.i32(2);
        for (int p = 0; p < 2; ++p) {
            b.i32(p == 1 && o.partOnUnusedObject ? 1 : 0);
            for (double v : {10.0 + 70.0 * p, 15.0, 40.0, 30.0})
                b.f64(v);
            if (o.version == 5)
                b.str(p == 0 ? "Bottom and front" : "Top", s);
            if (p == 0) {
                // The fold (face 0 from vertex 1, face 2 from vertex 0) and one outline edge.
                b.i32(2);
                b.byte(0);
                b.i32(0);
                b.byte(1);
                b.i32(0);
                b.i32(1);
                b.byte(1);
                b.i32(2);
                b.i32(0);
                b.byte(1);
                b.i32(2);
                b.byte(1);
                b.i32(0);
                b.i32(0);
                b.byte(0);
            } else {
                b.i32(0);
            }
        }
        b.i32(1);
        for (double v : {5.0, 150.0, 40.0, 12.0})
            b.f64(v);
        b.f64(3.7);
        b.i32(0x00123456);
        b.i32(12);
        b.str("DejaVu Sans", s);
        b.i32(2);
        b.str("Glue here", s);
        b.str("then fold", s);
        b.i32(1);
        for (double v : {100.0, 150.0, 30.0, 15.0})
            b.f64(v);
        b.texture(4, 2, 7);
        b.i32(0);
    }

    b.byte(0);  // draw flaps
    b.byte(1);  // show edge IDs
    b.byte(0);
    b.byte(0);  // materials on faces: no
    b.byte(0);  // omit flat edges
    b.i32(170);
    b.byte(1);  // white under dashed lines
    b.i32(2);
    b.i32(3);
    b.i32(1);
    b.i32(0);
    b.i32(o.paperType);
    if (o.paperType == 11) {
        b.f64(o.customWidth);
        b.f64(o.customHeight);
    }
    b.i32(o.layout);
    b.i32(o.marginSide);
    b.i32(o.marginTop);
    for (double v : o.dash)
        b.f64(v);
    b.byte(1); // bleed
    b.f64(o.defaultFlapHeight);
    if (o.version == 5) {
        b.str("Ann Author", s);
        b.str("Made by hand", s);
    }
    b.i32(9998);
    return b.data;
}

// --- the text form ---

struct TextForm {
    std::string versionLine = "version 2\nmin_version 1\n";
    std::string head;                       // inserted before "solids"
    int inUse = 1;
    std::string solidName = "Sheet";
    double vertex3y = 1.0;                  // the second triangle's far corner
    int vertexIndexOfLastCorner = 3;
    int partNumber = 0;                     // of both faces
    int partNumberOfFace1 = -2;             // of the second face (-2: partNumber)
    bool withParts = true;
    int partObject = 0;
    bool withText = true;
    std::string material = "materials 1\nmaterial 0\nRed\n"
                           "1 0 0 1 1 0 0 1 0 0 0 1 0 0 0 1 5\n1 0 0\nx 0\n";
    std::string lockLevel = "0";
    std::string factor3d = "2";
    std::string extraInfo;                  // more key-value pairs
    bool withKey = true;
    std::string key;                        // empty: the right key for the lock level
};

// Lock level, faces, corners and corner sum of the square: face 0 (0, 1, 2) and face 1 (0, 2, 3)
// give (1 + 2 + 3) x 1 + (1 + 3 + 4) x 2 = 22.
inline std::string squareKey(int lockLevel)
{
    return md5Hex("plivota-v2-key:" + std::to_string(lockLevel) + ":2:6:22");
}

inline std::string textFormFile(const TextForm& o)
{
    std::string t = o.versionLine;
    t += "model 1 2 0 0 0 0\n# a square of two triangles\n" + o.head;
    t += "solids 1\nsolid 0\n" + o.solidName + "\n" + std::to_string(o.inUse) + "\n";
    char y3[32];
    std::snprintf(y3, sizeof y3, "%g", o.vertex3y);
    t += "vertices 4\n0 0 0\n1 0 0\n1 1 0\n0 " + std::string(y3) + " 0\n";
    const std::string part = std::to_string(o.partNumber);
    t += "faces 2\n";
    // Corners: vertex, 2D x, 2D y, u, v, has flap, line flag, flap height (cm).
    t += "0 " + part + " 0 0 1 0 3\n";
    t += "0 0 0 0 0 1 1 0.2\n";
    t += "1 1 0 1 0 1 1 0.3\n";
    t += "2 1 1 1 1 0 1 0.35\n";
    t += "-1 " + (o.partNumberOfFace1 == -2 ? part : std::to_string(o.partNumberOfFace1)) + " 0 0 1 0 3\n";
    t += "0 0 0 0 0 0 1 0.2\n";
    t += "2 1 1 1 1 1 1 0.3\n";
    t += std::to_string(o.vertexIndexOfLastCorner) + " 0 1 0 1 0 0 0.35\n";
    // Edges: face A, face B, vertex A, vertex B, flags, joined.
    t += "edges 5\n0 -1 0 1 22 0\n0 -1 1 2 6 0\n0 1 2 0 0 1\n1 -1 2 3 7 0\n1 -1 3 0 0 0\n";
    t += o.material;
    if (o.withParts)
        t += "parts 1\n" + std::to_string(o.partObject) + " 1 2 3 4\n";
    if (o.withText)
        t += "text 1\ntext 0\nDejaVu Sans\nHello\n12 1.0 2.0 1.5 0.5 x 255 128 0\n";
    t += "info\ndMag2d 1\ndMag3d " + o.factor3d + "\nbReverse 1\niLLevel " + o.lockLevel +
         "\niAngleEps 170\niTaniLineType 1\niYamaLineType 2\niCutLineType 1\nbDrawFlap 0\nbDrawNumber 1\n"
         "bUseMaterial 1\nbCullEdge 0\niPageType 5\ndPageMarginSide 1.55\ndPageMarginTop 1.0\n"
         "bDrawWhiteBkLine 1\niEdgeNumberFontSize 9\n" +
         o.extraInfo;
    if (o.withKey)
        t += "key " + (o.key.empty() ? squareKey(std::atoi(o.lockLevel.c_str())) : o.key) + "\n";
    t += "/info\nend\n";
    return t;
}

inline std::filesystem::path writeFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return path;
}
inline std::filesystem::path writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    return writeFile(path, bytes.data(), bytes.size());
}
inline std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& text)
{
    return writeFile(path, text.data(), text.size());
}

} // namespace legacy
