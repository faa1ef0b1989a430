#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/document/Document.h"

struct CRGBImage;

// Documents built in code for the work-file tests.

// A w x h image whose pixel bytes follow a simple pattern seeded by `seed`.
std::unique_ptr<CRGBImage> makeTestImage(int w, int h, int seed);

// An empty document: no model, no pattern, unlocked, code page 1252.
std::unique_ptr<GFdoc> makeEmptyDocument();

// A cube (one object, eight vertices, six quads) with two materials (one with a 3 x 2 texture),
// a pattern of four parts (the first holds two faces joined by a fold, with flaps and line
// colours set), a two-line text, an image in front and one behind, two nested groups (the
// outer one listed first), author, comment and changed page settings.
std::unique_ptr<GFdoc> makeCubeDocument();

// A document whose model has `faceCount` triangles (a strip of quads split in two) and one
// material with a texture of the given size; no pattern.
std::unique_ptr<GFdoc> makeLargeDocument(int faceCount, int textureSize, int textureCount = 1);

// The bytes the writer produces for the document (fails the test when it cannot write).
std::vector<std::uint8_t> saveToBytes(GFdoc& doc);

// Reads `bytes` into a new document; returns the reader's result.
int loadFromBytes(const std::vector<std::uint8_t>& bytes, std::unique_ptr<GFdoc>& doc, int mergeFlag = 0);
