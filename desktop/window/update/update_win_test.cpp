#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/log.h"
#include "desktop/window/update/update.h"
#include "shell/main_loop.h"

namespace tamberlo_desktop_lib::window::update {
namespace {

namespace fs = std::filesystem;

// The installer that started the program still runs at first, and Windows keeps its file: the
// removal at start-up cannot take it then, and takes it once the file is free.
TEST(HandedOverInstallersWin, AnInstallerStillInUseAtStartUpIsRemovedOnceItIsFree) {
    const fs::path downloads = fs::temp_directory_path() / "tamberlo_update_win_test";
    fs::remove_all(downloads);
    fs::create_directories(downloads / "0123456789abcdef");
    const fs::path installer = downloads / "0123456789abcdef" / "Tamberlo_2.6.0_x64-setup.exe";
    std::ofstream(installer, std::ios::binary) << "an installer handed over";
    // As a running program's image is held: read, but neither written nor deleted by others.
    HANDLE running = ::CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);

    base::log::Capture log;
    auto loop = std::make_unique<shell::QueueLoop>();
    auto* queue = loop.get();
    shell::App app(shell::Identity{"P", "2.6.0", "id"}, shell::Paths{}, std::move(loop));
    EXPECT_FALSE(remove_handed_over_installers(downloads));
    EXPECT_TRUE(fs::exists(installer));
    remove_later(app, downloads, 1);
    queue->drain();
    EXPECT_TRUE(fs::exists(installer)) << "still held";
    ::CloseHandle(running);  // the installer has ended
    while (!fs::is_empty(downloads)) {
        queue->drain();
        std::this_thread::yield();
    }
    EXPECT_TRUE(fs::exists(downloads)) << "the folder itself stays for the next download";
    EXPECT_TRUE(log.contains("old installer removed"));
    fs::remove_all(downloads);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::update
