// Builds the templates the program ships: the quick-start guides (a cube, unfolded, with
// a few lines on its sheet that walk a newcomer through the program) and the reference figure.
// Run by scripts/make-templates; usage: plivota6_make_templates <output folder>.
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "patternview/TextElements.h"
#include "unfold/Unfolder.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

// The guide's model: a cube of 40 mm, the one the welcome text of an empty sheet points to.
// Its net and the texts under it fit on one A4 page.
const char* kCubeObj =
    "o Cube\n"
    "v 0 0 0\nv 40 0 0\nv 40 40 0\nv 0 40 0\n"
    "v 0 0 40\nv 40 0 40\nv 40 40 40\nv 0 40 40\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

struct GuideText {
    std::vector<std::string> lines;
    int fontSize;
};

struct Guide {
    const char* fileName;
    std::string fontFace; // a family every Debian desktop with the package's fonts has
    std::vector<GuideText> texts;
};

std::vector<Guide> guides()
{
    return {
        {"quick_start_guide_en.zdk",
         "DejaVu Sans",
         {
             {{"Quick start guide"}, 16},
             {{"1. Open: File > Open... reads a 3D model (OBJ, STL, 3DS, DAE and more)",
               "   or a work file (.zdk). The model appears in the 3D view on the left."},
              9},
             {{"2. Unfold: press Unfold (Others > Unfold). The parts of the model are",
               "   laid out on this sheet, with glue flaps and fold lines."},
              9},
             {{"3. Edit: under 2D Layout > Edit Mode choose a tool to move, turn, join",
               "   or split parts; double-click a text such as this one to change it."},
              9},
             {{"4. Print: File > Print... prints the sheet. Cut along the solid lines,",
               "   fold along the dashed ones and glue the flaps."},
              9},
             {{"The parts above fold into the cube on the left: print them and build it to try."}, 9},
         }},
        {"quick_start_guide_ja.zdk",
         "IPAGothic",
         {
             {{"クイックスタートガイド"}, 16},
             {{"1. 開く: [ファイル] > [開く] で3Dモデル (OBJ, STL, 3DS, DAE など) か",
               "   作業ファイル (.zdk) を読み込みます。モデルは左の3Dビューに表示されます。"},
              9},
             {{"2. 展開: [展開] ボタン ([その他] > [展開]) を押すと、モデルのパーツが",
               "   のりしろと折り線つきでこの用紙に並びます。"},
              9},
             {{"3. 編集: [2D展開図] > [編集モード] でツールを選び、パーツを移動・回転・",
               "   結合・分割します。この文字のようなテキストはダブルクリックで変更できます。"},
              9},
             {{"4. 印刷: [ファイル] > [印刷] で用紙を印刷します。実線で切り、",
               "   破線で折り、のりしろを貼ります。"},
              9},
             {{"上のパーツを組み立てると左の立方体になります。印刷して作ってみましょう。"}, 9},
         }},
    };
}

bool writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return bool(out);
}

// The cube imported, unfolded and laid out as the Unfold command does with its automatic
// settings, then the guide's texts placed under the parts and the document saved.
bool makeGuide(const Guide& guide, const fs::path& modelFile, const fs::path& target)
{
    auto doc = std::make_unique<GFdoc>();
    GFdoc* previous = g_pGFdoc;
    g_pGFdoc = doc.get();
    bool ok = importModelFile(modelFile, doc.get(), false) == 0 && doc->model;
    if (ok) {
        doc->modelScale = 1.0; // the cube is modelled in millimetres
        CModel& model = *doc->model;
        model.computeBoundingBox();
        initFlapAngles(model);
        updateAllEdges(model);
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(&model);
        ok = doc->pattern != nullptr;
    }
    if (ok) {
        CPattern& pattern = *doc->pattern;
        doc->modelScale = pattern.patternScale;
        doc->namePartsAfterObjects();
        doc->model->updateDisplayPositions();
        pattern.updateExtent(true);
        double y = pattern.extent.y + pattern.extent.height + 10.0;
        const double x = pattern.extent.x;
        for (const GuideText& t : guide.texts) {
            auto* text = new TKstring;
            text->lines = t.lines;
            text->fontSize = t.fontSize;
            text->fontFace = guide.fontFace;
            text->lineSpacing = 1;
            measureTextElement(*text, nullptr);
            text->x = x;
            text->y = y;
            y += text->height + 5.0;
            pattern.texts.push_back(text);
        }
        pattern.updateExtent(true);
        doc->updatePageCount(true);
        doc->documentPath = target.string();
        ok = ZdkWriter(*doc, target).write() == 0;
    }
    g_pGFdoc = previous;
    return ok;
}

// One closed ellipsoid of `rings` x `segments` faces (quads, triangles at the poles), centred
// at c with the half axes r, written as OBJ lines after `base` earlier vertices.
void addEllipsoid(std::ostringstream& obj, int& base, const char* name, double cx, double cy, double cz,
                  double rx, double ry, double rz, int rings = 12, int segments = 16)
{
    obj << "g " << name << "\n";
    const double pi = std::numbers::pi;
    // Vertex 1: bottom pole; then (rings - 1) rings of `segments` vertices; last: top pole.
    char line[128];
    std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", cx, cy - ry, cz);
    obj << line;
    for (int r = 1; r < rings; ++r) {
        const double phi = -pi / 2 + pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2 * pi * s / segments;
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", cx + rx * std::cos(phi) * std::cos(theta),
                          cy + ry * std::sin(phi), cz - rz * std::cos(phi) * std::sin(theta));
            obj << line;
        }
    }
    std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", cx, cy + ry, cz);
    obj << line;
    const int bottom = base + 1;
    const int top = base + 2 + (rings - 1) * segments;
    auto ringVertex = [&](int r, int s) { return base + 2 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s)
        obj << "f " << bottom << ' ' << ringVertex(1, s + 1) << ' ' << ringVertex(1, s) << "\n";
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s)
            obj << "f " << ringVertex(r, s) << ' ' << ringVertex(r, s + 1) << ' ' << ringVertex(r + 1, s + 1) << ' '
                << ringVertex(r + 1, s) << "\n";
    for (int s = 0; s < segments; ++s)
        obj << "f " << ringVertex(rings - 1, s) << ' ' << ringVertex(rings - 1, s + 1) << ' ' << top << "\n";
    base = top;
}

// A standing figure, Y up, facing +Z, 17 units (decimetres) tall: the reference-model loader
// proposes ten times the height in the file as the body height in centimetres, 170 cm.
std::string standingFigure()
{
    std::ostringstream obj;
    obj << "# Standing figure, 170 cm, one unit = 10 cm\no Figure\n";
    int base = 0;
    addEllipsoid(obj, base, "head", 0, 15.85, 0, 0.80, 1.15, 0.95, 16, 24);
    addEllipsoid(obj, base, "neck", 0, 14.50, 0, 0.45, 0.55, 0.45);
    addEllipsoid(obj, base, "chest", 0, 12.60, 0, 1.85, 1.90, 1.10, 16, 24);
    addEllipsoid(obj, base, "belly", 0, 10.60, 0, 1.55, 1.30, 0.95, 14, 24);
    addEllipsoid(obj, base, "hips", 0, 9.30, 0, 1.75, 1.05, 1.05, 14, 24);
    for (int side : {-1, 1}) {
        const double arm = side * 2.15;
        addEllipsoid(obj, base, side < 0 ? "right_upper_arm" : "left_upper_arm", arm, 12.25, 0, 0.50, 1.55, 0.50);
        addEllipsoid(obj, base, side < 0 ? "right_forearm" : "left_forearm", side * 2.25, 9.45, 0.10, 0.42, 1.45, 0.42);
        addEllipsoid(obj, base, side < 0 ? "right_hand" : "left_hand", side * 2.30, 7.45, 0.15, 0.28, 0.75, 0.45);
        const double leg = side * 0.85;
        addEllipsoid(obj, base, side < 0 ? "right_thigh" : "left_thigh", leg, 6.70, 0, 0.78, 2.15, 0.80, 14, 20);
        addEllipsoid(obj, base, side < 0 ? "right_shin" : "left_shin", leg, 2.75, -0.05, 0.58, 2.05, 0.60, 14, 20);
        addEllipsoid(obj, base, side < 0 ? "right_foot" : "left_foot", leg, 0.30, 0.55, 0.48, 0.30, 1.20);
    }
    return obj.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the texts are measured with the program's fonts
    std::setlocale(LC_NUMERIC, "C");
    resetOptionsToDefaults();

    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out / "avatar", ec);
    const fs::path work = fs::temp_directory_path() / ("plivota6_templates_" + std::to_string(QCoreApplication::applicationPid()));
    fs::create_directories(work, ec);
    const fs::path cube = work / "cube.obj";
    bool ok = writeText(cube, kCubeObj);
    for (const Guide& guide : guides()) {
        const bool made = ok && makeGuide(guide, cube, out / guide.fileName);
        std::printf("%s %s\n", made ? "wrote" : "FAILED", (out / guide.fileName).c_str());
        ok = ok && made;
    }
    const fs::path figure = out / "avatar" / "standing_figure_170cm.obj";
    const bool figureOk = writeText(figure, standingFigure());
    std::printf("%s %s\n", figureOk ? "wrote" : "FAILED", figure.c_str());
    fs::remove_all(work, ec);
    return ok && figureOk ? 0 : 1;
}
