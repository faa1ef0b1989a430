#include "app/Startup.h"

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <clocale>

void prepareApplicationAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

void restoreNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
