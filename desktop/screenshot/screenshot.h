#pragma once
// Screenshots of the monitor under the pointer into the user's screenshot folder, confirmed by
// a short toast or, on failure, by a notification; the folder setting in screenshot.json and
// its picker.
//
// The steps are portable and reach the system through Deps: the program's come from
// screenshot_win.cpp, tests give their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
namespace shell {
class Store;
class StoreCollection;
}  // namespace shell
namespace shell::webview {
struct MonitorInfo;
class Screen;
}  // namespace shell::webview

namespace tamberlo_desktop_lib::screenshot {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::screenshot";
inline constexpr char kStoreName[] = "screenshot.json";
inline constexpr char kSaveDirectoryKey[] = "saveDirectory";
inline constexpr char kNoScreen[] = "Could not find the screen under the pointer";
inline constexpr char kFolderUnavailable[] = "The selected screenshot folder is unavailable";
inline constexpr char kFilePrefix[] = "Tamberlo\xe9\xbc\xa0\xe6\xa0\x87\xe5\x8a\xa9\xe6\x89\x8b_";

enum class Language { Chinese, English };

// `lang` of config.json decides; without a text there, the application identifier does.
Language notice_language(const std::optional<nlohmann::json>& lang, std::string_view identifier);
Language notice_language(shell::StoreCollection& stores, std::string_view identifier);

struct Notices {
    const char* saved;         // the toast
    const char* failed_title;  // the notification's title
};
Notices notices(Language language);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime local_now();
// "Tamberlo鼠标助手_" + "%Y%m%d%H%M%S_%3f".
std::string file_stem(const LocalTime& time);
// stem.png for n = 0, else stem_n.png.
std::string candidate_name(std::string_view stem, std::uint64_t n);

// Whether two paths name the same folder, component by component.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Why an existing folder may not take screenshots (it is no plain folder, or it lies in or under
// one of protected_folders, links resolved), or nothing when it may.
std::optional<std::string> refused_folder(const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& protected_folders);

// The file system steps, with the system's error texts ("<text> (os error N)").
enum class Reserved { Created, Exists };
// Creates an empty file only when none exists, and closes it.
base::Result<Reserved> create_new_file(const std::filesystem::path& path);
base::Status create_folders(const std::filesystem::path& path);

struct Deps {
    std::shared_ptr<shell::StoreCollection> stores;
    std::string identifier;  // the application identifier
    std::shared_ptr<shell::webview::Screen> screen;
    std::function<base::Result<std::filesystem::path>()> desktop_folder;
    // Captures the monitor into the file (the reserved empty file is replaced).
    std::function<base::Status(const shell::webview::MonitorInfo&, const std::filesystem::path&)>
        capture_png;
    std::function<LocalTime()> now = local_now;
    // Hands the toast to the main thread; never fails (it logs its own trouble).
    std::function<void(const shell::webview::MonitorInfo&, const char* text)> toast;
    std::function<base::Status(const std::string& title, const std::string& body)> notify;
    // Folders that no screenshot goes into, nor below: the system's, the programs', the Startup
    // folders and the program's own data. A page can write saveDirectory, so it is checked at save.
    std::function<std::vector<std::filesystem::path>()> protected_folders = [] {
        return std::vector<std::filesystem::path>{};
    };
    // The folder picker owned by the window of the label, opening in `start` when given; none
    // when cancelled. Waits for the user.
    std::function<base::Result<std::optional<std::filesystem::path>>(
        const std::string& owner_label, const std::optional<std::filesystem::path>& start)>
        pick_folder;
};

// screenshot.json with its automatic saving off.
base::Result<std::shared_ptr<shell::Store>> open_store(shell::StoreCollection& stores);
// `saveDirectory` when it is an absolute path (existing or not), else the Desktop folder.
base::Result<std::filesystem::path> save_directory(const Deps& deps);
// The whole save with its toast or notification; the failure text is what the page is told.
// Runs on a blocking-pool worker.
base::Status save_screenshot(const Deps& deps);
// The picked folder's text, none when cancelled. Runs on a blocking-pool worker.
base::Result<std::optional<std::string>> choose_directory_job(const Deps& deps,
                                                              const std::string& owner_label);

}  // namespace tamberlo_desktop_lib::screenshot
