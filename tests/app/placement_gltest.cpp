// The main window's placement as a person meets it: the real program started, closed and
// started again under a window manager (openbox) keeps its place and size, and a stored place
// whose title bar would lie above the screen is brought back onto it.
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/WindowPlacement.h"
#include "core/settings/Options.h"
#include "platform/SettingsStore.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/XcbDisplay.h"

namespace {

struct Seen {
    QRect client;
    QMargins frame; // left, top, right, bottom as the window manager reports them
    QRect frameRect() const { return client.marginsAdded(frame); }
};

// Waits (with the event loop running) until `done` holds or the time is up.
template <typename F>
bool waitFor(F done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        QTest::qWait(50);
    }
    return done();
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.ok());
        // Past the first start: no questions, no update check.
        resetShellState();
        bFirstLaunch = false;
        iLengthUnitID = 0;
        bCheckNewVersionAtStart = false;
        bCheckNewsAtStart = false;
        saveAppSettings();
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(wm.waitForStarted()) << "openbox is needed (scripts/setup-deps installs it)";
        ASSERT_TRUE(waitFor([this] { return !display.items(display.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); },
                            10000));
    }
    void TearDown() override
    {
        wm.terminate();
        wm.waitForFinished(5000);
        resetShellState();
    }

    // Starts the program, waits until it stands still in its frame, closes it; what it showed.
    std::optional<Seen> startAndClose()
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(PLIVOTA_PROGRAM), {});
        if (!program.waitForStarted())
            return std::nullopt;
        std::optional<xcb_window_t> window;
        Seen seen;
        int stillFor = 0;
        const bool settled = waitFor(
            [&] {
                if (!window)
                    window = display.mainWindow();
                if (!window)
                    return false;
                const std::vector<std::uint32_t> extents = display.items(*window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
                if (extents.size() != 4)
                    return false;
                const QRect now = display.clientRect(*window);
                stillFor = now == seen.client ? stillFor + 1 : 0;
                seen.client = now;
                seen.frame = QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
                return stillFor >= 30 && !now.isEmpty(); // the same for one and a half seconds
            },
            90000);
        // A last look after the window had time to settle (the frame check runs after showing).
        QTest::qWait(1000);
        if (window)
            seen.client = display.clientRect(*window);
        if (window)
            display.requestClose(*window);
        const bool ended = program.waitForFinished(60000);
        if (!settled || !ended || program.exitCode() != 0)
            return std::nullopt;
        return seen;
    }

    XcbDisplay display;
    QProcess wm;
};

} // namespace

TEST_F(Placement, RestartsKeepTheSameGeometry)
{
    std::vector<Seen> starts;
    for (int i = 0; i < 4; ++i) {
        const std::optional<Seen> seen = startAndClose();
        ASSERT_TRUE(seen) << "start " << i;
        starts.push_back(*seen);
    }
    EXPECT_FALSE(starts[0].frame.isNull()); // the window manager framed the window
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].client, starts[0].client) << "restart " << i;
        EXPECT_EQ(starts[i].frameRect(), starts[0].frameRect()) << "restart " << i;
    }
}

TEST_F(Placement, AWindowAboveTheScreenComesBackOntoIt)
{
    // Stored by an older version, or on a larger screen: the title bar would lie above the top.
    WindowPlacementRecord record;
    record.normal = QRect(-40, -15, 1000, 720);
    WriteProfileBinary("Window", "Placement", encodePlacement(record));
    const std::optional<Seen> seen = startAndClose();
    ASSERT_TRUE(seen);
    const QRect screen = display.clientRect(display.root());
    EXPECT_TRUE(screen.contains(seen->frameRect())) << seen->frameRect().x() << "," << seen->frameRect().y();
    EXPECT_EQ(seen->client.size(), QSize(1000, 720));
    // What it was closed with is what the next start shows.
    const std::optional<Seen> again = startAndClose();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->client, seen->client);
}
