#pragma once

// Writes 6KS scene files for tests and benchmarks (big-endian 32-bit integers and doubles).

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using SixksMatrix = std::array<double, 16>; // row by row, points as row vectors

SixksMatrix sixksIdentity();
SixksMatrix sixksTranslation(double x, double y, double z);

struct SixksTriangle {
    int i0 = 0, i1 = 0, i2 = 0;
    int material = 0;
    bool textured = false;
    double uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
};

struct SixksEdge {
    int a = 0, b = 0;
    std::uint32_t flags = 0; // level in bits 16 to 23, diagonal flag bit 5
};

struct SixksMaterial {
    double ambient[3] = {0, 0, 0};
    double diffuse[3] = {0, 0, 0};
    int width = 0, height = 0;       // texture size; 0 for none
    std::vector<std::uint8_t> rgb;   // width x height x 3 bytes
    bool textured = false;
};

struct SixksMesh {
    int id = 2;
    SixksMatrix local = sixksIdentity();
    std::vector<std::array<double, 3>> vertices;
    std::vector<SixksEdge> edges;
    std::vector<SixksTriangle> triangles;
    std::vector<SixksMaterial> materials;
};

class SixksWriter {
public:
    // 0 writes no version word; negative values are written as the first word.
    explicit SixksWriter(int version) : version_(version) {}

    std::string nodeHeader(int id, const SixksMatrix& local) const;
    std::string mesh(const SixksMesh& mesh) const;          // type 4 body
    std::string ignoredMesh(const SixksMesh& mesh) const;   // type 6 body
    // A group body; each child is its type word and its record.
    std::string group(int id, const SixksMatrix& local, const std::vector<std::pair<int, std::string>>& children) const;
    // The whole file around the root group body.
    std::string file(const std::string& rootGroup, int mirrorMode, const std::vector<std::string>& names = {}) const;
    // An extension block (a few bytes when the version has them).
    std::string extension() const;

    static std::string i32(std::int32_t v);
    static std::string f64(double v);

private:
    int version_;
};
