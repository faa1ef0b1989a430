// The KML reader: the input is imported as a ".kml" file next to a small COLLADA model "m.dae"
// (and a folder "models" holding it again) that its placemark may link to.
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"

namespace {

const char* kModel =
    "<COLLADA><library_geometries><geometry id=\"g\"><mesh>"
    "<source id=\"p\"><float_array count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source>"
    "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
    "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"
    "</mesh></geometry></library_geometries>"
    "<library_visual_scenes><visual_scene><node><instance_geometry url=\"#g\"/></node></visual_scene>"
    "</library_visual_scenes></COLLADA>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installSilentUi();
    const std::filesystem::path folder = fuzzWorkFolder("kml");
    static const bool modelWritten = [&folder] {
        const auto* model = reinterpret_cast<const uint8_t*>(kModel);
        writeFuzzInput(folder / "m.dae", model, std::strlen(kModel));
        std::filesystem::create_directories(folder / "models");
        writeFuzzInput(folder / "models" / "m.dae", model, std::strlen(kModel));
        return true;
    }();
    (void)modelWritten;
    const std::filesystem::path file = folder / "input.kml";
    writeFuzzInput(file, data, size);
    importFuzzModel(file);
    return 0;
}
