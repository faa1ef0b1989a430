#include "app/ModelScale.h"

#include <algorithm>
#include <cmath>

#include "app/KovrelDoc.h"
#include "core/Document.h"
#include "core/Model.h"
#include "core/ModelTransform.h"
#include "core/Options.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

void askModelScale(QWidget* parent)
{
    GFdoc* doc = g_pGFdoc;
    if (!doc || !doc->model) return;
    double x = 0, y = 0, z = 0;
    getOrientedSize(*doc->model, x, y, z);
    double g = proposeModelScale(doc->importDefaultScale, std::max({x, y, z}));

    const bool inches = iLengthUnitID == 1;
    SizeSetRequest request;
    request.scaleText = formatMessage("%.6f", {inches ? g / 25.4 : g});
    auto length = [inches](double mm) {
        return inches ? formatMessage("%.2f", {mm / 25.4}) : formatMessage("%.1f", {mm});
    };
    request.widthText = length(x * g);
    request.heightText = length(y * g);
    request.depthText = length(z * g);
    request.scaleMMPerUnit = g;

    const bool ok = runSizeSetDialog(parent, request);
    if (ok && request.resultKeepAspect) {
        const std::optional<double> typed = parseDouble(request.scaleText);
        if (typed && std::isfinite(*typed) && *typed > 0.0) g = inches ? *typed * 25.4 : *typed;
    }
    dDefaultScaleBeforeUnfold = g;
    doc->modelScale = g;
    viewSignals().sendHint(UpdateHint::Redraw);
    if (ok && !request.resultKeepAspect)
        applyModelScale(request.factorX, request.factorY, request.factorZ, request.changeFontSize);
}

bool applyModelScale(double, double, double, bool)
{
    return false;
}
