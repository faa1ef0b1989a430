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

#include "core/document/Document.h"
#include "workfile/BinaryStream.h"
#include "workfile/LegacyReaderSupport.h"

class CHalfEdge;
class CMaterial;
class CModel;
class CModelObject;
class CPattern;
class TKelement;
class TKpart;

// Reads one stored string in the file's own way.
using StringReader = std::function<std::string(BinaryReader&)>;

// What the object records leave for the part records, per object: each face's part number
// (-1: none) and the faces' corners by stored number.
struct StoredObject {
    std::vector<int> partNumbers;
    StoredCorners corners;
};
using StoredObjects = std::vector<StoredObject>;

// Reads the object records (name, flag, vertices, faces with their corners, edges) into `model`,
// with one entry per object in `stored`. The flag after the name is the in-use flag when
// `unused` is given (objects not in use are listed there) and the visible flag otherwise.
bool readModelObjects(BinaryReader& in, CModel& model, const StringReader& readString, StoredObjects& stored,
                      std::vector<CModelObject*>* unused);

// A stored texture block: its size and its compressed bytes (valid while the reader lives).
struct PackedTexture {
    int width = 0;
    int height = 0;
    const std::uint8_t* data = nullptr;
    size_t size = 0;
};

// The decoded pixels of all textures and pictures of one file share one budget, so a file of
// many textures cannot inflate to more than a single file may hold.
class TextureBudget {
public:
    static constexpr size_t kBytesPerFile = size_t(2) << 30;
    // Takes a w x h texture's pixel bytes from the budget; false (taking nothing) when they do not fit.
    bool take(int width, int height);

private:
    size_t left_ = kBytesPerFile;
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

// A part-edge record as stored: its flags, open-edge style (0 when outside 0..3) and sides. A
// side is the corner of the stored face of the part's object that starts at the stored vertex;
// null when the record has none or no such corner exists.
struct StoredPartEdge {
    bool forcedFlat = false;
    int openEdgeStyle = 0;
    CHalfEdge* thisSide = nullptr;
    CHalfEdge* joinedSide = nullptr;
};

// Reads the part records into the document's pattern: the number of the source object (checked
// against the model's list) and the bounds, then `readPartName` reads what the format stores
// next, then each part-edge record is handed to `takeEdge` (false refuses the file). Numbers
// outside their lists, a side on a face of another part, or a corner already shown by another
// record refuse the file.
bool readPartRecords(BinaryReader& in, GFdoc& doc, const StoredObjects& stored,
                     size_t minPartRecord, const std::function<void(TKpart&)>& readPartName,
                     const std::function<bool(TKpart&, const StoredPartEdge&)>& takeEdge);

// Puts the faces of the objects (but those listed in `unused`, when given) into the parts their
// stored numbers name. False when a number lies outside the part list or names a part cut from
// another object.
bool joinFacesToParts(CModel& model, CPattern& pattern, const StoredObjects& stored,
                      const std::vector<CModelObject*>* unused);

// Read the text records and the image records (in front or behind) of `pattern`; what they create
// is also appended to `elements` when given (group members refer to the elements by number).
bool readTextRecords(BinaryReader& in, CPattern& pattern, const StringReader& readString,
                     std::vector<TKelement*>* elements);
bool readImageRecords(BinaryReader& in, CPattern& pattern, bool inFront, std::vector<TKelement*>* elements,
                      TextureBudget& budget);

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
