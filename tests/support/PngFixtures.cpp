/*
 * Writes PNG files into strings, so that tests can have pictures of a chosen size, colour type,
 * depth and interlacing. Each file starts with signature, header and, for colour type 3, a
 * palette; then the rows, pass by pass, run through one deflate stream that is cut into IDAT
 * chunks, and IEND closes the file. One builder asks a callback for each sample, one fills whole
 * rows with a single byte, and one puts a fixed, incomplete stream behind any header.
 */
#include "tests/support/PngFixtures.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace {

// Adam7: where each pass starts and how far apart its pixels are.
constexpr std::uint32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr std::uint32_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr std::uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr std::uint32_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};

struct Pass {
    std::uint32_t startX, startY, stepX, stepY;
};

// The passes of a picture: seven for an interlaced one, else one of every pixel.
std::vector<Pass> passesOf(bool interlaced)
{
    if (!interlaced)
        return {{0, 0, 1, 1}};
    std::vector<Pass> passes;
    for (int p = 0; p < 7; ++p)
        passes.push_back({kStartX[p], kStartY[p], kStepX[p], kStepY[p]});
    return passes;
}

// Rounds up, so a last partial step still counts: size 5 with start 0 and step 2 gives 3 pixels
// (0, 2, 4). The test comes first because the unsigned subtraction would wrap when the pass starts
// beyond the picture.
std::uint32_t countFrom(std::uint32_t size, std::uint32_t start, std::uint32_t step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

// Samples per pixel; a palette index counts as one. Only makePng asks, so the other builders do
// not reject an unknown colour type.
int channelsOf(int colourType)
{
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        throw std::invalid_argument("colour type");
    }
}

std::string startFile(const PngShape& shape)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian32(header, shape.width);
    appendBigEndian32(header, shape.height);
    header += static_cast<char>(shape.bitDepth);
    header += static_cast<char>(shape.colourType);
    header += '\0'; // deflate
    header += '\0'; // adaptive filtering
    header += static_cast<char>(shape.interlaced ? 1 : 0);
    appendPngChunk(out, "IHDR", header);
    if (shape.colourType == 3) {
        std::string palette;
        // The palette is an even grey ramp over all the indices the depth allows: depth 2 gives 0,
        // 85, 170, 255. The max keeps a depth of 0 from dividing by zero.
        const int entries = 1 << shape.bitDepth;
        for (int i = 0; i < entries; ++i)
            palette.append(3, static_cast<char>(i * 255 / std::max(1, entries - 1)));
        appendPngChunk(out, "PLTE", palette);
    }
    return out;
}

// Deflates rows into IDAT chunks of a file.
class IdatWriter {
public:
    // Keeps a reference to the file string, which must outlive the writer. Call add for each row
    // in file order, then finish once, before IEND is appended.
    explicit IdatWriter(std::string& out, int compression = 9) : out_(out)
    {
        if (deflateInit(&z_, compression) != Z_OK)
            throw std::runtime_error("deflateInit");
    }
    ~IdatWriter() { deflateEnd(&z_); }
    void add(const std::uint8_t* bytes, std::size_t size) { drain(bytes, size, Z_NO_FLUSH); }
    void finish() { drain(nullptr, 0, Z_FINISH); }

private:
    // Runs deflate until it leaves room in the buffer, which shows that it has taken all the input
    // and, with Z_FINISH, written the end of the stream. Each chunk therefore holds at most 65536
    // bytes.
    void drain(const std::uint8_t* bytes, std::size_t size, int flush)
    {
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = static_cast<uInt>(size);
        do {
            z_.next_out = packed_.data();
            z_.avail_out = static_cast<uInt>(packed_.size());
            deflate(&z_, flush);
            const std::size_t made = packed_.size() - z_.avail_out;
            // Deflate may hold small input back and produce nothing yet; no empty chunk is written
            // for that.
            if (made > 0)
                appendPngChunk(out_, "IDAT", std::string(reinterpret_cast<const char*>(packed_.data()), made));
        } while (z_.avail_out == 0);
    }
    std::string& out_;
    z_stream z_ {};
    std::vector<std::uint8_t> packed_ = std::vector<std::uint8_t>(1 << 16);
};

} // namespace

void appendBigEndian32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The type must be four characters, since the checksum offset below counts on it. Data may contain
// zero bytes, as its length comes from the string.
void appendPngChunk(std::string& out, const char* type, const std::string& data)
{
    std::string chunk;
    appendBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += type;
    chunk += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data());
    // The length field counts the data alone, while the checksum covers type and data, hence the
    // skip of 4 bytes. It is worked out before the append can move the buffer that bytes points
    // into.
    appendBigEndian32(chunk, static_cast<std::uint32_t>(crc32(0, bytes + 4, static_cast<uInt>(chunk.size() - 4))));
    out += chunk;
}

// The callback gets coordinates in the full picture, but in pass order, so with interlacing rows
// come more than once and out of order. A picture without pixels still gets a complete, empty
// stream.
std::string makePng(const PngShape& shape, const PngSample& sample, int compression)
{
    std::string out = startFile(shape);
    const int channels = channelsOf(shape.colourType);
    const int depth = shape.bitDepth;
    {
        IdatWriter idat(out, compression);
        std::vector<std::uint8_t> row;
        for (const Pass& pass : passesOf(shape.interlaced)) {
            const std::uint32_t columns = countFrom(shape.width, pass.startX, pass.stepX);
            const std::uint32_t rows = countFrom(shape.height, pass.startY, pass.stepY);
            // A pass without pixels has no rows in the stream at all, not even filter bytes.
            if (columns == 0 || rows == 0)
                continue;
            const std::size_t bits = std::size_t(columns) * channels * depth;
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t y = pass.startY + r * pass.stepY;
                // Clearing the row matters: samples below 16 bits are OR-ed in, and the unused
                // bits at the end stay 0. Five samples of 2 bits take 10 bits, so 2 bytes after
                // the filter byte.
                row.assign(1 + (bits + 7) / 8, 0); // filter byte 0: none
                std::size_t bit = 0;
                for (std::uint32_t c = 0; c < columns; ++c) {
                    const std::uint32_t x = pass.startX + c * pass.stepX;
                    for (int k = 0; k < channels; ++k, bit += std::size_t(depth)) {
                        const unsigned value = sample(x, y, k);
                        std::uint8_t* at = row.data() + 1 + bit / 8;
                        if (depth == 16) {
                            at[0] = static_cast<std::uint8_t>(value >> 8);
                            at[1] = static_cast<std::uint8_t>(value);
                        } else {
                            // The first sample takes the highest bits: at depth 2 the third one
                            // (bit 4) is shifted left by 2. A value too large for the depth would
                            // spill into its neighbours.
                            at[0] |= static_cast<std::uint8_t>(value << (8 - depth - bit % 8));
                        }
                    }
                }
                idat.add(row.data(), row.size());
            }
        }
        idat.finish();
    }
    appendPngChunk(out, "IEND", "");
    return out;
}

// Greyscale at one bit per pixel, so one byte fills eight pixels and no callback is needed per
// sample. Only one row is held unpacked at a time, which keeps very large pictures cheap to make.
std::string bandedPng(std::uint32_t width, std::uint32_t height, bool interlaced)
{
    std::string out = startFile({width, height, 0, 1, interlaced});
    {
        IdatWriter idat(out);
        std::vector<std::uint8_t> row;
        for (const Pass& pass : passesOf(interlaced)) {
            const std::uint32_t columns = countFrom(width, pass.startX, pass.stepX);
            const std::uint32_t rows = countFrom(height, pass.startY, pass.stepY);
            if (columns == 0 || rows == 0)
                continue;
            for (std::uint32_t r = 0; r < rows; ++r) {
                // The fill follows the row in the picture, not in the pass, so all passes that
                // touch a row use the same byte.
                const std::uint32_t y = pass.startY + r * pass.stepY;
                row.assign(1 + (std::size_t(columns) + 7) / 8, bandedPngGrey(y));
                // The fill also went into the filter byte, which has to be 0 for an unfiltered
                // row.
                row[0] = 0;
                idat.add(row.data(), row.size());
            }
        }
        idat.finish();
    }
    appendPngChunk(out, "IEND", "");
    return out;
}

// The header can claim any size at no cost, because the data does not depend on the shape. The
// chunk lengths and checksums are still right, so a reader gets as far as the pixel data.
std::string pngHeaderOnly(const PngShape& shape, std::size_t dataBytes)
{
    std::string out = startFile(shape);
    const std::vector<std::uint8_t> zeros(1 << 16, 0);
    // With compressBound the buffer is large enough for any result, so lack of room cannot make
    // compress2 fail. At least the last 4 bytes, the stream's own checksum, are then left out
    // however large dataBytes is.
    std::vector<std::uint8_t> stream(compressBound(static_cast<uLong>(zeros.size())));
    uLongf size = static_cast<uLongf>(stream.size());
    if (compress2(stream.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9) != Z_OK)
        throw std::runtime_error("compress2");
    // The start of a deflate stream of zero rows, cut short.
    appendPngChunk(out, "IDAT", std::string(reinterpret_cast<const char*>(stream.data()), std::min<std::size_t>(dataBytes, size - 4)));
    appendPngChunk(out, "IEND", "");
    return out;
}
