#pragma once

#include <filesystem>

class CModel;
class GFdoc;

// Reads a ".kml" placemark file and loads the COLLADA model its first placemark links to
// (the placemark's location, orientation and scale are not used, nor the model's unit).
class LoaderKML {
public:
    LoaderKML(std::filesystem::path path, CModel* model);
    virtual ~LoaderKML();

    // 0 loaded; 1 the file cannot be read, has no "kml" root, no placemark (at the root or in
    // a "Folder" at the root) or no Model/Link/href, or the COLLADA load failed; 3 refused
    // after string 309 (unknown namespace), or silently when the linked file does not exist
    // or lies outside `linkFolder`.
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
    // The folder the linked model must lie in (at any depth): the KML's own folder unless set.
    std::filesystem::path linkFolder;
};

// True when `file` lies inside `folder` (at any depth) once links and ".." are resolved.
bool pathLiesInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// Unpacks a ".kmz" archive into a private temporary folder and loads its "doc.kml" with
// LoaderKML; the folder is removed again whatever happened.
class LoaderKMZ {
public:
    LoaderKMZ(std::filesystem::path path, CModel* model);
    virtual ~LoaderKMZ();

    // LoaderKML's result on the unpacked "doc.kml", or 3 after "Error: Failed to unzip" or
    // "Error: Cannot find doc.kml".
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;
};

// Import entries of ".kml" and ".kmz".
int loadKML(const std::filesystem::path& path, GFdoc* document);
int loadKMZ(const std::filesystem::path& path, GFdoc* document);
