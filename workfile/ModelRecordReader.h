#pragma once

// Record reading shared by the readers of the binary work files (formats 4 and 5, and format 6).
// The records have one layout in all of them; the formats differ in how strings are stored (each
// reader passes its own string reader) and in what they do with textures once read.
//
// Every count is bounded by the bytes that are left, every index is checked against its list;
// a function returns false as soon as the data is damaged (the caller gives result 1).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Document.h"
#include "workfile/BinaryStream.h"

class CHalfEdge;
class CMaterial;
class CModel;
class CModelObject;
class CPattern;
class TKelement;
class TKpart;

// Reads one stored string in the file's own way.
using StringReader = std::function<std::string(BinaryReader&)>;

// Reads the object records (name, flag, vertices, faces with their corners, edges) into `model`.
// Stores each face's part number (-1: none) in `facePartNumbers`, one list per object. The flag
// after the name is the in-use flag when `unused` is given (objects not in use are listed there)
// and the visible flag otherwise.
bool readModelObjects(BinaryReader& in, CModel& model, const StringReader& readString,
                      std::vector<std::vector<int>>& facePartNumbers, std::vector<CModelObject*>* unused);

// A stored texture block: its size and its compressed bytes (pointing into the file's bytes).
struct PackedTexture {
    int width = 0;
    int height = 0;
    const std::uint8_t* data = nullptr;
    size_t size = 0;
};

// Reads a texture block (width, height, byte count, bytes); false when a value is negative or
// the bytes run past the data.
bool readPackedTexture(BinaryReader& in, PackedTexture& texture);

// Reads the material records into `model`. A texture with both sides above zero goes to
// `takeTexture`, which returns false to refuse the file. Returns the number of records read, -1
// when the data is damaged.
int readMaterialRecords(BinaryReader& in, CModel& model, const StringReader& readString,
                        const std::function<bool(CMaterial&, const PackedTexture&)>& takeTexture);

// Creates the document's pattern and reads its scale, mirror flag and extent.
bool readPatternHeader(BinaryReader& in, GFdoc& doc);

// Reads the start of a part record: the number of its source object (checked against the model's
// list, stored in `objectNumber`) and the part's bounds. Creates the part in `pattern`; null when
// the data is damaged.
TKpart* readPartStart(BinaryReader& in, CPattern& pattern, CModel& model, int& objectNumber);

// A part-edge record as stored: its flags, open-edge style (0 when outside 0..3) and sides.
struct StoredPartEdge {
    bool forcedFlat = false;
    int openEdgeStyle = 0;
    CHalfEdge* thisSide = nullptr;
    CHalfEdge* joinedSide = nullptr;
};

// Reads a part-edge record of part number `partNumber`, cut from `object` whose faces have the
// part numbers `partNumbers`. A side is the corner of the stored face that starts at the stored
// vertex. Numbers outside their lists, a face of another part, or a corner already shown by
// another record refuse the file; a corner that is not found leaves the side empty.
bool readPartEdgeRecord(BinaryReader& in, CModelObject& object, const std::vector<int>& partNumbers, int partNumber,
                        StoredPartEdge& edge);

// Puts the faces of the objects (but those listed in `unused`, when given) into the parts their
// stored numbers name. False when a number lies outside the part list or names a part cut from
// another object.
bool joinFacesToParts(CModel& model, CPattern& pattern, const std::vector<std::vector<int>>& facePartNumbers,
                      const std::vector<CModelObject*>* unused);

// Read the text records and the image records (in front or behind) of `pattern`; what they create
// is also appended to `elements` when given (group members refer to the elements by number).
bool readTextRecords(BinaryReader& in, CPattern& pattern, const StringReader& readString,
                     std::vector<TKelement*>* elements);
bool readImageRecords(BinaryReader& in, CPattern& pattern, bool inFront, std::vector<TKelement*>* elements);

// The start of the settings block, up to and including the default flap height.
struct SettingsRecord {
    DocumentSettings read;
    bool materialsOnFaces = false;
    int paperType = 0;
    double customWidth = 0.0;
    double customHeight = 0.0;
    int layout = 0;
    int marginSide = 0;
    int marginTop = 0;
};

// Reads the start of the settings block (check in.ok() afterwards).
void readSettingsRecord(BinaryReader& in, SettingsRecord& record);

// Gives the document's settings the values read; page values and dash patterns that make no
// sense keep the document's own or end the pattern. The face drawing mode is the caller's.
void applySettingsRecord(GFdoc& doc, SettingsRecord record);
