/*
 * Runs check_image, claims_too_much, detail::decode and load_image on images that are encoded on
 * the fly, read from testdata or patched byte by byte. The helpers make PNG and GIF data from one
 * fixed pixel pattern, and the tests then cut the data or overwrite header fields at known
 * offsets. Several checks could refuse the same input, so the expected error text tells which one
 * did. The load test also needs the SKIN_TEST_ENCRYPTED environment variable to name a folder with
 * encrypted fixtures.
 */
#include "skin/image_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "skin/skin.h"
#include "skin/test_files.h"
#include "system_cursor/gif_encoder.h"
#include "system_cursor/image.h"

namespace skin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::read_bytes;
using test::testdata;

// Byte i is i * 7 modulo 256, so the first pixel is 0, 7, 14, 21 and the pattern repeats after 64
// pixels. Alpha varies too, so the pixel comparison in the load test would show premultiplied
// colours or a lost alpha channel.
system_cursor::RgbaImage image(uint32_t w, uint32_t h) {
    system_cursor::RgbaImage img{w, h, Bytes(size_t{w} * h * 4)};
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 7);
    return img;
}

Bytes png(uint32_t w, uint32_t h) {
    return system_cursor::encode_png(image(w, h)).value();
}

Bytes gif(uint32_t w, uint32_t h) {
    system_cursor::GifEncoder encoder;
    // ASSERT_TRUE works only in functions that return void, so a failure is recorded here and the
    // function goes on.
    EXPECT_TRUE(encoder.add_frame(image(w, h), 10));
    return encoder.finish().value();
}

// Overwrites four bytes in place, highest first, and never grows the vector: at + 4 must not
// exceed its size. A chunk's CRC is not updated.
void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A 1 x 1 PNG whose image data inflates to `mebibytes` MiB of zeros: far more than the header
// promises. The stream is one independently compressed MiB repeated (full flushes keep no history).
Bytes png_bomb(uint32_t mebibytes) {
    const Bytes zeros(1 << 20, 0);
    // 64 KiB is ample: a MiB of zeros shrinks to about 1 KiB, near Deflate's limit of 1032 to 1.
    Bytes segment(1 << 16);
    z_stream z{};
    deflateInit(&z, 9);
    // zlib declares next_in without const by default, but deflate only reads from it.
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = segment.data();
    z.avail_out = static_cast<uInt>(segment.size());
    // The full flush ends on a byte boundary and drops the history, which is what lets the same
    // bytes be repeated and still inflate.
    deflate(&z, Z_FULL_FLUSH);
    segment.resize(segment.size() - z.avail_out);  // zlib header + one MiB, byte-aligned
    Bytes idat(segment);
    // The 2-byte zlib header may stand only once, at the start of the stream, so the copies leave
    // it out.
    const size_t body = segment.size() - 2;
    // Starts at 1 because idat already holds the first MiB.
    for (uint32_t i = 1; i < mebibytes; ++i)
        idat.insert(idat.end(), segment.begin() + 2, segment.begin() + 2 + body);
    // The same stream goes on without further input, so finishing it writes just the closing block
    // and the checksum, for which 64 bytes are plenty.
    z.next_in = nullptr;
    z.avail_in = 0;
    Bytes tail(64);
    z.next_out = tail.data();
    z.avail_out = static_cast<uInt>(tail.size());
    deflate(&z,
            Z_FINISH);  // final empty block; its Adler-32 covers one MiB only, which is fine here
    idat.insert(idat.end(), tail.begin(), tail.end() - z.avail_out);
    deflateEnd(&z);

    Bytes file = png(1, 1);
    // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. The real image data and end
    // chunk are cut off and replaced below.
    file.resize(33);  // signature and IHDR
    // Appends one chunk to `file`. put_be32 only overwrites, so the file grows by four bytes
    // before each call.
    auto chunk = [&](const char* type, const Bytes& data) {
        const size_t at = file.size();
        file.resize(at + 4);
        put_be32(file, at, static_cast<uint32_t>(data.size()));
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
        const size_t c = file.size();
        file.resize(c + 4);
        put_be32(file, c, static_cast<uint32_t>(crc));
    };
    chunk("IDAT", idat);
    chunk("IEND", {});
    return file;
}

TEST(SkinImageCheck, AcceptsEveryFormatByItsContent) {
    struct Case {
        const char* name;
        Bytes bytes;
        ImageInfo expected;
    };
    // 4096 is the largest side accepted, so the second case sits on the limit. The cases that are
    // not square would fail if a reader swapped width and height, which JPEG stores in the
    // opposite order to the others.
    const Case cases[] = {
        {"png", png(16, 16), {ImageFormat::png, 16, 16}},
        {"png 4096 wide", png(4096, 1), {ImageFormat::png, 4096, 1}},
        {"gif", gif(24, 12), {ImageFormat::gif, 24, 12}},
        {"jpeg", read_bytes(testdata() / "check/small.jpg"), {ImageFormat::jpeg, 20, 10}},
        {"bmp", read_bytes(testdata() / "check/small.bmp"), {ImageFormat::bmp, 20, 10}},
        {"webp lossy", read_bytes(testdata() / "check/lossy.webp"), {ImageFormat::webp, 20, 10}},
        {"webp lossless",
         read_bytes(testdata() / "check/lossless.webp"),
         {ImageFormat::webp, 20, 10}},
        {"webp extended with alpha",
         read_bytes(testdata() / "check/alpha.webp"),
         {ImageFormat::webp, 20, 10}},
    };
    for (const Case& c : cases) {
        auto info = check_image(c.bytes);
        // The message is evaluated only when the assertion fails, so error() is not called on a
        // good result.
        ASSERT_TRUE(info) << c.name << ": " << info.error();
        EXPECT_EQ(*info, c.expected) << c.name;
    }
}

TEST(SkinImageCheck, RefusesWhatNoCodecShouldSee) {
    // The IHDR CRC goes stale, but read_image_header does not compare it, so the size checks see
    // the patched values.
    auto patched_png = [](uint32_t w, uint32_t h) {
        Bytes b = png(16, 16);
        put_be32(b, 16, w);
        put_be32(b, 20, h);
        return b;
    };
    // `keep` must not exceed the size, or resize would append zeros instead of cutting.
    auto truncated = [](Bytes b, size_t keep) {
        b.resize(keep);
        return b;
    };
    Bytes webp = read_bytes(testdata() / "check/lossless.webp");
    Bytes webp_alph_first = read_bytes(testdata() / "check/alpha.webp");
    std::copy_n("ALPH", 4, webp_alph_first.begin() + 12);  // VP8X renamed: an ancillary chunk first
    // 30 bytes are the 12-byte RIFF header and the whole VP8X chunk, 8 bytes of header and 10 of
    // data.
    Bytes webp_header_only = truncated(read_bytes(testdata() / "check/alpha.webp"), 30);
    // Stores 30 - 8 = 22 as the RIFF size. With the old size the file would be refused as
    // truncated and never reach the test for missing image data.
    webp_header_only[4] = 22, webp_header_only[5] = webp_header_only[6] = webp_header_only[7] = 0;

    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;  // start of the error text
    };
    // The inputs stop at different stages. A PNG of 20 bytes is below the 33 its header reader
    // needs, and a BMP of 20 below the 26 of bmp_fields. The four-byte JPEG never enters the
    // marker loop, as 2 + 4 is more than 4, and falls through to the frame error. Texts with
    // "could not be decoded" come from after the header and side limits have passed.
    const Case cases[] = {
        {"empty", {}, std::string(unknown_format_error)},
        {"text", {'h', 'e', 'l', 'l', 'o'}, std::string(unknown_format_error)},
        {"tiff", {'I', 'I', 42, 0, 8, 0, 0, 0}, std::string(unknown_format_error)},
        {"png 4097 wide", patched_png(4097, 16),
         "skin image is 4097 x 16 pixels; 1 to 4096 a side"},
        {"png huge", patched_png(0x7FFFFFFF, 0x7FFFFFFF),
         "skin image is 2147483647 x 2147483647 pixels"},
        {"png zero high", patched_png(16, 0), "skin image is 16 x 0 pixels"},
        {"png header cut", truncated(png(16, 16), 20), "skin image is a truncated PNG file"},
        {"png data cut", truncated(png(64, 64), 200), "skin image could not be decoded: "},
        {"png header lies", patched_png(8, 8), "skin image could not be decoded: "},
        {"gif data cut", truncated(gif(32, 32), 40), "skin image could not be decoded: "},
        {"jpeg 5000 wide", read_bytes(testdata() / "check/wide.jpg"),
         "skin image is 5000 x 8 pixels"},
        {"jpeg without frame",
         {0xFF, 0xD8, 0xFF, 0xD9},
         "skin image is a JPEG file without a frame header"},
        {"jpeg data cut", truncated(read_bytes(testdata() / "check/small.jpg"), 200),
         "skin image could not be decoded: "},
        {"bmp cut", truncated(read_bytes(testdata() / "check/small.bmp"), 20),
         "skin image is a truncated BMP"},
        {"bmp rows missing", truncated(read_bytes(testdata() / "check/small.bmp"), 100),
         "skin image is a truncated BMP"},
        {"webp 5000 wide", read_bytes(testdata() / "check/wide.webp"),
         "skin image is 5000 x 8 pixels"},
        {"webp cut", truncated(webp, webp.size() - 1), "skin image is a truncated WebP file"},
        {"webp ancillary first", webp_alph_first,
         "skin image is a WebP file that does not start with an image"},
        {"webp without image data", webp_header_only,
         "skin image is a WebP file without image data"},
    };
    for (const Case& c : cases) {
        auto info = check_image(c.bytes);
        ASSERT_FALSE(info) << c.name;
        // rfind from position 0 can match only at the start, so this is a prefix test; the table
        // may leave out the end of a message.
        EXPECT_EQ(info.error().rfind(c.error, 0), 0u) << c.name << ": " << info.error();
    }
}

// Header fields of small files patched to claim a size their data cannot hold.
Bytes with_size(Bytes b, ImageFormat format, uint32_t w, uint32_t h) {
    auto le16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    auto be16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); };
    switch (format) {
        case ImageFormat::png: put_be32(b, 16, w), put_be32(b, 20, h); break;
        case ImageFormat::gif: le16(6, w), le16(8, h); break;
        // Width and height are 32-bit fields here, so their upper halves are cleared as well. This
        // fits the 40-byte info header, not the 12-byte one.
        case ImageFormat::bmp: le16(18, w), le16(20, 0), le16(22, h), le16(24, 0); break;
        case ImageFormat::jpeg:
            // Steps from segment to segment as jpeg_header does: two marker bytes plus the length.
            // The inner break leaves this loop, the one after it the switch.
            for (size_t i = 2; i + 9 < b.size(); i += 2 + (size_t(b[i + 2]) << 8 | b[i + 3])) {
                if (b[i + 1] == 0xC0 || b[i + 1] == 0xC2) {
                    // Height comes before width in a JPEG frame header.
                    be16(i + 5, h), be16(i + 7, w);
                    break;
                }
            }
            break;
        case ImageFormat::webp: break;
    }
    return b;
}

TEST(SkinImageCheck, ASmallFileClaimingAHugeImageIsRefusedBeforeTheDecoderAllocatesForIt) {
    const Bytes small_png = png(16, 16);
    Bytes png16 = small_png;
    // Only the header changes, not the data. 4096 x 4096 then claims 4096 * 4096 * 4 * 2 =
    // 134217728 bytes of samples.
    png16[24] = 16;  // 16 bits a sample: the rows need twice the bytes
    const Bytes small_gif = gif(24, 12);
    const Bytes small_jpeg = read_bytes(testdata() / "check/small.jpg");
    const Bytes small_bmp = read_bytes(testdata() / "check/small.bmp");
    // 54 bytes are the 14-byte file header and a 40-byte info header, with no row after them.
    Bytes bmp_header_only(small_bmp.begin(), small_bmp.begin() + 54);
    // The strip shows that the bound follows the pixel count and not just the longest side: 4096 *
    // 512 * 4 = 8388608 bytes of samples would take a file of at least 8128 bytes.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* format;
        uint32_t w, h;
        const char* header_error = nullptr;  // when the header check already refuses it
    } cases[] = {
        {"PNG, 8-bit RGBA", with_size(small_png, ImageFormat::png, 4096, 4096), "PNG", 4096, 4096},
        {"PNG, 16-bit RGBA", with_size(png16, ImageFormat::png, 4096, 4096), "PNG", 4096, 4096},
        {"PNG, a strip", with_size(small_png, ImageFormat::png, 4096, 512), "PNG", 4096, 512},
        // The decoder makes and clears the whole screen (9 bytes a pixel) before the first frame.
        {"GIF screen", with_size(small_gif, ImageFormat::gif, 4096, 4096), "GIF", 4096, 4096},
        // It fills every row the file lacks with black: a header alone came out as a 4096 px image.
        {"BMP without its rows", with_size(bmp_header_only, ImageFormat::bmp, 4096, 4096), "BMP", 4096, 4096,
         "skin image is a truncated BMP file"},
        // It decodes every block, reading zeros once the data stops.
        {"JPEG frame", with_size(small_jpeg, ImageFormat::jpeg, 4096, 4096), "JPEG", 4096, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = std::string(c.format) + " header claims " + std::to_string(c.w) + " x " +
                                std::to_string(c.h) + " px, more than its " + std::to_string(c.bytes.size()) +
                                " bytes can hold";
        EXPECT_EQ(claims_too_much(c.bytes), why);
        auto info = check_image(c.bytes);
        ASSERT_FALSE(info);
        // bmp_header refuses the BMP before claims_too_much is asked, so check_image gives another
        // text there, although the direct call above gives the usual one.
        EXPECT_EQ(info.error(), c.header_error ? c.header_error : "skin image could not be decoded: " + why);
        // The decode itself refuses it too, whoever calls it.
        auto decoded = detail::decode(c.bytes, c.w, c.h);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), "skin image could not be decoded: " + why);
    }
    // Real images of every format, as small as their encoders make them, are within the bounds.
    Bytes zeros_png = system_cursor::encode_png({1024, 1024, Bytes(1024 * 1024 * 4, 0)}).value();
    // The other side of the bounds: none may refuse a real file. zeros_png comes closest for PNG,
    // since its 4194304 equal bytes compress almost as far as Deflate can, to little more than
    // 4194304 / 1032, about 4064 bytes.
    for (const Bytes& real : {small_png, png(4096, 1), zeros_png, small_gif, gif(256, 256), small_jpeg, small_bmp}) {
        EXPECT_EQ(claims_too_much(real), std::nullopt) << real.size() << " bytes";
        EXPECT_TRUE(check_image(real));
    }
}

TEST(SkinImageCheck, AnEmptyDataChunkDecodesAsIfAbsent) {
    // An empty IDAT right after IHDR is allowed; the decoder used to copy its no bytes into no
    // buffer (a null pointer to memcpy, which the sanitizer build reports).
    const Bytes plain = png(16, 16);
    Bytes split = plain;
    // A whole chunk of 12 bytes: length zero, the type, no data, and the CRC, which covers the
    // type alone here.
    const Bytes empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    // Offset 33 is the end of IHDR, so the empty chunk comes before the first real data.
    split.insert(split.begin() + 33, empty_idat.begin(), empty_idat.end());
    // Must give back the original byte for byte, so the chunks before and after the empty one are
    // kept in order.
    EXPECT_EQ(png_without_empty_data_chunks(split), plain);
    EXPECT_EQ(png_without_empty_data_chunks(plain), std::nullopt) << "nothing to leave out";
    auto expected = detail::decode(plain, 16, 16);
    auto got = detail::decode(split, 16, 16);
    ASSERT_TRUE(expected && got) << (got ? "" : got.error());
    EXPECT_EQ(got->rgba, expected->rgba);
}

TEST(SkinImageCheck, DecodeRunsInABoundedBudget) {
    // 520 MiB is just over max_decode_bytes. The header claims a single pixel, which any file can
    // hold, so claims_too_much lets it pass and only the budget can stop it.
    const Bytes bomb = png_bomb(520);
    // 520 segments of about 1 KiB come to roughly half a MiB.
    ASSERT_LT(bomb.size(), 2u << 20) << "a small file";
    auto info = check_image(bomb);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "skin image could not be decoded: it needs more than 512 MiB");
    // The budget is per call: a normal image right after is fine.
    EXPECT_TRUE(check_image(png(32, 32)));
}

TEST(SkinImageCheck, FileSizeCapComesFirst) {
    Bytes big = png(16, 16);
    // One byte over the cap, filled up with zeros. The header at the front stays valid, so this
    // error can come only from the size test that runs before it is read.
    big.resize(max_file_size + 1);
    auto info = check_image(big);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "skin file is larger than 67108864 bytes");
}

TEST(SkinImageCheck, LoadsPlainAndEncryptedImagesThroughThePolicy) {
    const fs::path dir = fs::temp_directory_path() / "skin-image-check";
    // An existing folder is no error and the streams below truncate, so files left by an earlier
    // run do no harm.
    fs::create_directories(dir);
    const Bytes good = png(20, 20);
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before load_image opens it. PNG bytes under a .webp name show that the content
        // decides.
        std::ofstream(dir / "plain.webp", std::ios::binary)
            .write(reinterpret_cast<const char*>(good.data()), good.size());
    }
    { std::ofstream(dir / "text.png", std::ios::binary) << "not an image"; }

    // Extraction with >> stops at white space, so a newline at the end of the key file does not
    // reach parse_key_hex.
    const Key test_key = *parse_key_hex([] {
        std::ifstream in(testdata() / "test-key.hex");
        std::string s;
        in >> s;
        return s;
    }());
    const char* encrypted_dir = std::getenv("SKIN_TEST_ENCRYPTED");
    // Has to come before the path is built, since constructing one from a null pointer is
    // undefined.
    ASSERT_NE(encrypted_dir, nullptr);
    // This is the name a caller passes, not the file on disk: load_image opens what
    // encrypted_image_path makes of it.
    const std::string record = (fs::path(encrypted_dir) / "folder.webp" / "arrow.webp").string();

    auto plain = load_image((dir / "plain.webp").string(), false, test_key);
    ASSERT_TRUE(plain) << plain.error();
    ASSERT_TRUE(plain->pixels) << "a plain skin is read from its own name and decoded by content";
    EXPECT_EQ(plain->info, (ImageInfo{ImageFormat::png, 20, 20}));
    EXPECT_EQ(plain->pixels->rgba, image(20, 20).pixels);
    EXPECT_TRUE(plain->webp.empty());

    auto decrypted = load_image(record, true, test_key);
    ASSERT_TRUE(decrypted) << decrypted.error();
    ASSERT_TRUE(decrypted->pixels);
    // The fixture is a 2 x 5 PNG behind its .webp record name.
    EXPECT_EQ(decrypted->info, (ImageInfo{ImageFormat::png, 2, 5}));
    EXPECT_EQ(decrypted->pixels->rgba.size(), 2u * 5 * 4);

    // WebP, which no decoder here reads, comes back as checked bytes for the system codec.
    const Bytes webp = read_bytes(testdata() / "check" / "lossless.webp");
    {
        std::ofstream(dir / "real.webp", std::ios::binary)
            .write(reinterpret_cast<const char*>(webp.data()), webp.size());
    }
    auto container = load_image((dir / "real.webp").string(), false, test_key);
    ASSERT_TRUE(container) << container.error();
    EXPECT_EQ(container->info.format, ImageFormat::webp);
    // WebP fills `webp` and leaves `pixels` empty, the reverse of the PNG above.
    EXPECT_FALSE(container->pixels);
    EXPECT_EQ(container->webp, webp);

    struct Case {
        const char* name;
        std::string path;
        bool encrypted;
        std::string error;
    };
    // The last two cases mix up the modes. An encrypted file opened directly as plain has no known
    // signature. A plain file asked for as encrypted fails at the read, because its mapped name
    // does not exist, so decryption is never tried.
    const Case cases[] = {
        {"plain text file", (dir / "text.png").string(), false, std::string(unknown_format_error)},
        {"missing", (dir / "missing.png").string(), false,
         "No such file or directory (os error 2)"},
        {"encrypted, read as plain",
         (fs::path(encrypted_dir) / "folder.png" / "arrow.png").string(), false,
         std::string(unknown_format_error)},
        {"plain, read as encrypted", (dir / "plain.webp").string(), true,
         "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto loaded = load_image(c.path, c.encrypted, test_key);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error(), c.error) << c.name;
    }
    auto wrong_key = load_image(record, true, Key{});
    ASSERT_FALSE(wrong_key);
    // The error comes from the decrypt step, so no wrongly decrypted bytes reach the format check.
    EXPECT_EQ(wrong_key.error(), decrypt_error);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace skin
