#pragma once
// A store root in a fresh temporary folder, and the file helpers the store's tests share with
// the Wine tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/powerpoint/storage/files.h"
#include "desktop/powerpoint/storage/store.h"

namespace tamberlo_desktop_lib::powerpoint_storage::testing {

inline constexpr char kDocument[] = "0123456789abcdef0123456789abcdef";
inline constexpr char kDocumentUpper[] = "0123456789ABCDEF0123456789ABCDEF";
inline constexpr char kSlide[] =
    R"({"version":1,"snapshot":{"schema":{"v":2},"store":{"shape:a":{"x":1}}}})";

class StoreFolder : public ::testing::Test {
public:
    void SetUp() override {
        static std::atomic<int> serial{0};
        base_ = std::filesystem::temp_directory_path() /
                ("tamberlo-annotations-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(serial++));
        root_ = base_ / "roaming" / "powerpoint-annotations" / "v1";
        document_ = root_ / kDocument;
    }
    void TearDown() override {
        // No clean-up of this test may run on into the next one (and log there).
        EXPECT_TRUE(eventually([] { return cleanups_running() == 0; }));
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    static void put(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string get(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The names in a folder, sorted; empty when it does not exist.
    static std::vector<std::string> names(const std::filesystem::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Removes a folder that a clean-up thread may be deleting at the same time.
    static void wipe(const std::filesystem::path& folder) {
        std::error_code ec;
        ASSERT_TRUE(eventually([&] { return std::filesystem::remove_all(folder, ec), !ec; }))
            << ec.message();
    }
    // Waits up to 10 s for a condition that another thread makes true.
    static bool eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::filesystem::path base_, root_, document_;
    std::shared_ptr<Files> files_ = system_files();
};

// The real files, with renames that can be made to fail, and a record of the waits between them.
class FlakyRenames final : public ForwardingFiles {
public:
    FlakyRenames() : ForwardingFiles(system_files()) {}

    int refusals = 0;        // renames to refuse before one goes through
    bool transient = true;   // as a sharing violation (retried) or as another error (not)
    std::vector<int> slept;  // milliseconds of each wait
    std::vector<std::filesystem::path> temporaries;  // what was renamed from
    int attempts = 0;

    OsResult<void> replace(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        ++attempts;
        temporaries.push_back(from);
        if (refusals > 0) {
            --refusals;
            OsError error{
                os_error_text(transient ? "The process cannot access the file" : "Disk full",
                              transient ? 32 : 112)};
            error.transient = transient;
            return std::unexpected(error);
        }
        return inner_->replace(from, to);
    }
    void sleep(std::chrono::milliseconds duration) override {
        slept.push_back(static_cast<int>(duration.count()));
    }
};

}  // namespace tamberlo_desktop_lib::powerpoint_storage::testing
