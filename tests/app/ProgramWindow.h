#pragma once

// The program's own window for tests that run commands in it: built by the start-up code, with
// every modal dialog answered (accepted or cancelled) as a user would.

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QCryptographicHash>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/app/AppFixtures.h"
#include "tests/support/TestEnv.h"

// Answers every modal dialog: accepts it while the document is set up, cancels it during the
// walk, and counts them.
class DialogAnswerer {
public:
    DialogAnswerer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!enabled) return;
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                last_.clear();
                return;
            }
            // A wizard shows its pages in one dialog: a new page counts as a new dialog.
            const QString key = QString::number(quintptr(dialog)) + dialog->objectName() + dialog->windowTitle();
            if (key != last_) {
                last_ = key;
                ticks_ = 0;
                ++count;
                names.push_back(dialog->objectName().isEmpty() ? QString::fromUtf8(dialog->metaObject()->className())
                                                               : dialog->objectName());
            } else if (++ticks_ % 20 != 0) {
                return; // answered already; try again only when it stays
            }
            if (accept)
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        });
        timer_.start();
    }
    // A dialog closed and shown again (or another at the same address) counts again.
    void forget() { last_.clear(); }

    bool enabled = true; // off while a test answers a dialog itself
    bool accept = true;
    int count = 0;
    QStringList names;

private:
    QTimer timer_;
    QString last_;
    int ticks_ = 0;
};

inline QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

inline QString imageDigest(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return digest(QByteArray(reinterpret_cast<const char*>(rgb.constBits()), int(rgb.sizeInBytes())));
}

// Two cubes side by side: two objects, two parts after unfolding. With `material`, both use
// that white material from a material file beside them.
inline std::filesystem::path writeTwoCubes(const std::filesystem::path& folder, const char* material = nullptr)
{
    std::ostringstream obj;
    if (material) {
        writeAll(folder / "two_cubes.mtl", std::string("newmtl ") + material + "\nKd 1 1 1\n");
        obj << "mtllib two_cubes.mtl\n";
    }
    for (int c = 0; c < 2; ++c) {
        obj << "o cube" << c << "\n";
        if (material)
            obj << "usemtl " << material << "\n";
        const double x = 3.0 * c;
        for (int v = 0; v < 8; ++v)
            obj << "v " << x + ((v == 1 || v == 2 || v == 5 || v == 6) ? 1 : 0) << " " << ((v % 4 >= 2) ? 1 : 0)
                << " " << (v >= 4 ? 1 : 0) << "\n";
        const int b = 8 * c;
        const int faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
        for (const auto& f : faces) obj << "f " << b + f[0] << " " << b + f[1] << " " << b + f[2] << " " << b + f[3] << "\n";
    }
    const std::filesystem::path path = folder / "two_cubes.obj";
    writeAll(path, obj.str());
    return path;
}

