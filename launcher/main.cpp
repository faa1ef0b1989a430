// Starts the designer that lies beside this program, passing on a file argument.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("/silent"))) return 0;
    const QString designer = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plivota6"));
    if (!QProcess::startDetached(designer, args)) {
        QMessageBox::critical(nullptr, QStringLiteral("Plivota Doderore 6"),
                              QStringLiteral("The designer could not be started."));
        return 1;
    }
    return 0;
}
