#pragma once

// What the 3D view and its tool windows need of the main window. The main window implements it;
// without one the view behaves as in the editing mode with nothing else attached.
class KovrelViewHost {
public:
    virtual ~KovrelViewHost() = default;
    // The program is in viewer mode (no edit marks, handles or tool input).
    virtual bool viewerMode() const { return false; }
};
