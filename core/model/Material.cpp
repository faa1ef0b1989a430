/*
 * Keeps a material's picture in up to three forms and moves it between them. A load or a share
 * sets the texture image and its power-of-two copy, uploadTexture hands that copy to OpenGL, and
 * buildMipmaps makes the box-filtered series from the texture image when asked. Replacing the
 * picture drops the box images, and the OpenGL texture goes through deleteTexture, so both must be
 * made again afterwards. The OpenGL name is kept together with its context and surface, because it
 * can be deleted only there.
 */
#include "core/model/Material.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <system_error>

#include <GL/gl.h>
#include <QOpenGLContext>
#include <QSurface>
#include <QThread>

#include "core/hooks/CoreUi.h"
#include "core/pictures/ImageCodec.h"
#include "core/pictures/TgaReader.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "platform/FileReasons.h"
#include "platform/Strings.h"

namespace {

// Largest side of the first box-filtered image, so that a large picture cannot ask for an
// allocation of many gigabytes.
constexpr int kMaxBoxImageSide = 8192;

// The extension is compared in lower case, so ".TGA" counts too. tolower takes the byte as
// unsigned char because a negative value other than EOF is undefined for it.
bool hasTgaExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".tga";
}

// Delivers a note or an error of loadTexture.
void report(std::string* messageText, int stringId, const std::string& text, bool append)
{
    // The string id goes only to the message box; a caller that passes a string gets just the
    // text.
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

// The first lines of the message of a picture that did not load: "Failed to load the image
// file.", "Failed to read the image data.", "Error: memory allocation failed.".
constexpr int kUnloadableFileString = 920;
constexpr int kUnreadableDataString = 921;
constexpr int kNoMemoryString = 922;

// The message of a picture that did not load: the first line as the program always said it,
// then the file and why.
std::string failureText(const DecodedPicture& decoded, const std::filesystem::path& path)
{
    // An unexpected status falls back to the unreadable-data line. A refused picture returns early
    // with the decoder's reason alone, without the first line and the path.
    int first = kUnreadableDataString;
    if (decoded.status == ImageLoadStatus::CannotOpen)
        first = kUnloadableFileString;
    else if (decoded.status == ImageLoadStatus::NoMemory)
        first = kNoMemoryString;
    else if (decoded.status == ImageLoadStatus::Refused)
        return decoded.reason;
    return formatMessage("%s\n%s: %s", {loadString(first), path.string(), decoded.reason});
}

// Why a TGA file was refused: "only uncompressed 24- and 32-bit TGA pictures can be read, ...".
constexpr int kTgaRefusedString = 970;

} // namespace

CMaterial::~CMaterial()
{
    freeTexture();
}

// The texture path is left as it is; shareTexture overwrites it afterwards. deleteTexture comes
// first and does not need the images.
void CMaterial::freeTexture()
{
    deleteTexture();
    powerOfTwoImage.reset();
    textureImage.reset();
    for (auto& level : boxImages)
        level.reset();
    boxLevelCount = 0;
}

// Makes the owning context current if it is not, deletes the name there and then puts back the
// context that was current before. When the owner belongs to another thread or cannot be made
// current, the name stays recorded, so a later call can still delete it.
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
    // A surface is needed only for switching contexts; when the owner is already current the
    // deletion goes straight ahead.
    if (previous != owner && (surface == nullptr || !owner->makeCurrent(surface)))
        return;
    const GLuint name = static_cast<GLuint>(glTexture);
    glDeleteTextures(1, &name);
    glTexture = -1;
    // The caller's context comes back with its surface. If there was none, the owner is released,
    // so that it does not stay current by accident.
    if (previous != owner) {
        if (previous != nullptr && previousSurface != nullptr)
            previous->makeCurrent(previousSurface);
        else
            owner->doneCurrent();
    }
}

void CMaterial::shareTexture(const CMaterial& source)
{
    // Sharing with itself would free the very images that are about to be taken.
    if (&source == this)
        return;
    freeTexture();
    textureImage = source.textureImage;
    powerOfTwoImage = source.powerOfTwoImage;
    texturePath = source.texturePath;
}

// The image is taken by value, so a caller may pass this material's own textureImage: the
// parameter keeps the pixels alive through the resets below. A null image leaves the material
// without a texture.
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
    // Keeps the side at one pixel or more even if the limit were zero or negative.
    const int m = std::max(maxTextureSize, 1);
    if (w == pw && h == ph && pw <= m && ph <= m) {
        powerOfTwoImage = textureImage; // the same pixels
        return;
    }
    // Sides that round to 512 and 256 give a 512 by 512 copy under a limit of 1024, and a 256 by
    // 256 copy under a limit of 256. The proportions are not kept, but texture coordinates from 0
    // to 1 still span the whole picture.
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
    // The pixels are duplicated here, unlike in shareTexture. A source without a picture leaves
    // this material's own picture in place.
    if (source.textureImage) {
        textureImage = std::make_shared<const CRGBImage>(*source.textureImage);
        makePowerOfTwoImage();
    }
}

bool CMaterial::loadTexture(const std::filesystem::path& path, std::string* messageText)
{
    return loadTexture(path, messageText, PictureLimits{});
}

bool CMaterial::loadTexture(const std::filesystem::path& path, std::string* messageText, int sideLimit)
{
    PictureLimits limits;
    limits.sideLimit = sideLimit;
    return loadTexture(path, messageText, limits);
}

// Both branches end with a decoded image or return false after a report; setTextureImage is
// reached only on success. The side limit is passed on for the other formats alone, while a TGA
// picture is only put to the admission.
bool CMaterial::loadTexture(const std::filesystem::path& path, std::string* messageText, const PictureLimits& limits)
{
    // The picture is decoded aside: the material's texture stays as it is until a new one is
    // ready, so a failed load changes nothing.
    std::unique_ptr<CRGBImage> image;
    if (hasTgaExtension(path)) {
        int readError = 0;
        image = readTgaFile(path, &readError);
        if (!image) {
            // A non-zero readError means the file could not be read and gives the reason; zero
            // without an image means its contents were refused.
            if (readError != 0) {
                DecodedPicture unread;
                unread.status = ImageLoadStatus::CannotOpen;
                unread.reason = openFailureReason(readError, kMaxTgaFileBytes);
                report(messageText, 0, failureText(unread, path), false);
            } else {
                report(messageText, 0,
                       formatMessage("%s\n%s: %s",
                                     {loadString(kUnreadableDataString), path.string(), loadString(kTgaRefusedString)}),
                       false);
            }
            return false;
        }
        // The sides of a TGA picture are known here only once it is read; a non-empty answer is
        // the refusal text.
        if (limits.admit) {
            if (std::string refusal = limits.admit(image->width, image->height); !refusal.empty()) {
                report(messageText, 0, refusal, false);
                return false;
            }
        }
    } else {
        DecodedPicture decoded = decodePictureFile(path, limits);
        if (decoded.status != ImageLoadStatus::Ok) {
            report(messageText, 0, failureText(decoded, path), false);
            return false;
        }
        if (decoded.downsampled) {
            // The note names the side limit unless both sides came out smaller, when something
            // else set the size. With a limit of 1024, a picture kept at 800 by 600 is noted as
            // 800.
            int side = limits.sideLimit;
            if (decoded.image->width < side && decoded.image->height < side)
                side = std::max(decoded.image->width, decoded.image->height);
            // The note as the program always gave it, then the picture and the size it keeps.
            report(messageText, 372,
                   formatString(372, {side}) + "\n" +
                       formatString(595, {path.string(), decoded.sourceWidth, decoded.sourceHeight,
                                          decoded.image->width, decoded.image->height}),
                   true);
        }
        image = std::move(decoded.image);
    }
    setTextureImage(std::shared_ptr<const CRGBImage>(std::move(image)));
    // This must follow setTextureImage, which clears the path. A TGA picture keeps the empty path.
    if (!hasTgaExtension(path))
        texturePath = path.string();
    return true;
}

void CMaterial::uploadTexture()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr)
        return;
    // The old texture goes before the image is looked at, so a material without pixels ends up
    // with no OpenGL texture.
    deleteTexture();
    if (!powerOfTwoImage || powerOfTwoImage->empty())
        return;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The rows follow each other without padding. With OpenGL's default alignment of 4, a row of 2
    // pixels (6 bytes) would be taken as 8 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, powerOfTwoImage->width, powerOfTwoImage->height, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, powerOfTwoImage->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Both filters are set because the default minifying filter needs mipmaps, and only level 0 is
    // uploaded. The smoothing option is read here, so a change shows after the next upload.
    const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    // deleteTexture needs all four values: the name, where it is valid, and the guard that tells
    // whether that context still exists.
    glTexture = static_cast<int>(name);
    glContext = context;
    glSurface = context->surface();
    glContextAlive = context;
}

void CMaterial::applyGL() const
{
    if (QOpenGLContext::currentContext() == nullptr)
        return;
    // The plain colour serves drawing without lighting, the material values drawing with it.
    glColor3fv(displayColour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void CMaterial::buildMipmaps()
{
    // Each level gets an empty image first, so levels that are not filled are empty rather than
    // null.
    for (auto& level : boxImages)
        level = std::make_unique<CRGBImage>();
    boxLevelCount = 0;
    if (!textureImage || textureImage->empty())
        return;
    const int w = textureImage->width;
    const int h = textureImage->height;
    // A power-of-two picture starts at half its size, while another one starts as a full square. A
    // 256 by 256 picture gives 128 at level 0 and reaches 1 at level 7.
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
        // This is the index of the last level filled, not a count of images; it is 0 both for
        // level 0 alone and for no picture.
        boxLevelCount = i;
        *boxImages[i] = boxHalve(previous);
    }
}

void applyFaceColor(CMaterial& material, std::uint32_t color)
{
    const float rgb[3] = {colorRed(color) / 255.0f, colorGreen(color) / 255.0f, colorBlue(color) / 255.0f};
    for (int k = 0; k < 3; ++k) {
        material.ambient[k] = rgb[k];
        material.diffuse[k] = rgb[k];
        material.displayColour[k] = rgb[k];
    }
}
