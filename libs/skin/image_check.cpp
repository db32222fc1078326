#include "skin/image_check.h"

#include <cstring>
#include <chrono>
#include <optional>
#include <utility>

#include "skin/read_file.h"
#include "skin/skin.h"

namespace skin {

namespace {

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

bool starts_with(std::span<const uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

base::Result<ImageInfo> truncated(ImageFormat f) {
    return base::fail("skin image is a truncated " + std::string(format_name(f)) + " file");
}

base::Result<ImageInfo> png_header(std::span<const uint8_t> b) {
    // Signature, then the IHDR chunk first: length 13, type, width, height.
    if (b.size() < 8 + 8 + 13 + 4) return truncated(ImageFormat::png);
    if (be32(&b[8]) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0) {
        return base::fail("skin image is a PNG file without a header chunk");
    }
    return ImageInfo{ImageFormat::png, be32(&b[16]), be32(&b[20])};
}

base::Result<ImageInfo> gif_header(std::span<const uint8_t> b) {
    if (b.size() < 13) return truncated(ImageFormat::gif);
    return ImageInfo{ImageFormat::gif, le16(&b[6]), le16(&b[8])};
}

base::Result<ImageInfo> bmp_header(std::span<const uint8_t> b) {
    if (b.size() < 26) return truncated(ImageFormat::bmp);
    const uint32_t header = le32(&b[14]);
    uint32_t width = 0, height = 0, bits = 0, compression = 0;
    if (header == 12) {
        width = le16(&b[18]), height = le16(&b[20]), bits = le16(&b[24]);
    } else {
        if (header < 40 || b.size() < 14 + 40) return truncated(ImageFormat::bmp);
        const auto w = static_cast<int32_t>(le32(&b[18]));
        const auto h = static_cast<int32_t>(le32(&b[22]));
        // A negative height means rows top-down; the size is its magnitude.
        width = w < 0 ? 0u : static_cast<uint32_t>(w);
        height = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
        bits = le16(&b[28]), compression = le32(&b[30]);
    }
    // The decoder reads missing rows of uncompressed data as black, so check they are all there.
    if (compression == 0 || compression == 3) {
        const uint64_t row = (uint64_t{width} * bits + 31) / 32 * 4;
        if (uint64_t{le32(&b[10])} + row * height > b.size()) return truncated(ImageFormat::bmp);
    }
    return ImageInfo{ImageFormat::bmp, width, height};
}

base::Result<ImageInfo> jpeg_header(std::span<const uint8_t> b) {
    // Walk the marker segments up to the first start-of-frame.
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return base::fail("skin image is a JPEG file with a broken marker");
        const uint8_t marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const uint32_t length = be16(&b[i + 2]);
        if (length < 2) return base::fail("skin image is a JPEG file with a broken marker");
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > b.size() || length < 7) return truncated(ImageFormat::jpeg);
            return ImageInfo{ImageFormat::jpeg, be16(&b[i + 7]), be16(&b[i + 5])};
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end or scan data before any frame header
        i += 2 + length;
    }
    return base::fail("skin image is a JPEG file without a frame header");
}

// RIFF container: every chunk must lie inside the file, and the first must be an image chunk
// (VP8, VP8L) or the extended header (VP8X) followed somewhere by image data.
base::Result<ImageInfo> webp_header(std::span<const uint8_t> b) {
    if (b.size() < 12 + 8) return truncated(ImageFormat::webp);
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
            if (first)
                info =
                    ImageInfo{ImageFormat::webp, le16(data + 6) & 0x3FFF, le16(data + 8) & 0x3FFF};
            image_data = true;
        } else if (type == "VP8L") {
            if (size < 5 || data[0] != 0x2F) {
                return base::fail("skin image is a WebP file with a broken lossless header");
            }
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
    return "image";
}

base::Result<ImageInfo> read_image_header(std::span<const uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return png_header(bytes);
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return gif_header(bytes);
    if (starts_with(bytes, "\xFF\xD8\xFF")) return jpeg_header(bytes);
    if (starts_with(bytes, "BM")) return bmp_header(bytes);
    if (bytes.size() >= 12 && starts_with(bytes, "RIFF") &&
        std::memcmp(&bytes[8], "WEBP", 4) == 0) {
        return webp_header(bytes);
    }
    return base::fail(std::string(unknown_format_error));
}

namespace {

// The header and the size cap; the decode or the container check is the caller's.
base::Result<ImageInfo> check_header(std::span<const uint8_t> bytes) {
    if (bytes.size() > max_file_size) return base::fail(detail::too_large_error(max_file_size));
    auto info = read_image_header(bytes);
    if (!info) return info;
    if (info->width == 0 || info->height == 0 || info->width > max_image_side ||
        info->height > max_image_side) {
        return base::fail("skin image is " + std::to_string(info->width) + " x " +
                          std::to_string(info->height) + " pixels; 1 to 4096 a side are accepted");
    }
    return info;
}

using Steady = std::chrono::steady_clock;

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
        started = std::exchange(step, Steady::now());
        out.decrypt = step - started;
    } else {
        bytes = std::move(*file);
    }
    auto info = check_header(bytes);
    if (!info) return std::unexpected(std::move(info.error()));
    out.info = *info;
    if (info->format == ImageFormat::webp) {
        out.webp = std::move(bytes);
    } else {
        auto pixels = detail::decode(bytes, info->width, info->height);
        if (!pixels) return std::unexpected(std::move(pixels.error()));
        out.pixels = std::move(*pixels);
    }
    out.decode = Steady::now() - step;
    return out;
}

}  // namespace

base::Result<ImageInfo> check_image(std::span<const uint8_t> bytes) {
    auto info = check_header(bytes);
    if (!info) return info;
    if (info->format != ImageFormat::webp) {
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
