// Times serving the largest embedded script, its first request (which inflates it) and a second
// one (from the cache), against reading the same bytes from a plain file, and prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop/context/asset_table.h"
#include "desktop/context/generated.h"
#include "desktop/context/serve.h"

using namespace tamberlo_desktop_lib::context;
using Clock = std::chrono::steady_clock;

// Runs f `rounds` times and returns the mean in microseconds. The divisor is `rounds`, so it must
// be above zero.
template <typename F>
double micros_per_call(int rounds, F&& f) {
    // Summing the results keeps each call's work in use, so that the optimizer has no ground to
    // drop it.
    std::size_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) sink += f();
    const double us =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    if (sink == 0) std::puts("(empty)");
    return us;
}

int main() {
    const AssetTable& table = embedded::asset_table();
    const AssetEntry* largest = nullptr;
    for (const auto& e : table.entries()) {
        // The strict comparison keeps the first of several equally large scripts, in slot order.
        if (e.key.ends_with(".js") && (!largest || e.size > largest->size)) largest = &e;
    }
    if (!largest) {
        std::puts("no script in the asset table (build the web first)");
        return 1;
    }
    // Inflated directly, not through the table, so the cache is still cold when the first request
    // is timed below.
    const auto plain = inflate_entry(*largest);
    if (!plain) return 1;
    const auto file = std::filesystem::temp_directory_path() / "tamberlo-bench-largest.js";
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the read loops open the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(plain->data()), plain->size());

    const int rounds = 300;
    const auto key = largest->key;
    // Built before the clocks start, so that the policy map's cost stays out of the request times.
    const DirectiveMap policy = directive_map(embedded::build_data().directives);
    // The very first request of the file in this process: it inflates and fills the cache.
    const auto first_start = Clock::now();
    // Must stay ahead of the other serve_asset calls: once the script is cached, a cold request
    // can't be measured again in this process.
    const auto first = serve_asset(table, policy, key);
    const double first_us = std::chrono::duration<double, std::micro>(Clock::now() - first_start).count();
    if (!first) return 1;
    // Goes round the cache, so all 300 calls inflate anew and give a steadier figure than the
    // single cold request.
    const double inflate_us = micros_per_call(rounds, [&] {
        auto bytes = inflate_entry(*largest);
        return bytes ? bytes->size() : 0;
    });
    // The cache is filled by now. Shorter operations get more rounds, here 3000 and for the lookup
    // 30000, to rise above the clock's resolution.
    const double second_us = micros_per_call(rounds * 10, [&] {
        auto answer = serve_asset(table, policy, key);
        return answer ? answer->body->size() : 0;
    });
    const double lookup_us = micros_per_call(rounds * 100, [&] { return table.find(key) ? 1 : 0; });
    const double file_us = micros_per_call(rounds, [&] {
        std::ifstream in(file, std::ios::binary);
        // Copies byte by byte through the stream buffer, and the vector grows as it goes because
        // input iterators can't tell the length ahead.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        return bytes.size();
    });
    const double file_fast_us = micros_per_call(rounds, [&] {
        // Opening at the end makes tellg the file's length, so one allocation and one read suffice
        // after seeking back.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes.size();
    });
    // Only now, since both read loops reopen the file in each round.
    std::filesystem::remove(file);

    // The key is a view without a promised terminating zero, hence the explicit length for %.*s.
    std::printf("largest script %.*s: %u bytes, %zu stored (%.1f%%)\n",
                static_cast<int>(key.size()), key.data(), largest->size, largest->data.size(),
                100.0 * largest->data.size() / largest->size);
    std::printf("lookup only:                       %8.3f us\n", lookup_us);
    std::printf("first request (serve, inflates):   %8.1f us (one call; inflate alone %.1f us mean)\n", first_us, inflate_us);
    std::printf("second request (serve, cached):    %8.1f us\n", second_us);
    std::printf("read plain file (iterator):        %8.1f us\n", file_us);
    std::printf("read plain file (sized):           %8.1f us\n", file_fast_us);
    std::printf("ratio first / sized read:          %8.2f\n", inflate_us / file_fast_us);
    // Below 1 the cached answer beats the disk: 2 us against 20 us prints 0.10.
    std::printf("ratio second / sized read:         %8.2f\n", second_us / file_fast_us);
    return 0;
}
