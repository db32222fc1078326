/*
 * Identifies an image by its leading bytes, reads the size its header claims, and refuses it when
 * that size is out of range or more than the data can hold. Each format has a header reader that
 * returns an ImageInfo or an error; check_header runs them after the file size cap and before
 * claims_too_much. check_image and load_with both go through check_header first and then pass
 * everything but WebP to detail::decode, so the decoder meets only sizes that have been bounded.
 * WebP ends with the walk over its container. No state is kept between calls.
 */
#include "skin/image_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "skin/read_file.h"
#include "skin/skin.h"

namespace skin {

namespace {

// Builds the value byte by byte, so the data needs no alignment and the host's byte order does not
// matter. None of these five readers checks bounds; the caller must have proved the bytes exist.
// Bytes 0x34 0x12 give 0x1234 here and 0x3412 in be16.
uint32_t le16(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
uint32_t le24(const uint8_t* p) {
    return le16(p) | (uint32_t{p[2]} << 16);
}
uint32_t le32(const uint8_t* p) {
    return le24(p) | (uint32_t{p[3]} << 24);
}
uint32_t be16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t be32(const uint8_t* p) {
    return (be16(p) << 16) | be16(p + 2);
}

// The size test must come first: it keeps memcmp from reading past short or empty input.
bool starts_with(std::span<const uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

base::Result<ImageInfo> truncated(ImageFormat f) {
    return base::fail("skin image is a truncated " + std::string(format_name(f)) + " file");
}

base::Result<ImageInfo> png_header(std::span<const uint8_t> b) {
    // Signature, then the IHDR chunk first: length 13, type, width, height.
    if (b.size() < 8 + 8 + 13 + 4) return truncated(ImageFormat::png);
    // The size test above covers the signature, the chunk's length and type, its 13 data bytes and
    // its CRC, 33 bytes in all, so the reads up to b[23] are in range. The CRC is not compared
    // here.
    if (be32(&b[8]) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0) {
        return base::fail("skin image is a PNG file without a header chunk");
    }
    return ImageInfo{ImageFormat::png, be32(&b[16]), be32(&b[20])};
}

base::Result<ImageInfo> gif_header(std::span<const uint8_t> b) {
    // 13 bytes are the 6-byte signature and the 7-byte screen descriptor. The size taken is that
    // of the whole screen, not of a single frame.
    if (b.size() < 13) return truncated(ImageFormat::gif);
    return ImageInfo{ImageFormat::gif, le16(&b[6]), le16(&b[8])};
}

struct BmpFields {
    uint32_t width = 0, height = 0, bits = 0, compression = 0, offset = 0;
};

// Returns nothing when the headers are cut or of an unsupported size. 26 bytes are the 14-byte
// file header and the smallest info header, 12 bytes, which stores 16-bit sizes.
std::optional<BmpFields> bmp_fields(std::span<const uint8_t> b) {
    if (b.size() < 26) return std::nullopt;
    BmpFields f;
    f.offset = le32(&b[10]);
    const uint32_t header = le32(&b[14]);
    if (header == 12) {
        f.width = le16(&b[18]), f.height = le16(&b[20]), f.bits = le16(&b[24]);
    } else {
        if (header < 40 || b.size() < 14 + 40) return std::nullopt;
        const auto w = static_cast<int32_t>(le32(&b[18]));
        // A negative width becomes 0, which check_header refuses as out of range.
        const auto h = static_cast<int32_t>(le32(&b[22]));
        // A negative height means rows top-down; the size is its magnitude.
        f.width = w < 0 ? 0u : static_cast<uint32_t>(w);
        // Negating as unsigned avoids signed overflow: the lowest int32_t gives 2147483648.
        f.height = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
        f.bits = le16(&b[28]), f.compression = le32(&b[30]);
    }
    return f;
}

// The decoder reads missing rows of uncompressed data as black, so they must all be there.
bool bmp_rows_missing(std::span<const uint8_t> b, const BmpFields& f) {
    // Only plain and bit-field data have rows of a fixed length. For other compression the bytes
    // needed do not follow from the size, so nothing is reported missing.
    if (f.compression != 0 && f.compression != 3) return false;
    // Rows are padded to 4 bytes: 20 pixels of 24 bits are 480 bits, (480 + 31) / 32 = 15 words,
    // so 60 bytes.
    const uint64_t row = (uint64_t{f.width} * f.bits + 31) / 32 * 4;
    return uint64_t{f.offset} + row * f.height > b.size();
}

base::Result<ImageInfo> bmp_header(std::span<const uint8_t> b) {
    auto f = bmp_fields(b);
    if (!f || bmp_rows_missing(b, *f)) return truncated(ImageFormat::bmp);
    return ImageInfo{ImageFormat::bmp, f->width, f->height};
}

base::Result<ImageInfo> jpeg_header(std::span<const uint8_t> b) {
    // Walk the marker segments up to the first start-of-frame.
    size_t i = 2;
    // Four bytes are a marker and its length field, the most that is read before the frame test.
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return base::fail("skin image is a JPEG file with a broken marker");
        const uint8_t marker = b[i + 1];
        // Advance by one byte only, since this 0xFF may itself be the start of the real marker.
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone. Reading a length after them would take the next marker for
        // one and lose the segment chain.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const uint32_t length = be16(&b[i + 2]);
        // The length counts its own two bytes, so a smaller value is impossible.
        if (length < 2) return base::fail("skin image is a JPEG file with a broken marker");
        // 0xC4, 0xC8 and 0xCC lie in the same range but do not start a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The frame segment holds length, one precision byte, then height before width. FF C0
            // 00 11 08 00 0A 00 14 is thus 20 wide and 10 high.
            if (i + 9 > b.size() || length < 7) return truncated(ImageFormat::jpeg);
            return ImageInfo{ImageFormat::jpeg, be16(&b[i + 7]), be16(&b[i + 5])};
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end or scan data before any frame header
        // The length excludes the two marker bytes: a segment at 2 with length 16 is followed by
        // one at 20. A length that leads past the end stops the loop and gives the error below.
        i += 2 + length;
    }
    return base::fail("skin image is a JPEG file without a frame header");
}

// RIFF container: every chunk must lie inside the file, and the first must be an image chunk
// (VP8, VP8L) or the extended header (VP8X) followed somewhere by image data.
base::Result<ImageInfo> webp_header(std::span<const uint8_t> b) {
    if (b.size() < 12 + 8) return truncated(ImageFormat::webp);
    // The stored size counts from byte 8, so a 30-byte file stores 22. 64 bits keep the sum from
    // wrapping. Bytes after riff_end are not looked at.
    const uint64_t riff_end = uint64_t{le32(&b[4])} + 8;
    if (riff_end > b.size() || riff_end < 20) return truncated(ImageFormat::webp);
    std::optional<ImageInfo> info;
    bool image_data = false;
    uint64_t at = 12;
    bool first = true;
    while (at < riff_end) {
        if (at + 8 > riff_end) return truncated(ImageFormat::webp);
        const uint8_t* chunk = &b[at];
        const uint64_t size = le32(chunk + 4);
        // Chunks are padded to an even length: size 5 takes 14 bytes with its header. The range
        // test below leaves the pad byte out, so a last chunk without it passes and `at` ends one
        // past riff_end.
        const uint64_t end = at + 8 + size + (size & 1);
        if (at + 8 + size > riff_end) return truncated(ImageFormat::webp);
        const uint8_t* data = chunk + 8;
        const std::string_view type(reinterpret_cast<const char*>(chunk), 4);
        if (type == "VP8 ") {
            // Frame tag (key frame: bit 0 clear), start code, 14-bit width and height.
            if (size < 10 || (data[0] & 1) != 0 || data[3] != 0x9D || data[4] != 0x01 ||
                data[5] != 0x2A) {
                return base::fail("skin image is a WebP file with a broken lossy frame header");
            }
            // Only the first chunk sets the size; after VP8X this one just proves there is image
            // data. The mask drops the two scaling bits above each 14-bit value.
            if (first)
                info =
                    ImageInfo{ImageFormat::webp, le16(data + 6) & 0x3FFF, le16(data + 8) & 0x3FFF};
            image_data = true;
        } else if (type == "VP8L") {
            if (size < 5 || data[0] != 0x2F) {
                return base::fail("skin image is a WebP file with a broken lossless header");
            }
            // Both sides are stored less one in 14 bits each: 20 x 10 is 19 | 9 << 14.
            const uint32_t bits = le32(data + 1);
            if (first)
                info =
                    ImageInfo{ImageFormat::webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
            image_data = true;
        } else if (type == "VP8X") {
            if (!first || size < 10)
                return base::fail("skin image is a WebP file with a broken extended header");
            info = ImageInfo{ImageFormat::webp, le24(data + 4) + 1, le24(data + 7) + 1};
        } else if (type == "ANMF") {
            image_data = true;
        } else if (first) {
            return base::fail("skin image is a WebP file that does not start with an image chunk");
        }
        first = false;
        at = end;
    }
    // A file with VP8X but no image chunk has a size and still ends here.
    if (!info || !image_data) return base::fail("skin image is a WebP file without image data");
    return *info;
}

}  // namespace

std::string_view format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return "PNG";
        case ImageFormat::gif:
            return "GIF";
        case ImageFormat::jpeg:
            return "JPEG";
        case ImageFormat::bmp:
            return "BMP";
        case ImageFormat::webp:
            return "WebP";
    }
    // Reached only by a value outside the enum.
    return "image";
}

base::Result<ImageInfo> read_image_header(std::span<const uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return png_header(bytes);
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return gif_header(bytes);
    if (starts_with(bytes, "\xFF\xD8\xFF")) return jpeg_header(bytes);
    if (starts_with(bytes, "BM")) return bmp_header(bytes);
    // Other file types also start with RIFF, so the type at byte 8 decides; the size test guards
    // that read.
    if (bytes.size() >= 12 && starts_with(bytes, "RIFF") &&
        std::memcmp(&bytes[8], "WEBP", 4) == 0) {
        return webp_header(bytes);
    }
    return base::fail(std::string(unknown_format_error));
}

// Can be called without read_image_header, so it repeats the length tests. No result means either
// that the claim is possible or that the header is too broken to judge.
std::optional<std::string> claims_too_much(std::span<const uint8_t> b) {
    const auto refuse = [&](ImageFormat format, uint64_t w, uint64_t h) -> std::optional<std::string> {
        return std::string(format_name(format)) + " header claims " + std::to_string(w) + " x " + std::to_string(h) +
               " px, more than its " + std::to_string(b.size()) + " bytes can hold";
    };
    // Doubles hold the products of 32-bit sizes without wrapping, and the bounds have enough slack
    // for rounding.
    const double size = static_cast<double>(b.size());
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) {
        if (b.size() < 8 + 8 + 13) return std::nullopt;  // the decoder says what is wrong
        const uint64_t w = be32(&b[16]), h = be32(&b[20]);
        const unsigned depth = std::max<unsigned>(b[24], 1);
        const unsigned color = b[25];
        const unsigned samples = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;  // 0 grey, 3 palette
        // Deflate gives at most 1032 bytes for one; the rows need at least their samples' bits.
        const double fewest = double(w) * double(h) * samples * depth / 8;
        // 4096 x 4096 in 8-bit RGBA needs 67108864 bytes, so at least 65027 bytes of file pass; 80
        // bytes reach only 83584.
        if (size * 1032 + 1024 < fewest) return refuse(ImageFormat::png, w, h);
        return std::nullopt;
    }
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) {
        if (b.size() < 13) return std::nullopt;
        const uint64_t w = le16(&b[6]), h = le16(&b[8]);
        // The decoder makes and clears the whole screen. An LZW code has at least 3 bits and stands
        // for at most 4096 pixels.
        if (size * 8 / 3 * 4096 + 4096 < double(w) * double(h)) return refuse(ImageFormat::gif, w, h);
        return std::nullopt;
    }
    if (starts_with(b, "\xFF\xD8\xFF")) {
        auto info = jpeg_header(b);
        if (!info) return std::nullopt;
        // Every 8 x 8 block of the full-resolution component takes at least one bit (its DC
        // difference: Huffman codes are 1 to 16 bits), even in a progressive file.
        const double blocks = std::ceil(info->width / 8.0) * std::ceil(info->height / 8.0);
        // 4096 x 4096 is 512 * 512 = 262144 blocks, which passes from 32640 bytes on.
        if (size * 8 + 1024 < blocks) return refuse(ImageFormat::jpeg, info->width, info->height);
        return std::nullopt;
    }
    if (starts_with(b, "BM")) {
        auto f = bmp_fields(b);
        // In check_header, bmp_header has already refused such a file; this covers direct callers.
        if (f && bmp_rows_missing(b, *f)) return refuse(ImageFormat::bmp, f->width, f->height);
        return std::nullopt;
    }
    return std::nullopt;
}

// Nothing is copied until the first empty chunk turns up, so a file without one costs just the
// walk.
std::optional<std::vector<uint8_t>> png_without_empty_data_chunks(std::span<const uint8_t> bytes) {
    std::optional<std::vector<uint8_t>> out;
    if (!starts_with(bytes, "\x89PNG\r\n\x1a\n")) return out;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint64_t length = be32(&bytes[at]);
        const uint64_t end = at + 12 + length;
        if (end > bytes.size()) break;  // a cut file: the decoder tells
        const bool empty_data = length == 0 && std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
        // Copies all that precedes the first empty chunk at once; from then on kept chunks are
        // appended one by one.
        if (empty_data && !out) out.emplace(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        if (!empty_data && out)
            out->insert(out->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    // Whatever follows the last whole chunk, a cut one included, is kept as it is.
    if (out) out->insert(out->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return out;
}

namespace {

// The header, the size cap and the claimed size; the decode or the container check is the
// caller's.
base::Result<ImageInfo> check_header(std::span<const uint8_t> bytes) {
    if (bytes.size() > max_file_size) return base::fail(detail::too_large_error(max_file_size));
    auto info = read_image_header(bytes);
    if (!info) return info;
    // Besides the policy, this bounds the pixel count for the decoder. The text spells out 4096
    // and has to change together with max_image_side.
    if (info->width == 0 || info->height == 0 || info->width > max_image_side ||
        info->height > max_image_side) {
        return base::fail("skin image is " + std::to_string(info->width) + " x " +
                          std::to_string(info->height) + " pixels; 1 to 4096 a side are accepted");
    }
    if (auto why = claims_too_much(bytes)) return base::fail("skin image could not be decoded: " + *why);
    return info;
}

using Steady = std::chrono::steady_clock;

// A null key selects the decrypt overload that takes no key. `step` holds the moment the previous
// step ended, and each duration is measured from it.
base::Result<LoadedImage> load_with(std::string_view path, bool encrypted, const Key* key) {
    LoadedImage out;
    auto started = Steady::now();
    auto file = detail::read_file(encrypted ? encrypted_image_path(path) : std::string(path),
                                  max_file_size);
    if (!file) return std::unexpected(std::move(file.error()));
    auto step = Steady::now();
    out.read = step - started;
    std::vector<uint8_t> bytes;
    if (encrypted) {
        auto plain = key ? decrypt(*file, *key) : decrypt(*file);
        if (!plain) return std::unexpected(std::move(plain.error()));
        bytes = std::move(*plain);
        // `started` takes the end of the read and `step` the current time, so their difference is
        // the decryption alone. For a plain file it stays zero.
        started = std::exchange(step, Steady::now());
        out.decrypt = step - started;
    } else {
        bytes = std::move(*file);
    }
    auto info = check_header(bytes);
    if (!info) return std::unexpected(std::move(info.error()));
    out.info = *info;
    if (info->format == ImageFormat::webp) {
        // The bytes can be moved out only now, after check_header has read them.
        out.webp = std::move(bytes);
    } else {
        auto pixels = detail::decode(bytes, info->width, info->height);
        if (!pixels) return std::unexpected(std::move(pixels.error()));
        out.pixels = std::move(*pixels);
    }
    // Counts from the end of reading or decrypting, so it includes the header checks, and for WebP
    // nothing else.
    out.decode = Steady::now() - step;
    return out;
}

}  // namespace

base::Result<ImageInfo> check_image(std::span<const uint8_t> bytes) {
    auto info = check_header(bytes);
    if (!info) return info;
    if (info->format != ImageFormat::webp) {
        // The pixels are dropped; the decode runs only to prove that it succeeds.
        if (auto decoded = detail::decode(bytes, info->width, info->height); !decoded) {
            return std::unexpected(decoded.error());
        }
    }
    return info;
}

base::Result<LoadedImage> load_image(std::string_view path, bool encrypted) {
    return load_with(path, encrypted, nullptr);
}

base::Result<LoadedImage> load_image(std::string_view path, bool encrypted, const Key& key) {
    return load_with(path, encrypted, &key);
}

}  // namespace skin
