// Times the annotation store on the platform's real files: a slide write (validation, the re-read
// of the present file and the atomic replace) and a read for 10 KB, 1 MB and 10 MB slides, and a
// document clear with 1 and with 1000 slide files. Prints milliseconds (median and mean) and the
// ratio of the two clears, which should stay near 1: a clear only writes the next generation.
//
// tamberlo_annotation_bench [folder]   (default: a fresh folder in the temporary directory)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "desktop/powerpoint/storage/store.h"

namespace ps = tamberlo_desktop_lib::powerpoint_storage;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kDocument[] = "0123456789abcdef0123456789abcdef";

// A slide of about `bytes` bytes, shaped like the canvas page's snapshots: many small records.
std::string slide_of(std::size_t bytes) {
    std::string out =
        R"({"version":1,"snapshot":{"schema":{"schemaVersion":2,"sequences":{"com.tldraw.shape":4}},"store":{)";
    for (int i = 0; out.size() + 200 < bytes; ++i) {
        if (i > 0) out += ',';
        out +=
            "\"shape:" + std::to_string(i) + R"(":{"id":"shape:)" + std::to_string(i) +
            R"(","type":"draw","x":12.5,"y":-3.25,"rotation":0,"props":{"segments":[{"type":"free","points":[{"x":1,"y":2,"z":0.5},{"x":3,"y":4,"z":0.5}]}],"color":"red","size":"m","isClosed":false}})";
    }
    out += "}}}";
    return out;
}

struct Figures {
    double median = 0, mean = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2],
            std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size())};
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lays out `slides` files in the document's current generation without timing it.
void fill(ps::Files& files, const std::filesystem::path& root, int slides,
          const std::string& data) {
    for (int slide = 1; slide <= slides; ++slide) {
        if (auto written = ps::write_slide(files, root, kDocument, slide, data); !written) {
            std::fprintf(stderr, "setup write failed: %s\n", written.error().c_str());
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() /
                       ("tamberlo-annotation-bench-" +
                        std::to_string(Clock::now().time_since_epoch().count()));
    const auto root = base / "powerpoint-annotations" / "v1";
    auto files = ps::system_files();

    std::printf("annotation store timings, milliseconds (median / mean of N runs)\n");
    const struct {
        const char* name;
        std::size_t bytes;
        int runs;
    } sizes[] = {
        {"10 KB", 10 * 1024, 200}, {"1 MB", 1024 * 1024, 30}, {"10 MB", 10 * 1024 * 1024, 8}};
    for (const auto& size : sizes) {
        const std::string data = slide_of(size.bytes);
        std::vector<double> writes, reads;
        for (int run = 0; run < size.runs; ++run) {
            auto start = Clock::now();
            auto written = ps::write_slide(*files, root, kDocument, 1, data);
            writes.push_back(since(start));
            start = Clock::now();
            auto read = ps::read_slide(*files, root, kDocument, 1);
            reads.push_back(since(start));
            if (!written || !read || read->data != data) {
                std::fprintf(stderr, "%s: the slide did not round-trip\n", size.name);
                return 1;
            }
        }
        const auto w = figures(writes), r = figures(reads);
        std::printf("write %-6s (%zu bytes) %9.3f / %9.3f   read %9.3f / %9.3f   N=%d\n", size.name,
                    data.size(), w.median, w.mean, r.median, r.mean, size.runs);
    }

    const std::string small = slide_of(2 * 1024);
    const int kRuns = 15;
    // The two sizes take turns, so that neither gains from what the disk did just before, and each
    // clear starts once the clean-up before it is done; how long its own clean-up runs is timed
    // too.
    const int counts[2] = {1, 1000};
    std::vector<double> ms[2], cleanup_ms[2];
    auto settle = [] {
        while (ps::cleanups_running() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    for (int run = 0; run < kRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            fill(*files, root, counts[k], small);
            settle();
            const auto start = Clock::now();
            if (auto cleared = ps::clear(files, root, kDocument, std::nullopt); !cleared) {
                std::fprintf(stderr, "clear failed: %s\n", cleared.error().c_str());
                return 1;
            }
            ms[k].push_back(since(start));
            settle();
            cleanup_ms[k].push_back(since(start));
        }
    }
    Figures clears[2];
    for (int k = 0; k < 2; ++k) {
        clears[k] = figures(ms[k]);
        const auto gone = figures(cleanup_ms[k]);
        std::printf(
            "clear document with %4d slide files %9.3f / %9.3f   old folder gone after %9.3f / "
            "%9.3f   N=%d\n",
            counts[k], clears[k].median, clears[k].mean, gone.median, gone.mean, kRuns);
    }
    std::printf("ratio clear(1000) / clear(1): %.2f (median)\n",
                clears[1].median / clears[0].median);

    // Let the clean-up threads finish before the folder goes.
    while (ps::cleanups_running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ec;
    if (argc <= 1) std::filesystem::remove_all(base, ec);
    return 0;
}
