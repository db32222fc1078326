// Turns a cursor pack's sprite sheets into the pack's files.
//
//   pack-tool --sheet256 A.png --sheet192 B.png --layout layout.txt --out DIR
//
// The layout (written by artwork/art.py) names the cell size and the number of columns, then one
// line per file:
//   cur NAME CELL HX HY                      a cursor file of sizes 32, 48, 64, 96, 128 and 256
//   png NAME CELL HX HY                      the cell as a 256-pixel PNG (the hot spot is the catalog's)
//   ani NAME FIRST COUNT JIFFIES HX HY       an animated cursor of COUNT cells from FIRST (each frame
//                                            of the same sizes as a cursor file)
// HX and HY are the hot spot as fractions of the cell. Sizes 256, 128, 64 and 32 are box-filtered
// from the 256-pixel sheet, 96 and 48 from the 192-pixel one, so each is an exact average of
// whole pixels.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#include "system_cursor/cursor_writer.h"

namespace {

using system_cursor::CursorFileImage;
using system_cursor::RgbaImage;

[[noreturn]] void die(const std::string& text) {
    std::cerr << "pack-tool: " << text << "\n";
    std::exit(1);
}

RgbaImage load(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) die("cannot read " + path);
    RgbaImage img{uint32_t(w), uint32_t(h), std::vector<uint8_t>(data, data + size_t(w) * h * 4)};
    stbi_image_free(data);
    return img;
}

// The cell's pixels averaged over factor x factor blocks, in premultiplied alpha.
RgbaImage cell_at(const RgbaImage& sheet, uint32_t cell, uint32_t columns, uint32_t index, uint32_t factor) {
    const uint32_t x0 = (index % columns) * cell, y0 = (index / columns) * cell;
    if (x0 + cell > sheet.width || y0 + cell > sheet.height) die("cell " + std::to_string(index) + " is off the sheet");
    const uint32_t side = cell / factor;
    RgbaImage out{side, side, std::vector<uint8_t>(size_t(side) * side * 4)};
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (uint32_t dy = 0; dy < factor; ++dy) {
                for (uint32_t dx = 0; dx < factor; ++dx) {
                    const uint8_t* p = &sheet.pixels[(size_t(y0 + y * factor + dy) * sheet.width + x0 + x * factor + dx) * 4];
                    const double pa = p[3] / 255.0;
                    r += p[0] * pa;
                    g += p[1] * pa;
                    b += p[2] * pa;
                    a += pa;
                }
            }
            uint8_t* o = &out.pixels[(size_t(y) * side + x) * 4];
            const double n = double(factor) * factor;
            const uint8_t alpha = uint8_t(std::lround(a / n * 255.0));
            if (alpha > 0) {
                o[0] = uint8_t(std::lround(std::min(255.0, r / a)));
                o[1] = uint8_t(std::lround(std::min(255.0, g / a)));
                o[2] = uint8_t(std::lround(std::min(255.0, b / a)));
            }
            o[3] = alpha;
        }
    }
    return out;
}

std::vector<uint8_t> png_bytes(const RgbaImage& img) {
    std::vector<uint8_t> out;
    stbi_write_png_compression_level = 9;
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (!stbi_write_png_to_func(sink, &out, int(img.width), int(img.height), 4, img.pixels.data(), int(img.width) * 4)) {
        die("cannot encode a PNG");
    }
    return out;
}

uint16_t hot(double fraction, uint32_t side) {
    const double v = std::floor(fraction * side);
    return uint16_t(std::clamp(v, 0.0, double(side - 1)));
}

struct Sheets {
    RgbaImage big, small;
    uint32_t cell = 256, columns = 8;
};

// Every size Windows asks for, animation frames included: a busy cursor on a large pointer setting
// would otherwise be scaled up from 128 px and look blurred beside the still ones.
std::vector<uint8_t> cursor_file(const Sheets& s, uint32_t index, double hx, double hy) {
    const uint32_t small_cell = s.cell * 3 / 4;
    struct Size {
        uint32_t side;
        bool from_small;
        bool png;
    };
    // The smallest size as a DIB (every loader takes it), the others as PNG to keep the files small.
    static constexpr Size kSizes[] = {{32, false, false}, {48, true, true}, {64, false, true},
                                      {96, true, true},   {128, false, true}, {256, false, true}};
    std::vector<CursorFileImage> images;
    for (const Size& size : kSizes) {
        const RgbaImage& sheet = size.from_small ? s.small : s.big;
        const uint32_t cell = size.from_small ? small_cell : s.cell;
        RgbaImage img = cell_at(sheet, cell, s.columns, index, cell / size.side);
        CursorFileImage entry{size.side, size.side, hot(hx, size.side), hot(hy, size.side), {}, {}};
        if (size.png) {
            entry.png = png_bytes(img);
        } else {
            entry.rgba = std::move(img);
        }
        images.push_back(std::move(entry));
    }
    auto bytes = system_cursor::write_cursor_file(images);
    if (!bytes) die(bytes.error());
    return *bytes;
}

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    const auto part = path.string() + ".part";
    std::ofstream out(part, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) die("cannot write " + part);
    std::filesystem::rename(part, path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string big, small, layout, out_dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--sheet256") big = argv[i + 1];
        else if (arg == "--sheet192") small = argv[i + 1];
        else if (arg == "--layout") layout = argv[i + 1];
        else if (arg == "--out") out_dir = argv[i + 1];
        else die("unknown option " + arg);
    }
    if (big.empty() || small.empty() || layout.empty() || out_dir.empty()) {
        die("usage: pack-tool --sheet256 A.png --sheet192 B.png --layout layout.txt --out DIR");
    }
    Sheets s{load(big), load(small)};
    std::ifstream in(layout);
    if (!in) die("cannot read " + layout);
    std::filesystem::create_directories(out_dir);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind;
        if (kind.empty()) continue;
        if (kind == "cell") {
            words >> s.cell;
            continue;
        }
        if (kind == "columns") {
            words >> s.columns;
            continue;
        }
        words >> name;
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
            die("bad file name in: " + line);
        }
        const auto path = std::filesystem::path(out_dir) / name;
        if (kind == "cur" || kind == "png") {
            uint32_t index = 0;
            double hx = 0, hy = 0;
            if (!(words >> index >> hx >> hy)) die("bad line: " + line);
            if (kind == "cur") {
                write(path, cursor_file(s, index, hx, hy));
            } else {
                write(path, png_bytes(cell_at(s.big, s.cell, s.columns, index, 1)));
            }
        } else if (kind == "ani") {
            uint32_t first = 0, count = 0, jiffies = 0;
            double hx = 0, hy = 0;
            if (!(words >> first >> count >> jiffies >> hx >> hy)) die("bad line: " + line);
            std::vector<std::vector<uint8_t>> frames;
            for (uint32_t i = 0; i < count; ++i) frames.push_back(cursor_file(s, first + i, hx, hy));
            auto ani = system_cursor::write_animated_cursor(frames, std::vector<uint32_t>(count, jiffies));
            if (!ani) die(ani.error());
            write(path, *ani);
        } else {
            die("unknown kind in: " + line);
        }
    }
    return 0;
}
