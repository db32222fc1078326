// The zoom's loader of the Magnification API against a fake library of our own: a
// Magnification.dll beside the program is never loaded; the one in the system folder is, and
// its functions are the ones called.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/window/screenzoom/screenzoom_mag.h"

namespace {

namespace fs = std::filesystem;
using tamberlo_desktop_lib::window::screenzoom::load_magnification;

fs::path module_dir() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

fs::path system_dir() {
    wchar_t path[MAX_PATH];
    ::GetSystemDirectoryW(path, MAX_PATH);
    return fs::path(path);
}

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Places the fake under the name of the real library, and takes it away again.
struct Placed {
    fs::path path;
    explicit Placed(const fs::path& dir) : path(dir / "Magnification.dll") {
        fs::copy_file(module_dir() / "fake_magnification.dll", path,
                      fs::copy_options::overwrite_existing);
    }
    ~Placed() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

struct Log {
    fs::path file = fs::temp_directory_path() / "tamberlo_fake_mag.log";
    Log() {
        fs::remove(file);
        ::SetEnvironmentVariableW(L"TAMBERLO_FAKE_MAG_LOG", file.wstring().c_str());
        _wputenv_s(L"TAMBERLO_FAKE_MAG_LOG", file.wstring().c_str());
    }
    ~Log() { fs::remove(file); }
};

TEST(MagnificationLoader, ALibraryBesideTheProgramIsNeverLoaded) {
    ASSERT_FALSE(fs::exists(system_dir() / "Magnification.dll"))
        << "this prefix has a Magnification.dll of its own";
    Log log;
    Placed beside(module_dir());
    auto api = load_magnification();
    EXPECT_FALSE(api->initialize());
    EXPECT_FALSE(api->set_fullscreen_transform(2.0f, 1, 2));
    EXPECT_TRUE(lines(log.file).empty()) << "the library beside the program ran";
}

TEST(MagnificationLoader, TheSystemFoldersLibraryIsLoadedAndCalled) {
    Log log;
    {
        Placed system(system_dir());
        auto api = load_magnification();
        EXPECT_TRUE(api->initialize());
        EXPECT_TRUE(api->set_fullscreen_transform(2.0f, -1440, 270));
        EXPECT_TRUE(api->set_fullscreen_transform(1.0f, 0, 0));
        EXPECT_TRUE(api->uninitialize());
        api.reset();  // frees the library, so that the file can go
    }
    EXPECT_EQ(lines(log.file), (std::vector<std::string>{"init", "transform 2.00 -1440 270",
                                                         "transform 1.00 0 0", "uninit"}));
    EXPECT_FALSE(fs::exists(system_dir() / "Magnification.dll"));
}

}  // namespace
