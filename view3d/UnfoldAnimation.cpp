#include "view3d/UnfoldAnimation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/records/ParallelRanges.h"
#include "core/ui/OutsideText.h"
#include "core/ui/ViewHost.h"
#include "platform/Strings.h"

namespace {

constexpr int kTimerPeriodMs = 40;
constexpr int kEndPauseTicks = 50;
constexpr int kMiddlePauseTicks = 10;

qvx::Mat4 translation(const qvx::Vec3& v)
{
    qvx::Mat4 t = qvx::Mat4::identity();
    t.setTranslation(v.x, v.y, v.z);
    return t;
}

// T(p) x R x T(-p): the rotation R about the point p, built directly (R's block with the
// translation p - R p) instead of by two products.
qvx::Mat4 rotationAbout(const qvx::Vec3& p, const qvx::Vec3& axis, double angle)
{
    qvx::Mat4 r = qvx::Mat4::identity();
    r.setAxisRotation(qvx::Vec4(axis.x, axis.y, axis.z, angle));
    const qvx::Vec3 turned = r.transformPoint(p);
    r.setTranslation(p.x - turned.x, p.y - turned.y, p.z - turned.z);
    return r;
}

// One step of the walk along the folds: the parent's side `hinge` of the fold to `child`.
struct HingeEntry {
    double factor;
    CHalfEdge* hinge;
    CFace* child;
    CFace* parent;
};

// The face across the corner's fold when it lies in the same part and is not posed yet. Only
// faces of one part are followed, so parts posed on different threads never share a face.
CFace* foldNeighbour(const CHalfEdge* corner, const TKpart* part)
{
    if (corner->joined == nullptr)
        return nullptr;
    CFace* face = corner->joined->face;
    return face != nullptr && face->part == part && !face->flag ? face : nullptr;
}

void walkHinges(std::vector<HingeEntry>& stack)
{
    constexpr double kDegree = std::numbers::pi / 180.0;
    while (!stack.empty()) {
        const HingeEntry entry = stack.back();
        stack.pop_back();
        CFace* child = entry.child;
        if (child->flag)
            continue; // posed through another fold first
        child->flag = true;
        const CHalfEdge* g = entry.hinge;
        if (entry.factor == 0.0) {
            child->poseMatrix() = entry.parent->animMatrix(); // every turn is by 0: the identity
        } else if (qvx::Vec3 axis = g->next->vertex->pos() - g->vertex->pos(); axis.normalize() > 0.0) {
            const qvx::Vec3 a = g->vertex->pos();
            const CEdge* edge = g->edge;
            const double sigma = edge != nullptr && edge->convex ? 1.0 : -1.0;
            const double foldAngle = edge != nullptr ? edge->foldAngle : 180.0;
            const double angle = -sigma * (180.0 - foldAngle) * entry.factor * kDegree;
            if (angle == 0.0)
                child->poseMatrix() = entry.parent->animMatrix(); // a turn by 0 is the identity
            else
                qvx::multiplyMat4(child->poseMatrix(), entry.parent->animMatrix(), rotationAbout(a, axis, angle));
        } else {
            // A fold of zero length has no axis: the face keeps its parent's pose.
            child->poseMatrix() = entry.parent->animMatrix();
        }
        for (CHalfEdge* corner : child->corners)
            if (CFace* next = foldNeighbour(corner, child->part))
                stack.push_back({entry.factor, corner, next, child});
    }
}

// The stack of the fold walk, kept between frames (one per thread: parts are posed in parallel).
std::vector<HingeEntry>& hingeStack()
{
    thread_local std::vector<HingeEntry> stack;
    return stack;
}

void posePart(TKpart& part, const CPattern& pattern, const CModel& model, const AnimationFactors& factors)
{
    for (CFace* face : part.faces) {
        face->flag = false;
        face->poseMatrix() = qvx::Mat4::identity();
    }
    CFace* root = part.findCentralFace();
    if (root == nullptr)
        return;
    root->flag = true;
    placeAnimationRoot(*root, part, pattern, model.centre, factors.root);
    for (CHalfEdge* corner : root->corners)
        if (CFace* next = foldNeighbour(corner, &part))
            propagateHingeTransforms(root, next, corner, factors.hinge);
}

} // namespace

AnimationFactors animationFactors(double ratio)
{
    const double u = 1.0 - ratio;
    if (u < 0.5)
        return {2.0 * u, 0.0};
    return {1.0, 2.0 * u - 1.0};
}

void placeAnimationRoot(CFace& face, const TKpart& part, const CPattern& pattern, const qvx::Vec3& modelCentre,
                        double f)
{
    face.poseMatrix() = qvx::Mat4::identity();
    if (face.corners.size() < 2)
        return;
    const PatternExtent& extent = pattern.extent;
    const double minX = extent.x, minY = extent.y;
    const double maxX = extent.x + extent.width, maxY = extent.y + extent.height;
    const double cx = (maxX + std::min(minX, 0.0)) / 2.0;
    const double cy = (maxY + std::min(minY, 0.0)) / 2.0;

    const CHalfEdge* c0 = face.corners[0];
    const CHalfEdge* c1 = face.corners[1];
    const qvx::Vec3 p0 = c0->vertex->pos();
    const qvx::Vec3 p1 = c1->vertex->pos();
    const double x0 = part.x + c0->pos2D.x, y0 = part.y + c0->pos2D.y;
    const double x1 = part.x + c1->pos2D.x, y1 = part.y + c1->pos2D.y;
    const double k = (p1 - p0).length() / qvx::distance(x0, y0, x1, y1);
    const qvx::Vec3& c = modelCentre;
    const qvx::Vec3 t0(c.x + (x0 - cx) * k, c.y + (cy - y0) * k, c.z);
    const qvx::Vec3 t1(c.x + (x1 - cx) * k, c.y + (cy - y1) * k, c.z);

    // Tilt: the normal onto +Z.
    qvx::Vec3 n = face.normal;
    n.normalize();
    const double e = (n - qvx::Vec3(0.0, 0.0, 1.0)).length();
    qvx::Vec3 axis(0.0, 1.0, 0.0);
    double fullAngle = 0.0;
    if (e > 1.9999) {
        fullAngle = -std::numbers::pi;
    } else if (e >= 1e-4) {
        axis = qvx::Vec3(n.y, -n.x, 0.0);
        fullAngle = std::fabs(std::atan2(axis.length(), n.z));
    }
    const qvx::Mat4 m1 = rotationAbout(p0, axis, f * fullAngle);

    // Spin about the normal: the first side onto the layout's direction.
    qvx::Mat4 r1full = qvx::Mat4::identity();
    r1full.setAxisRotation(qvx::Vec4(axis.x, axis.y, axis.z, fullAngle));
    const qvx::Vec4 side = r1full * qvx::Vec4(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 0.0);
    qvx::Vec2 d3(side.x, side.y);
    d3.normalize();
    qvx::Vec2 d2(t1.x - t0.x, t1.y - t0.y);
    d2.normalize();
    const double s = (d3 - d2).length();
    double spin = 0.0;
    if (s > 1.9999) {
        spin = -std::numbers::pi * f;
    } else if (s >= 1e-4) {
        const double crossZ = qvx::cross(d3, d2);
        spin = f * std::fabs(std::atan2(std::fabs(crossZ), qvx::dot(d3, d2)));
        if (crossZ < 0.0)
            spin = -spin;
    }
    const qvx::Mat4 m2 = rotationAbout(p0, n, spin);

    qvx::Mat4& pose = face.poseMatrix();
    qvx::multiplyMat4(pose, translation((t0 - p0) * f), m1);
    qvx::multiplyMat4(pose, pose, m2);
}

void propagateHingeTransforms(CFace* parent, CFace* child, CHalfEdge* hinge, double factor)
{
    std::vector<HingeEntry>& stack = hingeStack();
    stack.clear();
    stack.push_back({factor, hinge, child, parent});
    walkHinges(stack);
}

void setUnfoldAnimationRatio(const CPattern& pattern, const CModel& model, double ratio)
{
    const AnimationFactors factors = animationFactors(ratio);
    // Parts share no faces, so a large pattern poses its parts on several threads, in runs of
    // parts holding about as many faces each.
    std::size_t faces = 0;
    for (const TKpart* part : pattern.parts)
        faces += part->faces.size();
    const std::size_t runs = faces < kMinRecordsPerThread ? 1 : passThreadLimit();
    std::vector<std::size_t> firstPart{0};
    std::size_t counted = 0;
    for (std::size_t i = 0; i < pattern.parts.size(); ++i) {
        counted += pattern.parts[i]->faces.size();
        if (counted * runs >= faces * firstPart.size() && firstPart.size() < runs)
            firstPart.push_back(i + 1);
    }
    firstPart.push_back(pattern.parts.size());
    parallelRanges(firstPart.size() - 1, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t run = begin; run < end; ++run)
            for (std::size_t i = firstPart[run]; i < firstPart[run + 1]; ++i)
                posePart(*pattern.parts[i], pattern, model, factors);
    });
}

void setUnfoldAnimationRatio(double ratio)
{
    const GFdoc* doc = g_pGFdoc;
    if (doc != nullptr && doc->pattern != nullptr && doc->model != nullptr)
        setUnfoldAnimationRatio(*doc->pattern, *doc->model, ratio);
}

// --- the window ------------------------------------------------------------------------------

namespace {

QString text(int control, const char* english)
{
    return QString::fromStdString(loadControlText(347, control, english));
}

constexpr double kSteps[3] = {0.005, 0.01, 0.05};

} // namespace

CUnfoldAnimationDialog::CUnfoldAnimationDialog(ViewHost* host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), host_(host)
{
    setObjectName(QStringLiteral("dlg_347"));
    setWindowTitle(text(0, "Folding/Unfolding Animation"));
    timer_.setObjectName(QStringLiteral("timer_11"));
    timer_.setInterval(kTimerPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &CUnfoldAnimationDialog::OnTimer);

    auto* layout = new QVBoxLayout(this);
    ratioSlider_ = new QSlider(Qt::Horizontal);
    ratioSlider_->setObjectName(QStringLiteral("ctl_1269"));
    ratioSlider_->setRange(0, 100);
    ratioSlider_->setPageStep(10);
    layout->addWidget(ratioSlider_);

    auto* buttons = new QHBoxLayout;
    auto* play = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QString());
    play->setObjectName(QStringLiteral("ctl_1270"));
    auto* stop = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), QString());
    stop->setObjectName(QStringLiteral("ctl_1271"));
    buttons->addWidget(play);
    buttons->addWidget(stop);
    buttons->addSpacing(12);
    buttons->addWidget(plainLabel(text(-1, "Speed")));
    speedSlider_ = new QSlider(Qt::Horizontal);
    speedSlider_->setObjectName(QStringLiteral("ctl_1242"));
    speedSlider_->setRange(0, 2);
    speedSlider_->setMaximumWidth(80);
    buttons->addWidget(speedSlider_);
    layout->addLayout(buttons);

    auto* close = new QPushButton(text(1, "Close"));
    close->setObjectName(QStringLiteral("ctl_1"));
    close->setDefault(true);
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(play, &QPushButton::clicked, this, &CUnfoldAnimationDialog::OnPlay);
    connect(stop, &QPushButton::clicked, this, &CUnfoldAnimationDialog::OnStop);
    connect(close, &QPushButton::clicked, this, &CUnfoldAnimationDialog::OnCloseButton);
    // Only the user's moves arrive here: the window writes the sliders with their signals blocked,
    // so a tick's own position never pulls the ratio back to the whole percent.
    connect(ratioSlider_, &QSlider::valueChanged, this, &CUnfoldAnimationDialog::OnRatioSlider);
    connect(speedSlider_, &QSlider::valueChanged, this, &CUnfoldAnimationDialog::OnSpeedSlider);
    // The main window's shortcuts (Ctrl+Shift+A among them) work while this window has the focus.
    if (parent != nullptr)
        addActions(parent->actions());
}

void CUnfoldAnimationDialog::writeControls()
{
    const QSignalBlocker ratioBlock(ratioSlider_);
    const QSignalBlocker speedBlock(speedSlider_);
    ratioSlider_->setValue(ratioPosition_);
    speedSlider_->setValue(speedIndex_);
}

void CUnfoldAnimationDialog::beginAnimation()
{
    if (GFdoc* doc = g_pGFdoc) {
        doc->animationActive = true;
        doc->animationRatio = 0.0;
        doc->animationStep = kSteps[1];
    }
    pausedAt0_ = pausedAt1_ = pausedAtHalf_ = false;
    pauseCounter_ = 0;
    speedIndex_ = 1;
    ratioPosition_ = 0;
    writeControls();
}

void CUnfoldAnimationDialog::endAnimation()
{
    g_editMode = 1;
    if (GFdoc* doc = g_pGFdoc)
        doc->animationActive = false;
    timer_.stop();
    viewSignals().requestRefresh(RefreshTarget::EditMode);
}

void CUnfoldAnimationDialog::OnPlay()
{
    pausedAt0_ = pausedAt1_ = pausedAtHalf_ = false;
    pauseCounter_ = 0;
    timer_.start();
}

void CUnfoldAnimationDialog::OnStop()
{
    timer_.stop();
}

void CUnfoldAnimationDialog::OnCloseButton()
{
    endAnimation();
    coreUi().updateAllViews(UpdateHint::Redraw);
    hide();
    if (host_ != nullptr)
        host_->refreshStatusBar();
}

void CUnfoldAnimationDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCloseButton();
}

void CUnfoldAnimationDialog::OnTimer()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || !doc->animationActive) {
        // The animation was ended elsewhere (a new document, viewer mode): no ticks without it.
        timer_.stop();
        return;
    }
    if (paused()) {
        if (--pauseCounter_ > 0)
            return;
        pausedAt0_ = pausedAt1_ = pausedAtHalf_ = false;
    }
    double& ratio = doc->animationRatio;
    ratio += direction_ * doc->animationStep;
    if (ratio > 1.0) {
        ratio = 1.0;
        direction_ = -1;
        pausedAt1_ = true;
        pauseCounter_ = kEndPauseTicks;
        middlePauseDone_ = false;
    }
    if (direction_ == 1 && ratio > 0.5 && !middlePauseDone_) {
        ratio = 0.5;
        pausedAtHalf_ = true;
        pauseCounter_ = kMiddlePauseTicks;
        middlePauseDone_ = true;
    }
    if (direction_ == -1 && ratio < 0.5 && !middlePauseDone_) {
        ratio = 0.5;
        pausedAtHalf_ = true;
        pauseCounter_ = kMiddlePauseTicks;
        middlePauseDone_ = true;
    }
    if (ratio < 0.0) {
        ratio = 0.0;
        direction_ = 1;
        pausedAt0_ = true;
        pauseCounter_ = kEndPauseTicks;
        middlePauseDone_ = false;
    }
    coreUi().updateAllViews(UpdateHint::Redraw);
    ratioPosition_ = static_cast<int>(ratio * 100.0);
    writeControls();
}

void CUnfoldAnimationDialog::OnRatioSlider()
{
    GFdoc* doc = g_pGFdoc;
    if (doc != nullptr && doc->animationActive) {
        ratioPosition_ = ratioSlider_->value();
        doc->animationRatio = ratioPosition_ * 0.01;
    }
    coreUi().updateAllViews(UpdateHint::Redraw);
}

void CUnfoldAnimationDialog::OnSpeedSlider()
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || !doc->animationActive)
        return;
    speedIndex_ = std::clamp(speedSlider_->value(), 0, 2);
    doc->animationStep = kSteps[speedIndex_];
}
