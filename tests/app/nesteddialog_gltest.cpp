// A dialog opened from another modal dialog, over the program window with its 3D pane, as the
// screen shows it: the X server's copy of the root window, and `xwd -root`, which rebuilds the
// screen window by window (by visual and colormap). Both must show the dialog as it draws itself,
// not a black rectangle.

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "app/SettingsSheet.h"
#include "app/Startup.h"
#include "core/document/ShellState.h"
#include "tests/app/AppFixtures.h"

namespace {

// Runs `action` on the first active modal dialog that `wanted` accepts (the caller then opens it).
void whenModal(std::function<bool(QDialog*)> wanted, std::function<void(QDialog*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, wanted, action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && wanted(dialog)) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// The picture of an XWD file (version 7, 24 or 32 bits a pixel, TrueColor); null when it is not one.
QImage decodeXwd(const QByteArray& bytes)
{
    if (bytes.size() < 100) return {};
    auto field = [&bytes](int index) { return qFromBigEndian<quint32>(bytes.constData() + 4 * index); };
    const quint32 headerSize = field(0), version = field(1), format = field(2), width = field(4), height = field(5);
    const quint32 byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), ncolors = field(19);
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16);
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return {};
    const qint64 start = qint64(headerSize) + 12 * qint64(ncolors);
    if (start + qint64(bytesPerLine) * height > bytes.size()) return {};
    auto shift = [](quint32 mask) {
        int s = 0;
        while (mask != 0 && (mask & 1u) == 0) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int bytesPerPixel = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(bytes.constData() + start + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = row + x * bytesPerPixel;
            quint32 pixel = 0;
            for (int b = 0; b < bytesPerPixel; ++b)
                pixel |= quint32(p[b]) << (byteOrder == 0 ? 8 * b : 8 * (bytesPerPixel - 1 - b));
            out[x] = qRgb(int((pixel & redMask) >> shift(redMask)), int((pixel & greenMask) >> shift(greenMask)),
                          int((pixel & blueMask) >> shift(blueMask)));
        }
    }
    return image;
}

// The share of pixels of `seen` that differ from `drawn` by more than a little in any channel.
double differingShare(const QImage& seen, const QImage& drawn)
{
    const QImage a = seen.convertToFormat(QImage::Format_RGB32);
    const QImage b = drawn.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() || a.isNull()) return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return double(differing) / double(qint64(a.width()) * a.height());
}

struct ShellGuard {
    ShellGuard() { resetShellState(); }
    ~ShellGuard() { resetShellState(); }
};

// What the screen showed where the nested dialog lies, and what the dialog draws.
struct NestedPictures {
    bool seen = false;
    QRect place, parentPlace;
    QImage drawn, fromServer, fromXwd;
};

// Opens the Other Settings sheet over the program window, runs `open` on it to open a dialog
// from it, and takes the pictures once that dialog is shown.
NestedPictures picturesOfDialogFromSheet(CMainFrame& frame, const QString& xwd,
                                         const std::function<void(CSettingPropertySheet&)>& open)
{
    NestedPictures pictures;
    whenModal([](QDialog* d) { return qobject_cast<CSettingPropertySheet*>(d) != nullptr; }, [&](QDialog* dialog) {
        auto* sheet = qobject_cast<CSettingPropertySheet*>(dialog);
        whenModal([sheet](QDialog* d) { return d != sheet; }, [&pictures, &xwd, sheet](QDialog* nested) {
            pictures.seen = true;
            if (QTest::qWaitForWindowExposed(nested)) {
                QTest::qWait(300); // painted and flushed
                pictures.place = nested->geometry();
                pictures.parentPlace = sheet->geometry();
                pictures.drawn = nested->grab().toImage();
                const QRect& r = pictures.place;
                pictures.fromServer = nested->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
                QProcess reader;
                reader.start(xwd, {QStringLiteral("-root"), QStringLiteral("-silent")});
                if (reader.waitForFinished(30000) && reader.exitCode() == 0)
                    pictures.fromXwd = decodeXwd(reader.readAllStandardOutput()).copy(r);
            }
            nested->reject();
        });
        open(*sheet);
        sheet->reject();
    });
    frame.commandAction(32778)->trigger();
    return pictures;
}

} // namespace

TEST(NestedDialogOnScreen, DialogsOpenedFromTheOtherSettingsSheetShowOnTheScreen)
{
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    ASSERT_FALSE(xwd.isEmpty()) << "xwd (x11-apps) is needed: scripts/setup-deps installs it";
    ShellGuard guard;
    const std::unique_ptr<CMainFrame> frame = createProgramWindow();
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));

    const struct {
        const char* name;
        bool insideSheet; // lies wholly inside the sheet (the case xwd showed black)
        std::function<void(CSettingPropertySheet&)> open;
    } cases[] = {
        {"colour of faces without material", true,
         [](CSettingPropertySheet& sheet) { sheet.colour()->button(0)->click(); }},
        {"mountain fold line dashes", false,
         [](CSettingPropertySheet& sheet) {
             if (auto* edit = sheet.findChild<QPushButton*>(QStringLiteral("ctl_1101"))) edit->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NestedPictures p = picturesOfDialogFromSheet(*frame, xwd, c.open);
        ASSERT_TRUE(p.seen);
        ASSERT_FALSE(p.drawn.isNull());
        if (c.insideSheet) {
            EXPECT_TRUE(p.parentPlace.contains(p.place)) << "the dialog is not inside the sheet";
        }
        EXPECT_LT(differingShare(p.fromServer, p.drawn.scaled(p.fromServer.size())), 0.02) << "root window copy";
        ASSERT_FALSE(p.fromXwd.isNull()) << "xwd -root gave no picture";
        EXPECT_LT(differingShare(p.fromXwd, p.drawn.scaled(p.fromXwd.size())), 0.02) << "xwd -root";
    }
}
