#pragma once

// The framework document: the title and modified mark of the current GFdoc, the save
// question, File Open, dropped files and the routine that opens a work file or a 3D model as
// the new current document.

#include <functional>
#include <string>

class CMainFrame;
class GFdoc;

class CKovrelDoc {
public:
    explicit CKovrelDoc(CMainFrame* frame);
    // Deletes the current document.
    ~CKovrelDoc();
    CKovrelDoc(const CKovrelDoc&) = delete;
    CKovrelDoc& operator=(const CKovrelDoc&) = delete;

    // Opens a work file or a 3D model as the new current document. Every failure is reported
    // and leaves the current document, the title, the recent list and the last folder as they
    // were. Returns true when the new document became current. A relative `path` is taken from
    // the current folder, and the document keeps it from the root (absoluteFilePath).
    bool openDocumentPath(const std::string& path);
    // The question before the document is abandoned: false when the user cancelled (or a Yes
    // wrote nothing).
    bool saveModified();
    // Stops a running folding animation (its window hidden, the select tool back).
    void stopAnimation();
    // File Open (57601).
    void onFileOpen();
    // A dropped file or a recent-list entry: images and text files go to the 2D view, other
    // files are opened after the save question. False when the file was not taken as a
    // document (an image or text file, or anything in viewer mode): a recent-list entry that
    // gives false leaves the list. A cancelled question or a failed open keeps it.
    bool openDocumentFile(const std::string& path);

    // Reads the 3D model at `path` again and maps it onto the current pattern (turned as the
    // current model was turned, with its flags and the document's settings, path and scale).
    // Every failure is reported and leaves the current document. Interactive (the Reload
    // command) asks whether to watch the file (timer 101 on Yes); otherwise timer 101 starts
    // again after a success. Returns true when the reloaded model became current.
    bool reloadSourceModel(const std::string& path, bool interactive);
    // Merges a second work file into the current document as one undo step. Every
    // failure is reported (or was answered No) and leaves the current document as it was.
    bool importAdditionalWorkFile(const std::string& path);
    // A reload or merge is running (the watch skips its ticks meanwhile).
    bool busy() const { return busy_; }

    // The title: the file name without folder and extension of the last file opened.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    // Writes the current document for the save question (its work file, else Save As); true
    // when a file was written. Installed by the save commands; none: nothing is written.
    std::function<bool()> saveForQuestion;

private:
    // Message 221 with the given icon; then Yes writes the document. Returns false for Cancel
    // and for a Yes that wrote nothing.
    bool askToSave(bool warningIcon);
    bool readInto(GFdoc* doc, const std::string& path, bool& importedModel, bool& scheduleWizard,
                  bool& rowJoinsEdges);
    // Loads a 3D model file into `doc` through the import table; throws the failure to show.
    void loadModelFile(GFdoc* doc, const std::string& path, bool warnLargeModel, bool& rowJoinsEdges,
                       bool& scheduleWizard);
    void refreshAfterChange();
    void makeCurrent(GFdoc* doc, const std::string& path);

    CMainFrame* frame_;
    std::string title_;
    bool busy_ = false;
};
