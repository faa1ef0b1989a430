#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "importers/finish/ModelNormalization.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// The last step of every import, on models built in code. Every test starts from the default
// options and leaves them so.
class NormalizationTest : public ::testing::Test {
protected:
    void SetUp() override { resetOptionsToDefaults(); }
    void TearDown() override { resetOptionsToDefaults(); }
};

// Adds a triangle with its own three vertices to the object.
void addTriangle(CModelObject& object, qvx::Vec3 a, qvx::Vec3 b, qvx::Vec3 c)
{
    auto* face = new CFace(&object);
    for (const qvx::Vec3& p : {a, b, c}) {
        auto* v = new CVertex(p.x, p.y, p.z);
        object.vertices.push_back(v);
        face->corners.push_back(new CHalfEdge(v, face));
    }
    object.faces.push_back(face);
}

// A document holding one object of `mesh`, added as a reader hands it over, then normalised;
// the messages the normalisation gives are in `ui`.
struct NormalizedMesh {
    RecordingCoreUi ui;
    GFdoc doc;
    explicit NormalizedMesh(const fixtures::MeshData& mesh)
    {
        doc.model = new CModel(&doc);
        fixtures::addObject(*doc.model, mesh, false);
        normalizeImportedModel(doc, false);
    }
    const CModelObject& object() const { return *doc.model->objects.at(0); }
};

// A CoreUi that ticks "do not show again" in the message box with a check box.
class TickingCoreUi final : public CoreUi {
public:
    TickingCoreUi() { previous_ = setCoreUi(this); }
    ~TickingCoreUi() override { setCoreUi(previous_); }
    MsgResult message(int, const std::string&, MsgButtons, MsgIcon) override { return MsgResult::Ok; }
    bool messageWithCheckBox(int stringId, const std::string&) override
    {
        ticked.push_back(stringId);
        return true;
    }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string&) override { return nullptr; }
    std::vector<int> ticked;

private:
    CoreUi* previous_ = nullptr;
};

// Every corner with a partner runs the other way between the same two vertices, and is its
// partner's partner.
void expectPartnersPaired(const CModelObject& object, const char* name)
{
    for (const CFace* face : object.faces)
        for (const CHalfEdge* corner : face->corners) {
            ASSERT_NE(corner->next, nullptr) << name;
            if (corner->partner != nullptr) {
                EXPECT_EQ(corner->partner->vertex, corner->next->vertex) << name;
                EXPECT_EQ(corner->partner->partner, corner) << name;
            }
        }
}

} // namespace
TEST_F(NormalizationTest, RemovesDegenerateFacesWithTheirVerticesAndObjects)
{
    for (bool weld : {true, false}) {
        bAutoMergeOrphanEdgesWhenOpenModel = weld;
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        CModelObject* kept = fixtures::addObject(*doc.model, {}, false, "kept");
        addTriangle(*kept, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        addTriangle(*kept, {5, 5, 5}, {5, 5, 5}, {6, 5, 5}); // two coincident corners
        CModelObject* gone = fixtures::addObject(*doc.model, {}, false, "gone");
        addTriangle(*gone, {2, 2, 2}, {3, 2, 2}, {3, 2, 2});
        normalizeImportedModel(doc, true);

        ASSERT_EQ(doc.model->objects.size(), 1u);
        EXPECT_EQ(doc.model->objects[0], kept);
        EXPECT_EQ(kept->faces.size(), 1u);
        EXPECT_EQ(kept->vertices.size(), 3u);
        EXPECT_EQ(kept->edges.size(), 3u);
        ASSERT_EQ(ui.count(170), 1);
        EXPECT_EQ(ui.messages[0].text, "6 vertex(es), 2 face(s) and 1 object(s) were deleted for data normalization.");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(ui.count(171), 0);
    }
}

TEST_F(NormalizationTest, KeepsFacesJoinedThroughTrianglesOfNoArea)
{
    // A bar over two faces that meet below it at T-junctions, joined to it only through triangles
    // of no area along its lower side (as text converted to a mesh leaves them). Left out, each
    // gives the corners along its long side to the face across it, so that the bar shares its
    // lower side with the faces below, piece by piece.
    struct Case {
        const char* name;
        std::vector<qvx::Vec3> positions;     // 0-3 the bar, the rest below
        std::vector<std::vector<int>> faces; // the bar first
        std::size_t facesLeft, barCorners;    // after normalization
        int edges, borderEdges;
        const char* message;
    };
    const std::vector<qvx::Vec3> bar{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
    auto with = [&](std::vector<qvx::Vec3> below) {
        std::vector<qvx::Vec3> all = bar;
        all.insert(all.end(), below.begin(), below.end());
        return all;
    };
    const char* oneFace = "0 vertex(es), 1 face(s) and 0 object(s) were deleted for data normalization.";
    const Case cases[] = {
        // Two faces below meeting at (2, 0); the triangle 0, 6, 1 has no area.
        {"one point", with({{0, -2, 0}, {2, -2, 0}, {2, 0, 0}, {4, -2, 0}}),
         {{0, 1, 2, 3}, {4, 5, 6, 0}, {5, 7, 1, 6}, {0, 6, 1}}, 3, 5, 10, 7, oneFace},
        // The same point a hair off the side, as a file of decimals leaves it.
        {"point off the side", with({{0, -2, 0}, {2, -2, 0}, {2.0000001, 1e-9, 0}, {4, -2, 0}}),
         {{0, 1, 2, 3}, {4, 5, 6, 0}, {5, 7, 1, 6}, {0, 6, 1}}, 3, 5, 10, 7, oneFace},
        // Three faces below; the second triangle of no area lies along a side of the first.
        {"chain", with({{0, -2, 0}, {1, -2, 0}, {1, 0, 0}, {2.5, -2, 0}, {2.5, 0, 0}, {4, -2, 0}}),
         {{0, 1, 2, 3}, {4, 5, 6, 0}, {5, 7, 8, 6}, {7, 9, 1, 8}, {0, 6, 1}, {6, 8, 1}}, 4, 6, 13, 8,
         "0 vertex(es), 2 face(s) and 0 object(s) were deleted for data normalization."},
        // No face across: the triangle is left out alone (with the bar's two upper corners, unused).
        {"border", with({{0, -2, 0}, {2, -2, 0}, {2, 0, 0}, {4, -2, 0}}),
         {{4, 5, 6, 0}, {5, 7, 1, 6}, {0, 6, 1}}, 2, 4, 7, 6, "2 vertex(es), 1 face(s) and 0 object(s) were deleted for data normalization."},
    };
    for (const Case& c : cases) {
        NormalizedMesh normalized(fixtures::MeshData{c.positions, c.faces});
        const CModelObject& object = normalized.object();
        EXPECT_EQ(object.faces.size(), c.facesLeft) << c.name;
        EXPECT_EQ(object.faces.at(0)->corners.size(), c.barCorners) << c.name;
        EXPECT_EQ(fixtures::countEdges(*normalized.doc.model), c.edges) << c.name;
        EXPECT_EQ(fixtures::countBorderEdges(*normalized.doc.model), c.borderEdges) << c.name;
        expectPartnersPaired(object, c.name);
        ASSERT_EQ(normalized.ui.count(170), 1) << c.name;
        EXPECT_EQ(normalized.ui.messages[0].text, c.message) << c.name;
    }
}

TEST_F(NormalizationTest, WeldsASplitCubeAndLinksItsEdges)
{
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    fixtures::addObject(*doc.model, fixtures::splitVertices(fixtures::cube()), false);
    normalizeImportedModel(doc, true);
    EXPECT_EQ(fixtures::countVertices(*doc.model), 8);
    EXPECT_EQ(fixtures::countEdges(*doc.model), 12);
    EXPECT_EQ(fixtures::countBorderEdges(*doc.model), 0);
    ASSERT_EQ(ui.count(170), 1);
    EXPECT_EQ(ui.messages[0].text, "16 vertex(es), 0 face(s) and 0 object(s) were deleted for data normalization.");

    // A clean model gives no report.
    RecordingCoreUi quiet;
    normalizeImportedModel(doc, true);
    EXPECT_TRUE(quiet.messages.empty());
}

TEST_F(NormalizationTest, LargeModelWarningAbove500FacesOnOpenOnly)
{
    struct Case {
        int faces;
        bool open;
        int warnings;
    };
    for (const Case& c : {Case{500, true, 0}, Case{501, true, 1}, Case{501, false, 0}}) {
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        CModelObject* o = fixtures::addObject(*doc.model, {}, false, "many");
        for (int i = 0; i < c.faces; ++i)
            addTriangle(*o, {2.0 * i, 0, 0}, {2.0 * i + 1, 0, 0}, {2.0 * i, 1, 0});
        normalizeImportedModel(doc, c.open);
        EXPECT_EQ(ui.count(171), c.warnings) << c.faces << c.open;
        EXPECT_EQ(ui.count(170), 0);
        if (c.warnings == 1) {
            EXPECT_EQ(ui.messages[0].text, "Too many faces (# of faces: 501).\nIt may take a long time to assemble them.");
        }
    }
    // Ticking the check box switches the warning off for the future.
    TickingCoreUi ticking;
    GFdoc doc;
    doc.model = new CModel(&doc);
    CModelObject* o = fixtures::addObject(*doc.model, {}, false, "many");
    for (int i = 0; i < 501; ++i)
        addTriangle(*o, {2.0 * i, 0, 0}, {2.0 * i + 1, 0, 0}, {2.0 * i, 1, 0});
    normalizeImportedModel(doc, true);
    EXPECT_EQ(ticking.ticked, std::vector<int>{171});
    EXPECT_FALSE(bDispFirstFaceNumCheckAlartDialog);
}

TEST_F(NormalizationTest, PartnersAroundVerticesOfManyCornersMatchTheTablePass)
{
    // A cone of 300 sides closed by a fan from one rim point: the apex and that rim point start
    // hundreds of corners each. A second cone lies on the same vertices, so that some corners
    // run the same way as earlier ones and stay unpaired.
    for (bool doubled : {false, true}) {
        fixtures::MeshData cone;
        const int n = 300;
        cone.positions.push_back({0, 0, 2});
        for (int i = 0; i < n; ++i)
            cone.positions.push_back({std::cos(6.283185307179586 * i / n), std::sin(6.283185307179586 * i / n), 0});
        for (int i = 0; i < n; ++i)
            cone.faces.push_back({0, 1 + i, 1 + (i + 1) % n});
        for (int i = 1; i + 1 < n; ++i)
            cone.faces.push_back({1, 2 + i, 1 + i});
        if (doubled)
            for (int i = 0; i < n; i += 3)
                cone.faces.push_back({0, 1 + i, 1 + (i + 1) % n});
        const std::unique_ptr<CModel> reference = fixtures::buildModel(cone, true);
        NormalizedMesh normalized(cone);
        const CModelObject& a = *reference->objects.at(0);
        const CModelObject& b = normalized.object();
        ASSERT_EQ(a.faces.size(), b.faces.size()) << doubled;
        auto place = [](const CModelObject& object, const CHalfEdge* c) {
            if (c == nullptr)
                return std::pair<int, int>(-1, -1);
            for (std::size_t f = 0; f < object.faces.size(); ++f)
                for (std::size_t k = 0; k < object.faces[f]->corners.size(); ++k)
                    if (object.faces[f]->corners[k] == c)
                        return std::pair<int, int>(static_cast<int>(f), static_cast<int>(k));
            return std::pair<int, int>(-2, -2);
        };
        for (std::size_t f = 0; f < a.faces.size(); ++f)
            for (std::size_t k = 0; k < a.faces[f]->corners.size(); ++k)
                ASSERT_EQ(place(a, a.faces[f]->corners[k]->partner), place(b, b.faces[f]->corners[k]->partner))
                    << doubled << " face " << f << " corner " << k;
    }
}

TEST_F(NormalizationTest, FacesMeetingAtATShareTheSideSplitAtTheCorner)
{
    // A quad 40 wide above faces whose upper sides carry corners on the quad's lower side that the
    // quad lacks, as CAD exports leave them: the quad's side is split at those corners, so that
    // the faces share their edges (one part when unfolded, not two).
    struct Case {
        const char* name;
        std::vector<qvx::Vec3> positions;     // 0-3 the quad
        std::vector<std::vector<int>> faces; // the quad first
        std::size_t quadCorners;
        int edges, borderEdges;
    };
    const std::vector<qvx::Vec3> quad{{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}};
    auto with = [&](std::vector<qvx::Vec3> below) {
        std::vector<qvx::Vec3> all = quad;
        all.insert(all.end(), below.begin(), below.end());
        return all;
    };
    const Case cases[] = {
        // One face below, a corner at 20 on its upper side.
        {"one face", with({{0, -40, 0}, {40, -40, 0}, {20, 0, 0}}), {{0, 1, 2, 3}, {0, 4, 5, 1, 6}}, 5, 8, 6},
        // The same, the face below folded down by 90 degrees.
        {"folded", with({{0, 0, -40}, {40, 0, -40}, {20, 0, 0}}), {{0, 1, 2, 3}, {0, 4, 5, 1, 6}}, 5, 8, 6},
        // Two faces below meeting at 20.
        {"two faces", with({{0, -40, 0}, {20, -40, 0}, {20, 0, 0}, {40, -40, 0}}),
         {{0, 1, 2, 3}, {0, 4, 5, 6}, {6, 5, 7, 1}}, 5, 10, 7},
        // Three faces below, corners at 10 and 30, the middle one a hair off the side.
        {"three faces", with({{0, -40, 0}, {10, -40, 0}, {10, 0, 0}, {30, -40, 0}, {30, 1e-7, 0}, {40, -40, 0}}),
         {{0, 1, 2, 3}, {0, 4, 5, 6}, {6, 5, 7, 8}, {8, 7, 9, 1}}, 6, 13, 8},
        // A corner well off the side is no junction: the faces stay apart.
        {"corner off the side", with({{0, -40, 0}, {40, -40, 0}, {20, 1, 0}}), {{0, 1, 2, 3}, {0, 4, 5, 1, 6}}, 4, 9, 9},
    };
    for (const Case& c : cases) {
        NormalizedMesh normalized(fixtures::MeshData{c.positions, c.faces});
        const CModelObject& object = normalized.object();
        EXPECT_EQ(object.faces.at(0)->corners.size(), c.quadCorners) << c.name;
        EXPECT_EQ(fixtures::countEdges(*normalized.doc.model), c.edges) << c.name;
        EXPECT_EQ(fixtures::countBorderEdges(*normalized.doc.model), c.borderEdges) << c.name;
        expectPartnersPaired(object, c.name);
    }
}
