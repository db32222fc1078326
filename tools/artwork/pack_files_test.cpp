// The built cursor packs, read back with the program's own readers: every file the catalog names
// parses, carries the sizes Windows asks for and the hot spot its layout gives, and is drawn there.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "system_cursor/cur_file.h"
#include "system_cursor/image.h"
#include "system_cursor/native_animation.h"

namespace {

namespace fs = std::filesystem;
using namespace system_cursor;

// A file that cannot be opened gives an empty vector instead of an error, which is what the
// caller's "missing" assertion looks for.
std::vector<uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An unset variable gives an empty path, so paths joined to it become relative and the failure
// shows up later, when the file is read.
fs::path env_path(const char* name) {
    const char* v = std::getenv(name);
    return v ? fs::path(v) : fs::path();
}

struct Spot {
    double x = 0, y = 0;
};

// file name -> hot spot fractions, from the layout the drawing step wrote for the pack
std::map<std::string, Spot> layout_of(const std::string& pack) {
    std::ifstream in(env_path("ARTWORK_OUT") / "packs" / pack / "layout.txt");
    std::map<std::string, Spot> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string kind, name;
        w >> kind >> name;
        Spot s;
        // A cur or png line has one number between the name and the hot spot, an ani line three.
        // They are read only to bring the stream to the hot spot. Lines of another kind, such as
        // cell and columns, name no file and are skipped.
        if (kind == "cur" || kind == "png") {
            uint32_t cell;
            w >> cell >> s.x >> s.y;
        } else if (kind == "ani") {
            uint32_t first, count, jiffies;
            w >> first >> count >> jiffies >> s.x >> s.y;
        } else {
            continue;
        }
        out[name] = s;
    }
    return out;
}

// Some pixel within `r` of (x, y) is at least half covered: the picture's tip is at its hot spot.
bool drawn_near(const RgbaImage& img, int x, int y, int r) {
    // The square is clipped to the image, so a hot spot on the edge is searched only on its inner
    // side: x = 0 with r = 1 looks at columns 0 and 1.
    for (int yy = std::max(0, y - r); yy <= std::min<int>(img.height - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min<int>(img.width - 1, x + r); ++xx)
            if (img.pixels[(size_t(yy) * img.width + xx) * 4 + 3] >= 128) return true;
    return false;
}

// The entries must come in the order of `sizes`. A failed ASSERT here leaves only this function,
// so the calling test goes on to its next file or frame.
void check_cursor(std::span<const uint8_t> bytes, Spot spot, const std::vector<uint32_t>& sizes) {
    auto file = read_cursor_directory(bytes);
    ASSERT_TRUE(file) << file.error();
    // In the directory header 2 means a cursor and 1 an icon; only a cursor's entries hold a hot
    // spot.
    EXPECT_EQ(file->type, 2);
    ASSERT_EQ(file->entries.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto& e = file->entries[i];
        const uint32_t s = sizes[i];
        SCOPED_TRACE(s);
        EXPECT_EQ(e.width, s);
        EXPECT_EQ(e.height, s);
        // The fraction is rounded down and kept inside the image, the same arithmetic as the pack
        // tool's. 0.140625 gives pixel 4 at size 32 (4.5 rounded down) and 36 at 256; 1.0 at size
        // 32 gives 31.
        EXPECT_EQ(e.hotspot_x, std::min<uint32_t>(s - 1, uint32_t(spot.x * s)));
        EXPECT_EQ(e.hotspot_y, std::min<uint32_t>(s - 1, uint32_t(spot.y * s)));
        auto img = decode_cursor_image(bytes, e);
        ASSERT_TRUE(img) << img.error();
        // The tolerance grows with the image: 1 pixel at 32 and 48, 2 at 64, 8 at 256.
        EXPECT_TRUE(drawn_near(*img, e.hotspot_x, e.hotspot_y, std::max<int>(1, s / 32)))
            << "nothing drawn at the hot spot";
    }
}

TEST(BuiltinPackFiles, EveryCatalogFileParsesWithItsSizesAndHotSpot) {
    std::ifstream in(env_path("ARTWORK_CATALOG"));
    const auto catalog = nlohmann::json::parse(in);
    const fs::path root = env_path("ARTWORK_RESOURCES") / "native-cursors";
    ASSERT_EQ(catalog["packs"].size(), 26u);
    size_t checked = 0;
    for (const auto& pack : catalog["packs"]) {
        const std::string id = pack["id"];
        const auto spots = layout_of(id);
        // A pack's own roles replace the shared ones entirely; the two are not merged.
        const auto& roles = pack.contains("roles") ? pack["roles"] : catalog["roles"];
        for (const auto& [role, file_json] : roles.items()) {
            const std::string file = file_json;
            SCOPED_TRACE(id + "/" + file);
            const auto bytes = read_all(root / id / file);
            ASSERT_FALSE(bytes.empty()) << "missing";
            ASSERT_TRUE(spots.count(file)) << "not in the layout";
            const Spot spot = spots.at(file);
            const std::string ext = lowercase_extension(file);
            if (ext == "cur") {
                check_cursor(bytes, spot, {32, 48, 64, 96, 128, 256});
            } else if (ext == "ani") {
                auto layout = native_animation::check_animation(bytes);
                ASSERT_TRUE(layout) << layout.error();
                EXPECT_EQ(layout->frames, 12u);
                auto timing = native_animation::read_animation_timing(bytes);
                ASSERT_TRUE(timing) << timing.error();
                // A jiffy is 1/60 second, so twelve frames of 5 make a loop of one second.
                EXPECT_EQ(*timing, std::vector<uint32_t>(12, 5));
                auto chunks = native_animation::read_top_level(bytes);
                ASSERT_TRUE(chunks);
                for (const auto& c : *chunks) {
                    if (std::string(reinterpret_cast<const char*>(&bytes[c.id_pos]), 4) != "LIST") continue;
                    // A LIST's data starts with a four-byte list type, counted in its size, so the
                    // frames begin 4 bytes in but the end stays at data_pos + size.
                    auto frames = native_animation::read_chunks(bytes, c.data_pos + 4, c.data_pos + c.size);
                    ASSERT_TRUE(frames);
                    for (const auto& f : *frames)
                        check_cursor(std::span(bytes).subspan(f.data_pos, f.size), spot, {32, 48, 64, 96, 128, 256});
                }
            } else {
                ASSERT_EQ(ext, "png");
                auto img = decode_png(bytes);
                ASSERT_TRUE(img) << img.error();
                EXPECT_EQ(img->width, 256u);
                // Checked first because indexing a const JSON object with a key it lacks is
                // undefined.
                ASSERT_TRUE(pack["hotspots"].contains(role));
                const double hx = pack["hotspots"][role]["x"], hy = pack["hotspots"][role]["y"];
                // A PNG cannot carry the hot spot itself, so the layout and the catalog must agree
                // on it.
                EXPECT_DOUBLE_EQ(spot.x, hx);
                EXPECT_DOUBLE_EQ(spot.y, hy);
                EXPECT_TRUE(drawn_near(*img, int(hx * 256), int(hy * 256), 3)) << "nothing drawn at the hot spot";
            }
            ++checked;
        }
        auto preview = decode_png(read_all(root / id / "preview.png"));
        EXPECT_TRUE(preview) << id << " has no preview";
    }
    // 442 files in all, so a pack whose role map has lost an entry fails here even if its other
    // files pass.
    EXPECT_EQ(checked, 26u * 17u);
}

}  // namespace
