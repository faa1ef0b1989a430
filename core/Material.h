#pragma once

// Materials of model faces and pattern images.

#include <memory>
#include <string>

#include "core/RGBImage.h"

// OpenGL maximum texture size: 1024 until the 3D view reports the real value.
// (Defined in core/ModelGlobals.cpp.)
extern int maxTextureSize;

class CMaterial {
public:
    CMaterial() = default;
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Lighting colours (RGBA) and shininess; with the display colour these are stored in work files.
    float ambient[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 0.8f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.8f};
    float shininess = 0.0f;

    std::unique_ptr<CRGBImage> textureImage;     // the image as loaded
    std::unique_ptr<CRGBImage> powerOfTwoImage;  // the copy OpenGL receives
    std::unique_ptr<CRGBImage> boxImages[8];     // box-filtered copies for the pattern renderer

    std::string name;
    std::string texturePath;                     // the file the texture came from

    float displayColour[3] = {1.0f, 1.0f, 1.0f};

    int glTexture = -1;                          // OpenGL texture name, -1 = none
    void* glSurface = nullptr;                   // the surface and context current when the
    void* glContext = nullptr;                   // texture was created
    int boxLevelCount = 0;
};
