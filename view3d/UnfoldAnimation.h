#pragma once

// The folding animation: every face of every part gets a 4 x 4 pose for the document's fold
// ratio (1 the folded model, 0 every part lying flat at its layout place in the plane through
// the model's centre), and the "Folding/Unfolding Animation" window that plays the ratio back
// and forth.

#include <QDialog>
#include <QTimer>

#include "core/geometry/Geometry.h"

class CFace;
class CHalfEdge;
class CModel;
class CPattern;
class QSlider;
class TKpart;
class ViewHost;

// The ratio's split into the root motion and the hinge motion: with u = 1 - ratio, the root
// factor is 2u below u = 0.5, else 1; the hinge factor 0 below u = 0.5, else 2u - 1.
struct AnimationFactors {
    double root = 0.0;
    double hinge = 0.0;
};
AnimationFactors animationFactors(double ratio);

// Poses every face of every part of the pattern for the ratio (each face exactly once, root
// faces first, then depth first along the folds inside the part).
void setUnfoldAnimationRatio(const CPattern& pattern, const CModel& model, double ratio);
// The same for the current document's pattern and model (nothing without them).
void setUnfoldAnimationRatio(double ratio);

// The root face's pose: factor 0 the identity, 1 the face lying flat (normal +Z) at its place in
// the layout, whose centre sits on the model's centre with page y turned into model -y.
void placeAnimationRoot(CFace& face, const TKpart& part, const CPattern& pattern, const qvx::Vec3& modelCentre,
                        double factor);

// Poses the faces reached from `parent` across the fold of its corner `hinge` (whose joined
// side lies in `child`): each face = its parent's pose x the turn about the fold by
// factor x (180 - fold angle) degrees. A fold of zero length turns nothing.
void propagateHingeTransforms(CFace* parent, CFace* child, CHalfEdge* hinge, double factor);

// The "Folding/Unfolding Animation" window (347): Play, Stop, the ratio and speed sliders and
// Close. Timer 11 ticks every 40 ms while playing.
class CUnfoldAnimationDialog : public QDialog {
    Q_OBJECT
public:
    explicit CUnfoldAnimationDialog(ViewHost* host, QWidget* parent = nullptr);

    // Animation on, flat (ratio 0), pauses cleared, speed 1, step 0.01; the controls follow.
    void beginAnimation();
    // 2D tool 1, animation off, timer stopped.
    void endAnimation();

    void OnPlay();
    void OnStop();
    // endAnimation, hint 0 and the window hidden.
    void OnCloseButton();
    // One tick of timer 11: the ratio moves by the step, pausing 50 ticks at 0 and 1 and 10 at
    // 0.5 (the pause's own tick included).
    void OnTimer();
    // A user's move of the sliders.
    void OnRatioSlider();
    void OnSpeedSlider();

    const QTimer& timer() const { return timer_; }
    int direction() const { return direction_; }
    bool paused() const { return pausedAt0_ || pausedAt1_ || pausedAtHalf_; }
    QSlider* ratioSlider() const { return ratioSlider_; }
    QSlider* speedSlider() const { return speedSlider_; }

protected:
    // Esc and the close box act as Close (the timer must not run on behind a hidden window).
    void reject() override { OnCloseButton(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void writeControls();

    ViewHost* host_;
    QTimer timer_;
    QSlider* ratioSlider_;
    QSlider* speedSlider_;
    int speedIndex_ = 1;
    int ratioPosition_ = 0;
    int direction_ = 1;
    bool pausedAt0_ = false, pausedAt1_ = false, pausedAtHalf_ = false;
    int pauseCounter_ = 0;
    bool middlePauseDone_ = false;
};
