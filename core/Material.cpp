#include "core/Material.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <system_error>

#include <GL/gl.h>
#include <QOpenGLContext>
#include <QSurface>
#include <QThread>

#include "core/CoreUi.h"
#include "core/ImageCodec.h"
#include "core/Options.h"
#include "core/TgaReader.h"
#include "platform/Strings.h"

namespace {

// Largest side of the first box-filtered image, so that a large picture cannot ask for an
// allocation of many gigabytes.
constexpr int kMaxBoxImageSide = 8192;

bool hasTgaExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".tga";
}

// Delivers a note or an error of loadTexture.
void report(std::string* messageText, int stringId, const std::string& text, bool append)
{
    if (messageText == nullptr) {
        coreUi().message(stringId, text, MsgButtons::Ok, MsgIcon::None);
        return;
    }
    if (append) {
        if (!messageText->empty())
            *messageText += "\n";
        *messageText += text;
    } else {
        *messageText = text;
    }
}

} // namespace

CMaterial::~CMaterial()
{
    freeTexture();
}

void CMaterial::freeTexture()
{
    deleteTexture();
    powerOfTwoImage.reset();
    textureImage.reset();
    for (auto& level : boxImages)
        level.reset();
    boxLevelCount = 0;
}

void CMaterial::deleteTexture()
{
    if (glTexture == -1)
        return;
    auto* owner = static_cast<QOpenGLContext*>(glContext);
    // A destroyed context took its textures with it; a context of another thread is never made
    // current here (worker threads never touch OpenGL).
    if (owner == nullptr || glContextAlive.isNull()) {
        glTexture = -1;
        glContext = glSurface = nullptr;
        return;
    }
    if (owner->thread() != QThread::currentThread())
        return;
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous != nullptr ? previous->surface() : nullptr;
    auto* surface = static_cast<QSurface*>(glSurface);
    if (previous != owner && (surface == nullptr || !owner->makeCurrent(surface)))
        return;
    const GLuint name = static_cast<GLuint>(glTexture);
    glDeleteTextures(1, &name);
    glTexture = -1;
    if (previous != owner) {
        if (previous != nullptr && previousSurface != nullptr)
            previous->makeCurrent(previousSurface);
        else
            owner->doneCurrent();
    }
}

void CMaterial::shareTexture(const CMaterial& source)
{
    if (&source == this)
        return;
    freeTexture();
    textureImage = source.textureImage;
    powerOfTwoImage = source.powerOfTwoImage;
    texturePath = source.texturePath;
}

void CMaterial::setTextureImage(std::shared_ptr<const CRGBImage> image)
{
    powerOfTwoImage.reset();
    textureImage.reset();
    for (auto& level : boxImages)
        level.reset();
    boxLevelCount = 0;
    texturePath.clear();
    deleteTexture();
    textureImage = std::move(image);
    makePowerOfTwoImage();
}

void CMaterial::makePowerOfTwoImage()
{
    if (!textureImage || textureImage->empty()) {
        powerOfTwoImage.reset();
        return;
    }
    const int w = textureImage->width;
    const int h = textureImage->height;
    const int pw = nextPowerOfTwo(w);
    const int ph = nextPowerOfTwo(h);
    const int m = std::max(maxTextureSize, 1);
    if (w == pw && h == ph && pw <= m && ph <= m) {
        powerOfTwoImage = textureImage; // the same pixels
        return;
    }
    const int s = std::min(std::max(pw, ph), m);
    powerOfTwoImage.reset();
    powerOfTwoImage = std::make_shared<const CRGBImage>(resampleNearest(*textureImage, s, s));
}

void CMaterial::copyFrom(const CMaterial& source)
{
    std::copy(std::begin(source.ambient), std::end(source.ambient), ambient);
    std::copy(std::begin(source.diffuse), std::end(source.diffuse), diffuse);
    std::copy(std::begin(source.emission), std::end(source.emission), emission);
    std::copy(std::begin(source.specular), std::end(source.specular), specular);
    shininess = source.shininess;
    std::copy(std::begin(source.displayColour), std::end(source.displayColour), displayColour);
    name = source.name;
    if (source.textureImage) {
        textureImage = std::make_shared<const CRGBImage>(*source.textureImage);
        makePowerOfTwoImage();
    }
}

void CMaterial::loadTexture(const std::filesystem::path& path, std::string* messageText)
{
    loadTexture(path, messageText, kMaxTextureImageSide);
}

void CMaterial::loadTexture(const std::filesystem::path& path, std::string* messageText, int sideLimit)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    powerOfTwoImage.reset();
    textureImage.reset();
    for (auto& level : boxImages)
        level.reset();
    boxLevelCount = 0;
    texturePath.clear();
    deleteTexture();

    if (hasTgaExtension(path)) {
        if (auto image = readTgaFile(path))
            setTextureImage(std::move(image));
        return;
    }

    LoadedImage loaded = loadImageFile(path, sideLimit);
    if (loaded.status == ImageLoadStatus::CannotOpen) {
        report(messageText, 0, "Failed to load the image file.", false);
        return;
    }
    if (loaded.downsampled)
        report(messageText, 372, formatString(372, {sideLimit}), true);
    texturePath = path.string();
    if (loaded.status == ImageLoadStatus::NoMemory) {
        report(messageText, 0, "Error: memory allocation failed.", false);
        return;
    }
    auto image = std::make_unique<CRGBImage>();
    bool read = false;
    try {
        read = loaded.status == ImageLoadStatus::Ok && readBitmapPixels(loaded.image, *image);
    } catch (const std::bad_alloc&) {
        report(messageText, 0, "Error: memory allocation failed.", false);
        return;
    }
    if (!read) {
        report(messageText, 0, "Failed to read the image data.", false);
        return;
    }
    textureImage = std::move(image);
    makePowerOfTwoImage();
}

void CMaterial::uploadTexture()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr)
        return;
    deleteTexture();
    if (!powerOfTwoImage || powerOfTwoImage->empty())
        return;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, powerOfTwoImage->width, powerOfTwoImage->height, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, powerOfTwoImage->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexture = static_cast<int>(name);
    glContext = context;
    glSurface = context->surface();
    glContextAlive = context;
}

void CMaterial::applyGL() const
{
    if (QOpenGLContext::currentContext() == nullptr)
        return;
    glColor3fv(displayColour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void CMaterial::buildMipmaps()
{
    for (auto& level : boxImages)
        level = std::make_unique<CRGBImage>();
    boxLevelCount = 0;
    if (!textureImage || textureImage->empty())
        return;
    const int w = textureImage->width;
    const int h = textureImage->height;
    if (isPowerOfTwo(w) && isPowerOfTwo(h)) {
        *boxImages[0] = boxHalve(*textureImage);
    } else {
        const int s = std::min(std::max(nextPowerOfTwo(w), nextPowerOfTwo(h)), kMaxBoxImageSide);
        *boxImages[0] = resampleNearest(*textureImage, s, s);
    }
    for (int i = 1; i < 8; ++i) {
        const CRGBImage& previous = *boxImages[i - 1];
        if (previous.width <= 1 || previous.height <= 1)
            break;
        boxLevelCount = i;
        *boxImages[i] = boxHalve(previous);
    }
}
