// Timings of bookmark icons under Windows (Wine here): a cached website icon, an uncached one from
// a loopback server, and a file icon from the shell. Prints the median of each.

#include "shell/http_test_server_win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "desktop/window/toolbar/icons/favicon.h"
#include "desktop/window/toolbar/icons/file_icon.h"
#include "shell/http.h"

namespace fv = tamberlo_desktop_lib::favicon;
namespace fs = std::filesystem;

// Calls fn with the run's index and times each call on its own, so the vector's growth stays
// outside the measured span. After sorting it takes the element at size / 2: for 20 runs that is
// index 10, the upper of the two middle values. At least one run is needed, since an empty vector
// has no element to take.
template <class F>
double median_ms(int runs, F&& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn(i);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int main() {
    shell::http::testing::LoopbackServer server;
    // The explicit length 6 keeps the zero bytes, where a plain literal would end at the first
    // one. With the filler the body is 1006 bytes.
    const std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string(1000, 'x');
    server.answer("/favicon.ico", {200, ico, {"Content-Type: image/x-icon"}});
    const fs::path dir = fs::temp_directory_path() / "favicon-bench";
    fs::remove_all(dir);
    fv::LookupEnv env;
    env.cache_dir = [&]() -> base::Result<fs::path> { return dir; };
    env.client = []() -> base::Result<std::shared_ptr<shell::http::Client>> { return shell::http::system_client(); };
    const std::string site = "http://" + server.host() + "/";
    const double uncached = median_ms(20, [&](int) {
        // Emptying the folder inside the timed call makes each of the 20 runs miss the cache, so
        // the figure includes the delete.
        fs::remove_all(dir);
        (void)fv::get_website_favicon_cached(env, site);
    });
    (void)fv::get_website_favicon_cached(env, site);
    // The untimed lookup just above has filled the cache again. Clearing the log after it leaves
    // the later count with just the requests made during the 200 cached runs.
    server.clear_log();
    const double cached = median_ms(200, [&](int) { (void)fv::get_website_favicon_cached(env, site); });
    const auto requests = server.seen().size();
    wchar_t exe[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::string path;
    for (DWORD i = 0; i < n; ++i) path += static_cast<char>(exe[i]);
    const double file_icon = median_ms(20, [&](int) { (void)tamberlo_desktop_lib::file_icon::get_local_file_icon(path); });
    std::printf("favicon cached lookup: median %.3f ms over 200 (requests meanwhile: %zu)\n", cached, requests);
    std::printf("favicon uncached lookup from loopback: median %.3f ms over 20\n", uncached);
    std::printf("file icon (%s road): median %.3f ms over 20\n",
                tamberlo_desktop_lib::file_icon::last_icon_road().c_str(), file_icon);
    fs::remove_all(dir);
    return 0;
}
