#pragma once

// Steps shared by the work-file readers (the text form, binary formats 4 and 5, and, for edge
// records, part-edge completion, material indices and narrow text, format 6): building edge
// records from stored face and vertex numbers, completing part-edge records, dropping objects
// that the file marks as not in use, and narrow-text decoding.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CEdge;
class CFace;
class CHalfEdge;
class CModel;
class CModelObject;
class CVertex;
class GFdoc;

// The corner of `face` that starts at `vertex`, or null.
CHalfEdge* cornerStartingAt(CFace* face, CVertex* vertex);

// Creates the edge record of `object` between the corner of face A starting at vertex A and the
// corner of face B (-1: none) starting at vertex B, links partners (and the joined pair when
// `joined` is set and both sides exist) and returns it. Null, with nothing created, when a number
// lies outside its list or the corners do not form one edge (a corner missing on face A, a corner
// that already has an edge, sides that do not run between the two vertices).
CEdge* addStoredEdge(CModelObject& object, int faceA, int faceB, int vertexA, int vertexB, bool joined);

// The corners of an object's faces in one list, face after face in each face's order, each with
// the place of its vertex in the object's list. Readers fill it as they create the faces, so
// that stored face and vertex numbers find their corners without walking the records.
struct StoredCorners {
    struct Entry {
        CHalfEdge* corner = nullptr;
        std::int32_t vertex = -1;
    };
    std::vector<std::uint32_t> firstOfFace; // per face, then the number of entries
    std::vector<Entry> entries;

    std::span<const Entry> ofFace(size_t face) const
    {
        return {entries.data() + firstOfFace[face], entries.data() + firstOfFace[face + 1]};
    }
    // Adds the corners of the face just read (in the face's order after CFace::linkCorners);
    // `vertices` are the vertex places of its corners in the order they were created.
    void addFace(const CFace& face, const std::vector<CHalfEdge*>& created, const std::vector<std::int32_t>& vertices);
};

// The same as above for an object whose corners `corners` lists.
CEdge* addStoredEdge(CModelObject& object, const StoredCorners& corners, int faceA, int faceB, int vertexA,
                     int vertexB, bool joined);

// True when every corner of every face of the object has an edge record.
bool everyCornerHasEdge(const CModelObject& object);

// False when a fold joins a face in a part to a face outside it (faces in no part may be joined).
bool foldsStayInTheirParts(const CModel& model);

// A face whose material index lies outside 0..materialCount-1 uses the default material (-1).
void clampMaterialIndices(CModel& model, int materialCount);

// Gives every corner of a face in a part that no part-edge record shows a record of its own (the
// joined partner shares it), with the document's default flap height in its saved flap blocks.
void completePartEdges(GFdoc& doc);

// Removes the objects listed in `unused` from the model and frees them. Refuses (returns false
// and removes nothing) when a part of the pattern is cut from one of them.
bool removeUnusedObjects(GFdoc& doc, const std::vector<CModelObject*>& unused);

// Narrow text of a file in `codePage` (0: the system's multibyte code page) as UTF-8, up to its
// first zero byte. Bytes the code page does not define become U+FFFD.
std::string decodeNarrowText(std::string_view bytes, int codePage);

// Narrow text of a stored string whose bytes were read unshifted by `shift` (see
// BinaryReader::stringBytes): the last byte, the terminator, is stored without the shift.
std::string decodeShiftedNarrowText(std::string raw, int shift, int codePage);

// Tells the user that the paper a work file stores lies outside the page settings' limits
// (`problem`, from validateLoadedPaper) and that the document keeps its own page values for
// what was refused; nothing when `problem` is empty.
void reportRefusedPaper(const std::string& problem);
