/*
 * Turns one stored option into the environment variable Mesa reads, and keeps in g_requested
 * whether this run set it, so that a restarted instance gets an environment without that addition.
 */
#include "app/SoftwareRendering.h"

#include <QCoreApplication>

#include "core/settings/OptionTable.h"
#include "core/settings/Options.h"
#include "platform/SettingsStore.h"

namespace {

constexpr const char* kMesaSoftwareVariable = "LIBGL_ALWAYS_SOFTWARE";
bool g_requested = false;

} // namespace

bool storedSoftwareRendering()
{
    bool on = false;
    readRegBool(SettingsStore::user(), CRegistryPaths::optionsKey(), optname::softwareRendering, on);
    return on;
}

void applyStoredRenderingChoice()
{
    if (!storedSoftwareRendering()) return;
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // A value the user set for the whole session is left as it is (and kept on restart).
    if (qEnvironmentVariableIsSet(kMesaSoftwareVariable)) return;
    qputenv(kMesaSoftwareVariable, "1");
    // Reached only when the variable was absent, so a value inherited from the session is not
    // removed by restartEnvironment.
    g_requested = true;
}

bool softwareRenderingRequested()
{
    return g_requested;
}

QProcessEnvironment restartEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (g_requested) environment.remove(QString::fromLatin1(kMesaSoftwareVariable));
    return environment;
}
