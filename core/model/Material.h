#pragma once

// Materials of model faces and pattern images.

#include <filesystem>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "core/pictures/ImageCodec.h"
#include "core/pictures/RGBImage.h"

// OpenGL maximum texture size: 1024 until the 3D view reports the real value.
// (Defined in core/model/ModelGlobals.cpp.)
extern int maxTextureSize;
// The largest texture side the 3D view can take (maxTextureSize).
inline int getMaxTextureSize()
{
    return maxTextureSize;
}

class CMaterial {
public:
    CMaterial() = default;
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Deletes the OpenGL texture and frees the texture image, its power-of-two copy and the
    // box-filtered images.
    void freeTexture();
    // Takes the image as the texture (freeing the previous one, the texture path and the OpenGL
    // texture) and builds the power-of-two copy. Safe on worker threads.
    void setTextureImage(std::shared_ptr<const CRGBImage> image);
    // Takes the source's texture image, power-of-two copy and texture path, sharing their pixels
    // (freeing the previous texture and the OpenGL texture), as several materials that name one
    // picture do.
    void shareTexture(const CMaterial& source);
    // Rebuilds the power-of-two copy from the texture image: the texture image itself when both
    // sides are powers of two within maxTextureSize, else a nearest-neighbour square of the
    // larger power of two, at most maxTextureSize.
    void makePowerOfTwoImage();
    // Colours, display colour and name; a copy of the source's texture image (not its path).
    void copyFrom(const CMaterial& source);
    // Loads a picture file as the texture (TGA by our reader, other formats by the image codec,
    // decoded straight into RGB rows and downsampled on the way to the limits). Notes and errors
    // go into *messageText when given (the downsampling note appended, errors replacing it), else
    // into message boxes. A picture that does not load (a missing, damaged or refused file, a
    // pipe or device) leaves the texture as it was, and the error names the file and why.
    // Returns true when the picture became the texture.
    bool loadTexture(const std::filesystem::path& path, std::string* messageText = nullptr);
    // The same with an explicit limit for the larger side of a picture.
    bool loadTexture(const std::filesystem::path& path, std::string* messageText, int sideLimit);
    // The same with every limit, and the admission (a memory budget) asked before decoding.
    bool loadTexture(const std::filesystem::path& path, std::string* messageText, const PictureLimits& limits);
    // (Re)creates the OpenGL texture from the power-of-two image in the current context.
    // User-interface thread only; does nothing without a current context.
    void uploadTexture();
    // Deletes the OpenGL texture in the context that created it (nothing when there is none).
    void deleteTexture();
    // Sets the OpenGL colour and front-and-back material from this material (needs a context).
    void applyGL() const;
    // Rebuilds the box-filtered images (level 0 and up to 7 halvings).
    void buildMipmaps();

    // Lighting colours (RGBA) and shininess; with the display colour these are stored in work files.
    float ambient[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 0.8f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 0.8f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.8f};
    float shininess = 0.0f;

    // Pictures are never changed once made, so materials may share them.
    std::shared_ptr<const CRGBImage> textureImage;     // the image as loaded
    std::shared_ptr<const CRGBImage> powerOfTwoImage;  // the copy OpenGL receives
    std::unique_ptr<CRGBImage> boxImages[8];     // box-filtered copies for the pattern renderer

    std::string name;
    std::string texturePath;                     // the file the texture came from

    float displayColour[3] = {1.0f, 1.0f, 1.0f};

    int glTexture = -1;                          // OpenGL texture name, -1 = none
    void* glSurface = nullptr;                   // the surface and context current when the
    void* glContext = nullptr;                   // texture was created
    int boxLevelCount = 0;
    QPointer<QObject> glContextAlive;            // guards glContext against a destroyed context
};

// Writes a colour (COLORREF) into the red, green and blue of the material's ambient, diffuse and
// display colours (alpha untouched); used for display colour 0 and when a new model is created.
void applyFaceColor(CMaterial& material, std::uint32_t color);
