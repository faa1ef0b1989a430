/*
 * Builds the documents that the exporter tests draw from, and gives those tests their tools for
 * reading back what was written. Each fixture constructor fills the current document in place with
 * settings, model and pattern, so a test can hand it straight to an exporter. The written text
 * then goes through the string helpers or to an outside program, whose output and exit code come
 * back as a ToolResult.
 */
#include "tests/output/OutputTestSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/pattern/Flaps.h"
#include "core/settings/Options.h"
#include "tests/support/TestEnv.h"
#include "unfold/Unfolder.h"

namespace outtest {

namespace {

// The cube of side 30 mm unfolded into the current document on `paper`, with default options and
// no alternating flaps; with `cutEveryEdge` every edge is a cut line first.
void unfoldCube(GFdoc& doc, const CPaper& paper, bool cutEveryEdge)
{
    // The options are globals, so they are reset first; a test that wants other values sets them
    // after building its fixture.
    resetOptionsToDefaults();
    bFlapAlternate = false;
    doc.settings.paper = paper;
    doc.modelScale = 1.0;
    // The fixture takes half the side: 15 gives the 30 mm cube.
    doc.model = fixtures::buildModel(fixtures::cube(15.0)).release();
    doc.model->document = &doc;
    doc.model->linkMirrorEdges();
    initFlapAngles(*doc.model, iMaxFlapBaseAngle);
    updateAllEdges(*doc.model);
    if (cutEveryEdge)
        for (CModelObject* object : doc.model->objects)
            for (CEdge* edge : object->edges)
                edge->kind = 1;
    CUnfolder unfolder;
    doc.pattern = unfolder.unfold(doc.model);
}

} // namespace

UnfoldedCube::UnfoldedCube()
{
    unfoldCube(*doc, CPaper(), false);
    // Anything but exactly one part leaves `part` null, which the tests assert on before using it.
    part = doc->pattern != nullptr && doc->pattern->parts.size() == 1 ? doc->pattern->parts.front() : nullptr;
    if (part != nullptr)
        part->move(10.0 - part->x, 20.0 - part->y);
    doc->pattern->updateExtent(true);
}

CutCube::CutCube(bool drawFlaps, const CPaper& paper)
{
    unfoldCube(*doc, paper, true);
    doc->pattern->updateExtent(true);
    doc->settings.drawFlaps = drawFlaps;
}

EmptyPatternDocument::EmptyPatternDocument()
{
    resetOptionsToDefaults();
    doc->settings.paper = CPaper();
    // The model must exist before its object, which is constructed with a pointer to it.
    doc->model = new CModel(doc.get());
    doc->model->objects.push_back(new CModelObject(doc->model));
    doc->pattern = new CPattern;
}

Pattern300x200::Pattern300x200()
{
    big = patternfix::squarePart(*doc->pattern, object(), 0, 0, 200);
    small = patternfix::squarePart(*doc->pattern, object(), 200, 100, 100);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final CR LF adds no empty last line: "a\r\n" gives {"a"}, while "a\r\n\r\nb" gives {"a", "",
// "b"}.
std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Matches do not overlap, so "aa" is found once in "aaa". `what` must not be empty, because the
// search advances by its length.
int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// The exit code stays -1 when the pipe or fork fails or a signal ends the program; 127 means that
// it could not be started.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args)
{
    ToolResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execvp needs the null pointer to find the end of the arguments.
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child with much output would block on a full pipe and
    // never exit. The loop ends because the parent has closed its own write end.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator promises no order, so sorting makes the result comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string tempFolder(const std::string& name)
{
    return makeTempFolder(name.c_str()).string();
}

} // namespace outtest
