// Skin images to pixels under Wine: the image check in front of the imaging component, the
// E_FAIL texts of failures before it, and the tick's logging loader.

#include "skin_bitmap_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "base/utf.h"
#include "d2d/wic_win.h"
#include "system_cursor/image.h"

namespace tamberlo_cursor {
namespace {

namespace fs = std::filesystem;

class SkinBitmap : public ::testing::Test {
protected:
    void SetUp() override {
        auto f = d2d::create_wic_factory();
        ASSERT_TRUE(f) << f.error().text();
        factory = std::move(*f);
        dir = fs::temp_directory_path() / L"skin-bitmap-test";
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return base::narrow((dir / name).wstring());
    }

    d2d::ComPtr<IWICImagingFactory> factory;
    fs::path dir;
};

std::vector<uint8_t> png(uint32_t side) {
    system_cursor::RgbaImage image{side, side, std::vector<uint8_t>(size_t{side} * side * 4, 200)};
    return system_cursor::encode_png(image).value();
}

TEST_F(SkinBitmap, PlainImageLoadsFromItsOwnNameAtTheDrawnSize) {
    // A plain skin named .webp is decoded from that very file, by content, and kept only at the
    // size it is drawn at, smaller or larger than its source.
    const std::string path = write(L"plain.webp", png(40));
    for (const std::uint32_t side : {24u, 40u, 64u}) {
        SkinLoadTimes times;
        auto pixels = load_skin_pixels(path, false, side, factory.get(), &times);
        ASSERT_TRUE(pixels) << pixels.error().text();
        EXPECT_EQ(pixels->size(), std::size_t{side} * side * 4);
        EXPECT_GT(times.decode.count(), 0) << "the trace has the decode";
        EXPECT_EQ(times.decrypt.count(), 0) << "a plain skin is not decrypted";
    }
}

TEST_F(SkinBitmap, FailuresBeforeTheDecoderAreEFailWithTheirText) {
    const std::string text_file =
        write(L"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    std::vector<uint8_t> garbage(40, 0x5A);
    write(L"sealed.png", garbage);  // the encrypted file behind the record "sealed.webp"
    const std::string sealed_record = base::narrow((dir / L"sealed.webp").wstring());
    write(L"short.png", {1, 2, 3});
    const std::string short_record = base::narrow((dir / L"short.webp").wstring());

    struct Case {
        const char* name;
        std::string path;
        bool encrypted;
        std::string text;  // the end of the error text
    };
    const Case cases[] = {
        {"not an image", text_file, false,
         "skin image is not a PNG, GIF, JPEG, BMP or WebP file (0x80004005)"},
        {"wrong key or tampered", sealed_record, true,
         "skin file could not be decrypted (0x80004005)"},
        {"shorter than a nonce", short_record, true, "failed to fill whole buffer (0x80004005)"},
        {"missing", base::narrow((dir / L"missing.webp").wstring()), true,
         "(os error 2) (0x80004005)"},
    };
    for (const Case& c : cases) {
        auto bitmap = load_skin_pixels(c.path, c.encrypted, 32, factory.get());
        ASSERT_FALSE(bitmap) << c.name;
        EXPECT_EQ(bitmap.error().code, d2d::e_fail) << c.name;
        const std::string text = bitmap.error().text();
        ASSERT_GE(text.size(), c.text.size()) << c.name << ": " << text;
        EXPECT_EQ(text.substr(text.size() - c.text.size()), c.text) << c.name << ": " << text;
    }
}

TEST_F(SkinBitmap, TickLoaderLogsTheRecordPathAndGivesNoBitmap) {
    base::log::Capture capture;
    const SkinLoader::Job job = skin_load_job();
    const std::string record = base::narrow((dir / L"gone.webp").wstring());
    EXPECT_FALSE(job({1, SkinImage::normal, record, true, 32, {}}).bgra);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, base::log::Level::Error);
    // The record's path as the skin names it, before the .webp to .png rule.
    EXPECT_EQ(lines[0].message.rfind("Could not load overlay bitmap " + record + ": ", 0), 0u)
        << lines[0].message;

    const std::string good = write(L"good.png", png(16));
    auto loaded = job({2, SkinImage::left, good, false, 12, {}});
    ASSERT_TRUE(loaded.bgra);
    EXPECT_EQ(loaded.bgra->size(), 12u * 12 * 4);
    EXPECT_GT(loaded.times.decode.count(), 0) << "the trace has the decode";
}

// A switch back to a skin at a side it was drawn at decodes nothing; another side, or the file
// written anew, is decoded again.
TEST_F(SkinBitmap, TickLoaderKeepsWhatItMadePerFileAndSide) {
    const SkinLoader::Job job = skin_load_job();
    const std::string path = write(L"kept.png", png(40));
    const auto load = [&](std::uint32_t side) {
        auto done = job({1, SkinImage::normal, path, false, side, {}});
        EXPECT_TRUE(done.bgra);
        return done;
    };
    EXPECT_GT(load(24).times.decode.count(), 0);
    const auto again = load(24);
    EXPECT_EQ(again.times.decode.count(), 0) << "decoded a second time";
    ASSERT_TRUE(again.bgra);
    EXPECT_EQ(again.bgra->size(), 24u * 24 * 4);
    EXPECT_GT(load(32).times.decode.count(), 0) << "another side is made anew";
    EXPECT_EQ(load(24).times.decode.count(), 0);

    fs::last_write_time(dir / L"kept.png", fs::last_write_time(dir / L"kept.png") - std::chrono::hours(1));
    EXPECT_GT(load(24).times.decode.count(), 0) << "a changed file is read again";
}

}  // namespace
}  // namespace tamberlo_cursor
