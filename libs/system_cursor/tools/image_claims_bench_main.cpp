// Timings of small image files whose headers claim 4096 x 4096 px: each decode path's answer, the
// time it took and the process's peak memory after it. Run by hand; nothing here is a test.
//
//     tamberlo_image_claims_bench

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "skin/image_check.h"
#include "system_cursor/cur_file.h"
#include "system_cursor/gif_encoder.h"
#include "system_cursor/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ru_maxrss is a high-water mark, in KiB on Linux. It never falls, so a later line also carries
// the peak of every decode before it; only a rise tells something about the current one. Windows
// prints -1 for not measured.
long peak_mib() {
#if defined(_WIN32)
    return -1;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
#endif
}

void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

system_cursor::RgbaImage noise(uint32_t w, uint32_t h) {
    system_cursor::RgbaImage img{w, h, Bytes(size_t{w} * h * 4)};
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 7);
    return img;
}

// Starts from a real 4 x 4 PNG and overwrites its header: 8 signature bytes, 4 of length and 4 of
// chunk type put the width at 16, the height at 20 and the bit depth at 24.
Bytes png_claiming(uint32_t side, uint8_t depth) {
    Bytes b = system_cursor::encode_png(noise(4, 4)).value();
    put_be32(b, 16, side);
    put_be32(b, 20, side);
    b[24] = depth;
    return b;
}

// A cursor file whose one entry is the PNG above.
Bytes cur_of(const Bytes& png) {
    Bytes b = {0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0};
    const auto size = static_cast<uint32_t>(png.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(size >> (8 * i)));
    for (uint8_t v : {22, 0, 0, 0}) b.push_back(v);
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

// Bytes 6 to 9 are the logical screen's width and height, low byte first. The frame inside stays 4
// x 4, so only the canvas is claimed to be large.
Bytes gif_screen(uint16_t side) {
    system_cursor::GifEncoder encoder;
    (void)encoder.add_frame(noise(4, 4), 10);
    Bytes b = encoder.finish().value();
    b[6] = b[8] = static_cast<uint8_t>(side);
    b[7] = b[9] = static_cast<uint8_t>(side >> 8);
    return b;
}

// Headers only, 14 + 40 = 54 bytes, with no pixel data behind them. For 4096, width and height at
// 18 and 22 both become 00 10 00 00.
Bytes bmp_header(uint32_t side) {
    Bytes b(54, 0);
    b[0] = 'B', b[1] = 'M', b[10] = 54, b[14] = 40, b[26] = 1, b[28] = 32;
    for (int i = 0; i < 4; ++i) b[18 + i] = b[22 + i] = static_cast<uint8_t>(side >> (8 * i));
    return b;
}

// The time is taken before printing, so console output is not part of it, and the peak is read
// after the decode. Building the answer text is included in the time.
void run(const char* path, const char* file, size_t size, const std::function<std::string()>& decode) {
    const auto started = std::chrono::steady_clock::now();
    const std::string answer = decode();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("%-26s %-18s %6zu B %9.3f ms  peak %4ld MiB  %s\n", file, path, size, ms, peak_mib(), answer.c_str());
}

// Works for any result type that tests as true on success and whose error() converts to a string;
// the decoded value itself is not looked at.
template <class R>
std::string text(const R& result) {
    return result ? std::string("decoded") : result.error();
}

}  // namespace

int main() {
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"PNG 16-bit RGBA 4096 px", png_claiming(4096, 16)},
        {"PNG 8-bit RGBA 4096 px", png_claiming(4096, 8)},
        {"GIF screen 4096 px", gif_screen(4096)},
        {"BMP header 4096 px", bmp_header(4096)},
    };
    for (const auto& f : files) {
        run("decode_image", f.name, f.bytes.size(), [&] { return text(system_cursor::decode_image(f.bytes)); });
        run("skin::check_image", f.name, f.bytes.size(), [&] { return text(skin::check_image(f.bytes)); });
    }
    const Bytes cur = cur_of(png_claiming(4096, 16));
    run("check_cursor_file", "CUR, PNG entry 4096 px", cur.size(),
        [&] { return text(system_cursor::check_cursor_file(cur)); });
    return 0;
}
