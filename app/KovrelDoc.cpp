#include "app/KovrelDoc.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <fontconfig/fontconfig.h>

#include "app/MainWindow.h"
#include "app/ModelScale.h"
#include "app/RecentFiles.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/model/ModelTransform.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/records/RecordPool.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "importers/ImportFormats.h"
#include "importers/files/ModelPaths.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "unfold/Unfolder.h"
#include "view3d/UnfoldAnimation.h"
#include "workfile/Merge.h"
#include "workfile/OpenByVersion.h"

namespace {

// Holds back the repaints of the main window while an open reads and finishes the new document
// and makes it current: the window repaints only while one of the open's dialogs waits for an
// answer (the person then sees the window as it is: while the file is read, its name over the
// views) and once when the open ends. A repaint between one step of the open and the next would
// show a state that the next step replaces at once, and would keep the person waiting: at a few
// hundred thousand faces each repaint of the 3D pane rebuilds its geometry, and each repaint of
// the window (as when the reading disables it for its progress window, or a dialog closes over
// it) composes it again with the 3D pane. A hold made while another one holds the window does
// nothing.
class OpenRepaintHold : public QObject {
public:
    explicit OpenRepaintHold(QWidget* pane) : pane_(pane)
    {
        if (!pane_ || !pane_->updatesEnabled()) {
            pane_ = nullptr;
            return;
        }
        pane_->setUpdatesEnabled(false);
        qApp->installEventFilter(this);
    }
    ~OpenRepaintHold() override
    {
        if (!pane_) return;
        qApp->removeEventFilter(this);
        pane_->setUpdatesEnabled(true); // repaints once
    }
    OpenRepaintHold(const OpenRepaintHold&) = delete;
    OpenRepaintHold& operator=(const OpenRepaintHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (pane_ && (type == QEvent::Show || type == QEvent::Hide)) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
                if (type == QEvent::Show) {
                    waiting_.insert(dialog);
                    // A dialog made while the window's updates were off took that over.
                    dialog->setUpdatesEnabled(true);
                } else {
                    waiting_.remove(dialog);
                }
                pane_->setUpdatesEnabled(!waiting_.isEmpty());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> pane_;
    QSet<QObject*> waiting_; // the modal dialogs on the screen
};

// The window tells of the file being opened for the lifetime of the object (see
// CMainFrame::showOpeningFile).
class OpeningFileNote {
public:
    OpeningFileNote(CMainFrame& frame, const std::string& path) : frame_(frame) { frame_.showOpeningFile(path); }
    ~OpeningFileNote() { frame_.showOpeningFile({}); }
    OpeningFileNote(const OpeningFileNote&) = delete;
    OpeningFileNote& operator=(const OpeningFileNote&) = delete;

private:
    CMainFrame& frame_;
};

// Whether a file is read as a work file: by its first bytes, whatever its name, or by the
// extension ".zdk" (the old text form has no fixed start). Every other file goes to the reader
// of its extension.
bool readsAsWorkFile(const std::string& path)
{
    return startsAsWorkFile(path) || equalsIgnoringCase(getFileExtension(path), ".zdk");
}

// Wait cursor for the lifetime of the object.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The installed font families an open checks the pattern's text fonts against. Qt lists a family
// under its name in the locale's language ("IPAゴシック" under a Japanese locale), while a file may
// name it in another ("IPAGothic"): when a text names a family Qt does not list, every name
// fontconfig knows for every installed family is added.
std::vector<std::string> installedFamilies(const CPattern& pattern)
{
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
    const std::set<std::string> listed(names.begin(), names.end());
    const bool allListed = std::all_of(pattern.texts.begin(), pattern.texts.end(),
                                       [&listed](const TKstring* text) { return listed.count(text->fontFace) != 0; });
    if (allListed) return names;
    FcPattern* any = FcPatternCreate();
    FcObjectSet* familyOnly = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = any && familyOnly ? FcFontList(nullptr, any, familyOnly) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
            names.emplace_back(reinterpret_cast<const char*>(family));
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (familyOnly) FcObjectSetDestroy(familyOnly);
    if (any) FcPatternDestroy(any);
    return names;
}

// The model's built-in material shows display colour 0 (faces without material).
void applyDisplayColor0(CModel& model)
{
    const std::uint32_t c = g_displayColors[0];
    const float r = float(c & 0xFF) / 255.0f, g = float((c >> 8) & 0xFF) / 255.0f, b = float((c >> 16) & 0xFF) / 255.0f;
    for (float* rgb : {model.defaultMaterial.ambient, model.defaultMaterial.diffuse, model.defaultMaterial.displayColour}) {
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    }
}

// The failure of an open: the string to show (0 when already reported).
struct OpenFailure {
    int stringId = 0;
};

// Drops a document that did not replace the current one; the memory its reading took (a large
// model may have been read far before it failed) goes back to the system.
void discardNewDocument(GFdoc* doc)
{
    delete doc;
    recordpool::giveBackFreeMemory();
}

} // namespace

CKovrelDoc::CKovrelDoc(CMainFrame* frame) : frame_(frame) {}

CKovrelDoc::~CKovrelDoc()
{
    delete g_pGFdoc;
    g_pGFdoc = nullptr;
}

void CKovrelDoc::setTitle(const std::string& title)
{
    title_ = title;
    if (frame_) frame_->updateTitle();
}

bool CKovrelDoc::askToSave(bool warningIcon)
{
    const MsgResult answer = showMessage(221, MsgButtons::YesNoCancel,
                                         warningIcon ? MsgIcon::Warning : MsgIcon::Information, {title_ + ".zdk"});
    if (answer == MsgResult::Cancel) return false;
    if (answer == MsgResult::Yes) {
        // A Yes that wrote nothing (Save As cancelled, a failed write) keeps everything as it is.
        return saveForQuestion && saveForQuestion();
    }
    return true;
}

bool CKovrelDoc::saveModified()
{
    if (!isModified()) return true;
    // A locked document in viewer mode cannot be saved; an unlocked one is asked like any other.
    if (viewerMode && g_pGFdoc && g_pGFdoc->lockState != 0) return true;
    const MsgResult answer = showMessage(221, MsgButtons::YesNoCancel, MsgIcon::Information, {title_ + ".zdk"});
    switch (answer) {
    case MsgResult::Yes: return saveForQuestion && saveForQuestion();
    case MsgResult::No: return true;
    default: return false;
    }
}

void CKovrelDoc::stopAnimation()
{
    if (g_pGFdoc && g_pGFdoc->animationActive) {
        QWidget* animation = frame_ ? frame_->toolWindow(347) : nullptr;
        if (animation) animation->hide();
        // The window's timer stops with it, so no tick comes after the animation ended.
        if (auto* window = qobject_cast<CUnfoldAnimationDialog*>(animation))
            window->endAnimation();
        g_pGFdoc->animationActive = false;
        g_editMode = 1;
    }
}

void CKovrelDoc::onFileOpen()
{
    stopAnimation();
    if (isModified() && !askToSave(true)) return;
    OpenDialogRequest request;
    request.filter = loadString(116);
    request.folder = sLastDataOpenedDir;
    const std::string path = runOpenFileDialog(frame_, request);
    if (!path.empty()) openDocumentPath(path);
}

bool CKovrelDoc::openDocumentFile(const std::string& path)
{
    std::string ext = getFileExtension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const kImages[] = {".bmp", ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".tga"};
    const bool hasPattern = g_pGFdoc && g_pGFdoc->pattern;
    const bool workFile = readsAsWorkFile(path);
    if (!workFile && std::find(std::begin(kImages), std::end(kImages), ext) != std::end(kImages)) {
        if (!viewerMode && hasPattern) insertDroppedImage(path);
        return false;
    }
    if (!workFile && ext == ".txt") {
        if (!viewerMode && hasPattern) insertDroppedText(path);
        return false;
    }
    if (viewerMode) return false;
    if (isModified() && !askToSave(true)) return true;
    // The old document keeps its modified mark until the new one has replaced it.
    openDocumentPath(path);
    return true;
}

bool CKovrelDoc::readInto(GFdoc* doc, const std::string& path, bool& importedModel, bool& scheduleWizard,
                          bool& rowJoinsEdges)
{
    if (!readsAsWorkFile(path)) {
        loadModelFile(doc, path, true, rowJoinsEdges, scheduleWizard);
        importedModel = true;
        return true;
    }

    int readerKind = 0;
    int r = 0;
    {
        WaitCursor wait;
        clearLoadRefusal();
        r = openNativeByVersion(path, doc, false, &readerKind);
    }
    if (r == 3) throw OpenFailure{};
    if (r != 0) throw OpenFailure{113};
    if (readerKind == kReaderKindFormat45) {
        const int lock = applyOldFormatLockRules(*doc, false);
        if (lock == 3) throw OpenFailure{};
        if (lock != 0) throw OpenFailure{113};
    }
    if (!doc->model) doc->model = new CModel(doc);
    doc->makeObjectNamesUnique();
    if (readerKind == kReaderKindTextForm && doc->pattern) doc->pattern->updateExtent(true);
    doc->model->linkMirrorEdges();
    if (doc->pattern) doc->model->updateDisplayPositions();
    doc->hasWorkFilePath = true;
    return true;
}

void CKovrelDoc::loadModelFile(GFdoc* doc, const std::string& path, bool warnLargeModel, bool& rowJoinsEdges,
                               bool& scheduleWizard)
{
    const ImportFormatEntry* row = findImportFormat(getFileExtension(path));
    if (!row) throw OpenFailure{189};
    const recordpool::KeepSpareMemory keep; // the reader's tables serve the finishing
    {
        // The window shows the current document as it was until the new one is made current:
        // neither the reading (which lets events through for its progress window, and disables
        // the window meanwhile) nor the finishing repaints it.
        std::optional<OpenRepaintHold> hold;
        if (frame_) hold.emplace(frame_);
        int r = 0;
        {
            WaitCursor wait;
            r = runImportLoader(*row, path, doc);
        }
        // A refusal has named its reason already; a cancelled open (the STL format question
        // declined, the progress window's Cancel) says nothing and keeps the current document.
        if (r == kImportReported || r == kImportCancelled) throw OpenFailure{};
        if (r != kImportLoaded) throw OpenFailure{113};
        finishImportedModel(doc, *row, warnLargeModel);
    }
    if (!doc->model || doc->model->objects.empty()) throw OpenFailure{113};
    rowJoinsEdges = row->joinIsolatedEdges;
    scheduleWizard = !row->linkSharedEdges && !doc->linkTwinsAfterLoad;
}

void CKovrelDoc::makeCurrent(GFdoc* doc, const std::string& path)
{
    delete g_pGFdoc;
    g_pGFdoc = doc;
    if (doc->pattern) {
        classifyFoldLines(doc->pattern);
        if (g_autoMergeFlaps) refreshAllFlapMerges(doc->pattern);
    }
    g_cuttingScalePercent = 100;

    // The shipped guide is titled in the interface language, not by its file's name.
    doc->quickStartGuide = isQuickStartGuide(path);
    title_ = doc->quickStartGuide ? loadString(1150) : getFileNamePart(path);
    sLastDataOpenedDir = getDirectoryPart(path);
    addToRecentFileList(path);
    if (frame_) frame_->updateTitle();
}

bool CKovrelDoc::openDocumentPath(const std::string& named)
{
    // The document keeps its file from the root, so that its pictures, its recent-list entry and
    // the work file saved beside it do not depend on the folder the program was started from.
    const std::string path = absoluteFilePath(named).string();
    if (path.empty() || !fileExists(path)) {
        showMessage(195, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    auto* doc = new GFdoc;
    doc->model = new CModel(doc);
    doc->documentPath = path;
    applyDisplayColor0(*doc->model);

    // Until the new document replaces the current one, the status bar names the file being opened
    // and a note covers the views: the open's questions are about the new file. A failed or
    // cancelled open shows the current document again as it was.
    std::optional<OpeningFileNote> opening;
    if (frame_) opening.emplace(*frame_, path);
    // The window is not repainted while the new document is read (nor during its finishing
    // steps), only while a dialog waits and once the open is done.
    std::optional<OpenRepaintHold> hold;
    if (frame_) hold.emplace(frame_);
    bool importedModel = false, scheduleWizard = false, rowJoinsEdges = false;
    try {
        readInto(doc, path, importedModel, scheduleWizard, rowJoinsEdges);
    } catch (const OpenFailure& failure) {
        if (failure.stringId) reportLoadFailure(failure.stringId);
        discardNewDocument(doc);
        return false;
    }

    // Reading succeeded: from here on the new document replaces the current one.
    if (frame_) frame_->setViewerMode(doc->lockState != 0 || doc->lockedTextForm);
    else viewerMode = doc->lockState != 0 || doc->lockedTextForm;
    if (viewerMode && !doc->pattern) showMessage(247);
    if (!importedModel && doc->pattern) checkTextFonts(doc->pattern, installedFamilies(*doc->pattern));

    opening.reset();
    makeCurrent(doc, path);
    if (frame_) frame_->resetForNewDocument();

    if (scheduleWizard) runCoordinatesWizard(frame_);
    if (importedModel && !rowJoinsEdges && bAutoMergeOrphanEdgesWhenOpenModel) {
        WaitCursor wait;
        doc->model->joinIsolatedEdges(false);
        doc->model->linkMirrorEdges();
        viewSignals().sendHint(UpdateHint::NewDocument);
    } else if (scheduleWizard) {
        doc->model->linkMirrorEdges();
        viewSignals().sendHint(UpdateHint::NewDocument);
    }

    if (!viewerMode) {
        if (doc->pattern)
            doc->pushUndo(kUndoPatternEdit);
        else
            doc->push3DUndoDeferred();
    } else if (doc->lockShowsAuthor) {
        showAuthorInfo(frame_);
    }

    if (!(doc->modelScale > 0.0)) askModelScale(frame_);
    if (frame_) frame_->refreshStatusBar();
    // The document as opened (with the scale just set) is its clean point.
    doc->markClean();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reloading the source model and merging a second work file

namespace {

// Turns the new model as the current one was turned (v -> M (v - c) + c about the current
// model's centre) and takes over its orientation, inverted faces and texture flips.
void applyOrientationOf(const CModel& current, CModel& model)
{
    const qvx::Mat3& m = current.orientation;
    const qvx::Vec3 c = current.centre;
    for (CModelObject* object : model.objects) {
        for (CVertex* v : object->vertices) {
            const double x = v->x - c.x, y = v->y - c.y, z = v->z - c.z;
            v->setPos({m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + c.x, m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + c.y,
                       m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + c.z});
        }
        for (CFace* face : object->faces) face->computePlane();
    }
    model.computeBoundingBox();
    model.orientation = m;
    if (current.invertedFaces) model.invertFaces(false);
    if (current.uFlipped) model.toggleTextureFlip('u');
    if (current.vFlipped) model.toggleTextureFlip('v');
}

// Sets a flag for the lifetime of the object.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }

private:
    bool& flag_;
};

} // namespace

void CKovrelDoc::refreshAfterChange()
{
    viewSignals().requestRefresh(RefreshTarget::ObjectList);
    viewSignals().requestRefresh(RefreshTarget::MaterialList);
    viewSignals().requestRefresh(RefreshTarget::PartList);
    if (frame_) frame_->refreshStatusBar();
}

bool CKovrelDoc::reloadSourceModel(const std::string& path, bool interactive)
{
    GFdoc* current = g_pGFdoc;
    if (busy_ || !current || !current->model) return false;
    BusyFlag busy(busy_);
    if (path.empty() || !fileExists(path)) {
        showMessage(195, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    auto* doc = new GFdoc;
    doc->model = new CModel(doc);
    doc->sourceModelPath = path;
    doc->documentPath = path;
    applyDisplayColor0(*doc->model);
    try {
        bool rowJoinsEdges = false, scheduleWizard = false;
        loadModelFile(doc, path, false, rowJoinsEdges, scheduleWizard);
        if (!rowJoinsEdges && bAutoMergeOrphanEdgesWhenOpenModel && !current->hasWorkFilePath)
            doc->model->joinIsolatedEdges(false);
    } catch (const OpenFailure& failure) {
        if (failure.stringId) reportLoadFailure(failure.stringId);
        discardNewDocument(doc);
        return false;
    }
    applyOrientationOf(*current->model, *doc->model);

    doc->settings = current->settings;
    doc->documentPath = current->documentPath;
    doc->hasWorkFilePath = current->hasWorkFilePath;
    doc->modelScale = current->modelScale;

    // Without a pattern there is nothing to map: the reloaded model simply takes over.
    if (current->pattern) {
        bool mapped = false;
        {
            WaitCursor wait;
            CUnfolder unfolder;
            mapped = unfolder.reloadModelOntoPattern(doc, current);
        }
        if (!mapped) {
            showMessage(339, MsgButtons::Ok, MsgIcon::Error);
            discardNewDocument(doc);
            return false;
        }
    }

    g_pGFdoc = doc;
    doc->sourceModelWriteTime = getFileWriteTime(path);
    delete current;
    if (doc->pattern) {
        doc->model->updateDisplayPositions();
        if (g_autoMergeFlaps) refreshAllFlapMerges(doc->pattern);
    }
    // The reloaded model is no saved state: its first undo step below marks the document.
    refreshAfterChange();
    viewSignals().sendHint(UpdateHint::NewDocument);
    if (doc->pattern)
        doc->pushUndo(kUndoPatternEdit);
    else
        doc->push3DUndoDeferred();

    QTimer* watch = frame_ ? frame_->watchTimer() : nullptr;
    if (interactive) {
        if (showMessage(321, MsgButtons::YesNo, MsgIcon::Information) == MsgResult::Yes && watch) watch->start(1000);
    } else if (watch) {
        watch->start(1000);
    }
    return true;
}

bool CKovrelDoc::importAdditionalWorkFile(const std::string& path)
{
    GFdoc* current = g_pGFdoc;
    if (busy_ || !current) return false;
    BusyFlag busy(busy_);
    if (!readsAsWorkFile(path)) {
        showMessage(189, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    std::unique_ptr<GFdoc> imported = std::make_unique<GFdoc>();
    imported->model = new CModel(imported.get());
    int r = 0;
    {
        WaitCursor wait;
        clearLoadRefusal();
        r = readWorkFileForMerge(path, imported.get());
    }
    if (r == 3) return false;
    if (r != 0) {
        reportLoadFailure(113);
        return false;
    }
    if ((current->pattern != nullptr) != (imported->pattern != nullptr)) {
        showMessage(210, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    if (current->pattern && current->pattern->mirrored != imported->pattern->mirrored) {
        const int question = current->pattern->mirrored ? 389 : 390;
        if (showMessage(question, MsgButtons::YesNo, MsgIcon::Warning) != MsgResult::Yes) return false;
    }
    if (imported->pattern) checkTextFonts(imported->pattern, installedFamilies(*imported->pattern));
    // The state before the merge is the step that Undo returns to.
    if (current->pattern) {
        current->preparePatternEdit();
        if (current->undoList.empty()) current->pushUndo(kUndoPatternEdit);
    } else if (current->model) {
        current->prepare3DEdit();
        if (current->undo3DList.empty()) current->push3DUndo();
    }
    const std::size_t objectsBefore = current->model ? current->model->objects.size() : 0;
    const std::size_t materialsBefore = current->model ? current->model->materials.size() : 0;
    if (!mergeImportedDocument(imported.get())) return false;

    CModel& model = *current->model;
    if (current->pattern) model.updateDisplayPositions();
    model.computeBoundingBox();
    model.computeVertexShading();
    refreshAfterChange();
    if (current->pattern) {
        classifyFoldLines(current->pattern);
        if (g_autoMergeFlaps) refreshAllFlapMerges(current->pattern);
    }
    viewSignals().sendHint(UpdateHint::NewDocument);
    // One undo step: Undo takes the merged objects, materials and parts out again.
    if (current->pattern)
        current->recordMergeStep(objectsBefore, materialsBefore);
    else
        current->push3DUndo();
    return true;
}
