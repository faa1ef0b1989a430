// Cancel during every long step of an unfold: the joining of both methods, the preparation of the
// parts, the flaps and the layout on pages (rectangles and tight packing). The window's Cancel
// is answered only once the step has reported to the window twice, so that a step that looks at
// the window only as it starts never sees it; the run must then ask the window no more (no work
// after the cancel), return no pattern, tell the user once and leave the document as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// A closed sphere of 20,480 faces rippled along its normals, at a scale at which both methods
// make some hundred parts: every step has thousands of items.
unfoldfix::Mesh bumpySphere()
{
    unfoldfix::Mesh mesh = unfoldfix::icosphere(5);
    for (qvx::Vec3& p : mesh.positions) {
        const double bump = 1.0 + 0.04 * std::sin(9.0 * p.x) * std::sin(11.0 * p.y) * std::sin(13.0 * p.z) +
                            0.02 * std::sin(23.0 * p.x + 17.0 * p.y);
        p = p * bump;
    }
    return mesh;
}

const unfoldfix::Mesh& sharedSphere()
{
    static const unfoldfix::Mesh mesh = bumpySphere();
    return mesh;
}

// What a cancelled run must not change: the model's geometry and its links into a pattern.
struct ModelPrint {
    std::vector<double> coordinates;
    std::size_t faces = 0;
    bool patternLinks = false;
    bool operator==(const ModelPrint&) const = default;
};

ModelPrint printOf(const CModel& model)
{
    ModelPrint print;
    for (const CModelObject* o : model.objects) {
        for (const CVertex* v : o->vertices)
            print.coordinates.insert(print.coordinates.end(), {v->x, v->y, v->z});
        for (const CFace* f : o->faces) {
            ++print.faces;
            print.patternLinks = print.patternLinks || f->part != nullptr;
            for (const CHalfEdge* c : f->corners)
                print.patternLinks = print.patternLinks || c->joined != nullptr || c->partEdge != nullptr;
        }
    }
    return print;
}

struct Step {
    const char* name;
    std::string message; // how the step's reports begin
    bool tight = false;
};

class UnfoldCancelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        previous = g_pGFdoc;
        doc = new GFdoc();
        g_pGFdoc = doc;
        doc->modelScale = 1000.0;
        doc->settings.defaultFlapHeightMM = 3.0;
    }
    void TearDown() override
    {
        g_pGFdoc = previous;
        delete doc;
        resetOptionsToDefaults();
    }
    GFdoc* doc = nullptr;
    GFdoc* previous = nullptr;
};

} // namespace

TEST_F(UnfoldCancelTest, EveryLongStepStopsAtTheNextReportAndLeavesTheDocument)
{
    const Step steps[] = {
        {"joining", loadString(138) + "  "},
        {"parts", loadString(720)},
        {"flaps", loadString(721)},
        {"layout", "Laying out..."},
        {"tight layout", "Laying out...", true},
    };
    for (int method : {0, 1}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + " method " + std::to_string(method));
            iUnfoldMethod = method;
            bPackPartsTightly = step.tight;
            delete doc->model;
            doc->model = unfoldfix::buildModel(sharedSphere()).release();
            doc->model->document = doc;
            doc->markClean();
            const ModelPrint before = printOf(*doc->model);

            RecordingCoreUi ui;
            ui.cancelProgressFromMessage = step.message;
            ui.cancelProgressAfterPumps = 2;
            CUnfolder unfolder;
            std::unique_ptr<CPattern> pattern(unfolder.unfold(doc->model));

            EXPECT_EQ(pattern, nullptr);
            ASSERT_FALSE(ui.progressLogs.empty());
            const RecordingProgress::Log& log = ui.progressLogs.back();
            EXPECT_TRUE(log.cancelSeen) << "the step did not report twice";
            EXPECT_EQ(log.asksAfterCancel, 0);
            EXPECT_EQ(ui.count(126), 1);
            EXPECT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages.empty() ? -1 : ui.messages[0].progressWindowsOpen, 0);
            EXPECT_EQ(printOf(*doc->model), before);
            EXPECT_EQ(doc->settings.defaultFlapHeightMM, 3.0);
            EXPECT_FALSE(doc->isModified());
        }
    }
}
