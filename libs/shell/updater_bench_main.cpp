// Verification speed of the prehashed minisign form: a 256 MiB file signed by the minisign
// program, streamed through the verifier in the download's piece size. Prints MB/s.

#include <chrono>
#include <cstdio>
#include <random>

#include <unistd.h>

#include "shell/updater_fakes.h"
#include "shell/updater_minisign.h"

// Times three rounds over the same bytes and keeps the best. The clock covers Verifier::start as
// well, with its check of the trusted comment.
int main() {
    namespace fs = std::filesystem;
    using namespace shell::updater;
    using namespace shell::updater::testing;
    const fs::path dir = fs::temp_directory_path() / ("updater-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto key = make_key_pair(dir, "bench");
    std::string bytes(256u << 20, '\0');
    std::mt19937_64 random(3);
    // Filled eight bytes at a time from a fixed seed, so runs work on identical data; the size is
    // a multiple of 8 and no tail is left.
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const auto v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    const auto file = dir / "Tamberlo_2.6.0_x64-setup.exe";
    write_file(file, bytes);
    // make_key_pair reports no failure, so a minisign that cannot run is noticed here.
    if (!sign(key, file, dir / "bench.minisig")) {
        std::fprintf(stderr, "minisign could not sign\n");
        return 1;
    }
    auto public_key = parse_public_key(read_file(key.pub));
    auto signature = parse_signature(read_file(dir / "bench.minisig"));
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        auto verifier = Verifier::start(*public_key, *signature);
        // 256 MiB in pieces of 256 KiB makes 1024 updates.
        for (std::size_t at = 0; at < bytes.size(); at += 256 * 1024)
            (void)verifier->update(bytes.data() + at, std::min<std::size_t>(256 * 1024, bytes.size() - at));
        const bool ok = verifier->finish().has_value();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Counts in millions of bytes, so the file is about 268 MB here.
        const double rate = bytes.size() / 1e6 / seconds;
        std::printf("round %d: verified=%s %.0f MB in %.3f s = %.0f MB/s\n", round, ok ? "yes" : "NO", bytes.size() / 1e6,
                    seconds, rate);
        // A round that fails verification does not count; if all do, best stays 0 and the program
        // exits with 1.
        if (ok && rate > best) best = rate;
    }
    std::printf("prehashed verification: best %.0f MB/s (target 200 MB/s)\n", best);
    fs::remove_all(dir);
    return best > 0 ? 0 : 1;
}
