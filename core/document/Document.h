#pragma once

// The document: the 3D model, the unfolded pattern, the reference model, the page and line
// settings stored in the work file, author and lock data, the element selection and the undo
// and redo lists. Exactly one document is current; everything reaches it through g_pGFdoc.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Material.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/DocumentSettings.h"

class CMaterial;
class CModel;
class CModelObject;
class CPattern;
struct CRGBImage;
class TKelement;
class TKstring;

class GFdoc {
public:
    // A new document with the user's current page, line, flat-edge, flap and flap-height options.
    GFdoc();
    virtual ~GFdoc();
    GFdoc(const GFdoc&) = delete;
    GFdoc& operator=(const GFdoc&) = delete;

    // --- pages and names ---
    // pagesAcross and pagesDown from the pattern's extent (1 x 1 without a pattern or elements).
    void updatePageCount(bool refreshParts);
    // Names unnamed objects ("Object-n") and materials ("Pattern-n"); makes object names unique.
    void makeObjectNamesUnique();
    // Names every part after its source object ("name" or "name-k" when the object gave several).
    void namePartsAfterObjects();
    // The source model file exists, is not a ".zdk" file and is newer than when it was loaded.
    bool isFileChangedOnDisk() const;

    // --- selection and groups ---
    // Appends the element and sets its selected flag; with mirror, the part list follows in tool 6.
    void addToSelection(TKelement* element, bool mirror);
    // Clears every selected flag and empties the selection.
    void clearSelection(bool mirror);
    // Makes the element the only selection.
    void selectOnly(TKelement* element);
    // Removes every entry of the element and clears its flag; the part list follows in tool 6.
    void removeFromSelection(TKelement* element);
    // Groups the selected elements into one new selected group.
    void groupSelection();
    // Dissolves every selected group; its former members become the selection.
    void ungroupSelection();

    // --- undo and redo (core/document/Undo.cpp) ---
    CUndoSnapshot* pushUndo(int kind);
    // The first pattern step of a pattern just made (Unfold): the pattern as it stands, copied
    // only when an edit is about to change it (preparePatternEdit), never when none comes. An
    // edit that did not announce itself makes its own state the first step.
    void pushUndoDeferred();
    // Called before an edit changes the pattern: takes the deferred first step's copy now.
    void preparePatternEdit();
    // The pattern undo steps, the deferred one included.
    int undoStepCount() const;
    void push3DUndo();
    // Sets the model scale of a document without a pattern as one 3D undo step: the newest step
    // (the current state) keeps the scale in use until now, a new step holds the new one.
    void setModelScaleAsStep(double scale);
    // The first 3D undo step of a document just opened: the model as it stands, copied only
    // when an edit is about to change it (prepare3DEdit), never when none comes.
    void push3DUndoDeferred();
    // Called before an edit changes the model: takes the deferred first step's copy now.
    void prepare3DEdit();
    // The 3D undo steps, the deferred one included.
    int undo3DStepCount() const;
    UndoResult undo();
    UndoResult redo();
    void clearUndo();
    void clear3DUndo();
    void restorePatternFromSnapshot(const CUndoSnapshot& step);
    // Between two adjacent pattern steps, from `from` to `to`: the default flap height that a
    // step changed (a scale of the pattern) follows the steps.
    void followFlapHeight(const CUndoSnapshot& from, const CUndoSnapshot& to);
    void restoreModelFromSnapshot(const CModel& copy);
    bool restoreVertexPositions(const std::vector<qvx::Vec3>& positions, const qvx::Mat3& orientation);
    // Records a change of the model's texture state as one undo step: `other` holds the state
    // before it (see takeTextureState) and becomes the step's record.
    void recordTextureStateStep(std::unique_ptr<CUndoSnapshot> other);
    // A record (kind kUndoTextureLayout) of the model's materials, face materials and texture
    // coordinates; the materials move into it and the model is left without any.
    std::unique_ptr<CUndoSnapshot> takeTextureState();
    // Exchanges the model's texture state with the record's.
    void exchangeTextureState(CUndoSnapshot& record);
    // Records a merge of a second work file as one undo step of the pattern list: the model had
    // `objectsBefore` objects and `materialsBefore` materials before it.
    void recordMergeStep(std::size_t objectsBefore, std::size_t materialsBefore);
    // Takes the objects and materials a merge added out of the model into the record, or puts
    // them back when the record holds them.
    void exchangeMergedRecords(CUndoSnapshot& record);

    // --- the modified mark (core/document/Undo.cpp) ---
    // The document differs from its last save or open: the history stands elsewhere than at the
    // clean point, or something a save writes that no undo step holds (settings, author, lock,
    // materials and textures, object names and visibility, model scale) has changed.
    bool isModified() const;
    // The current state becomes the clean point (after a save and at the end of an open).
    void markClean();
    // No state of the history counts as saved any more.
    void forgetCleanPoint();
    // The state of the history: every step recorded gets a new one, undo and redo return to the
    // one of the step they restore, clearing the list in use starts a new one.
    std::uint64_t historyState() const;

    std::int32_t lockState = 0;       // 0 not locked; 1 and 2 the two lock kinds
    bool lockHasPassword = false;
    bool lockShowsAuthor = false;
    std::string lockDigest;
    std::string lockPassword;
    DocumentSettings settings;
    CModel* model = nullptr;          // owned
    CPattern* pattern = nullptr;      // owned; null until unfolded
    CModel* referenceModel = nullptr; // owned
    std::string referenceModelPath;
    double referenceModelHeightMM = 1600.0;
    bool referenceModelZUpToYUp = false;
    std::int32_t referenceModelGeneration = 0;
    std::string documentPath;
    bool quickStartGuide = false;          // the program's own quick-start guide (templates folder)
    std::int64_t sourceModelWriteTime = 0; // last-write time of the source model (getFileWriteTime)
    std::string author;
    std::string comment;
    std::int32_t codePage = 65001;    // the system's multibyte code page (UTF-8)
    CMaterial plainMaterial;
    std::vector<TKelement*> selection; // selection order; not owned
    std::int32_t pagesAcross = 1;
    std::int32_t pagesDown = 1;
    std::deque<CUndoSnapshot*> undoList;  // owned, oldest first
    std::deque<CModel*> undo3DList;       // owned
    std::deque<CUndoSnapshot*> redoList;  // owned
    std::deque<CModel*> redo3DList;       // owned
    std::vector<TKstring*> keptTexts;     // owned
    bool lockedTextForm = false;
    bool hasWorkFilePath = false;
    std::string sourceModelPath;
    bool animationActive = false;
    double animationRatio = 0.0;
    double animationStep = 0.05;
    double modelScale = -1.0;         // mm per model unit; <= 0: not set yet
    double importDefaultScale = 0.0;
    bool linkTwinsAfterLoad = false;
    bool selectionFrom3D = false;     // the selection was picked in the 3D view (picking order)
    bool undo3DDeferred = false;      // the first 3D undo step is the model itself, not copied yet
    bool undoDeferred = false;        // the first pattern undo step is the pattern itself, not copied yet

private:
    std::uint64_t newHistoryState();
    // Appends a step of that kind (with a copy of the pattern for kinds 0 and 3) as the newest
    // pattern step, holding the document state `state`.
    CUndoSnapshot* appendPatternStep(int kind, std::uint64_t state);
    // Appends a copy of the model as the newest 3D step, holding the document state `state`.
    void append3DStep(CModel* copy, std::uint64_t state);
    // What a save writes that no undo step holds, in comparable form.
    std::string outsideHistoryPrint() const;

    std::uint64_t lastHistoryState_ = 0;
    std::uint64_t emptyPatternHistory_ = 0;  // the state while the pattern list is empty
    std::uint64_t empty3DHistory_ = 0;       // the state while the 3D list is empty
    std::uint64_t deferred3DHistory_ = 0;    // the deferred first 3D step's state
    std::uint64_t deferredPatternHistory_ = 0; // the deferred first pattern step's state
    // The objects' shown flags when the deferred first 3D step was recorded: the Object List
    // changes them without an undo step, and the step's copy, taken later, holds them as they were.
    std::vector<bool> deferredShown_;
    std::uint64_t cleanHistory_ = 0;         // the clean point; 0: none
    std::string cleanOutsidePrint_;
    // The texture pictures at the clean point, kept so that their addresses in the print stay
    // theirs (pictures never change once made).
    std::vector<std::shared_ptr<const CRGBImage>> cleanPictures_;
    // Materials that an undone 3D step had added (a merge), newest last, until a redo needs them.
    std::vector<CMaterial*> stashedMaterials_;
};

// The current document. Null until the program creates the first one (createFirstDocument, at
// start, after the options exist) and after the program's end.
extern GFdoc* g_pGFdoc;
// Creates the first document when there is none; returns g_pGFdoc.
GFdoc* createFirstDocument();
// The built-in material (for faces without one) of the current document's model; null when
// there is no document or model.
CMaterial* currentModelBuiltInMaterial();
// Lets display colour 0 reach the current model's built-in material (called once at start).
void installFaceColorSink();
// The options the Unfold button's automatic mode forces on the unfolder and the document (the
// caller keeps and restores the user's values).
void applyAutomaticUnfoldOptions(GFdoc& doc);

// The current 2D tool (0 none, 1 select and move, ... 6 part list and 2D/3D correspondence, ...);
// set by the main window, read by the views and the selection.
extern int g_editMode;

