#pragma once
// The updater: reads the signed feed, downloads the installer it names while checking its
// signature, and starts it. The file is written into a folder of the current user's only, held
// open against writers from the moment it is written until the installer has started, and checked
// again through that handle, so the bytes that run are the bytes that were verified.
//
// Feed (JSON): {"version": "2.6.0", "notes": "...", "pub_date": "...",
//               "platforms": {"windows-x86_64": {"url": "https://...", "signature": "<.minisig text>"}}}

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::http {
class Client;
}

namespace shell::updater {

inline constexpr char kPlatform[] = "windows-x86_64";
inline constexpr std::size_t kMaxFeedBytes = 1024 * 1024;

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::string url;
    std::string signature;  // the text of a .minisig file, or its Base64 text
};

// The feed's release for `platform`, or why the feed cannot be used.
base::Result<Release> parse_feed(std::string_view json_text, std::string_view platform = kPlatform);

// The installer's file name: the last segment of the address's path, letters, digits, ".", "_"
// and "-" only, ending in ".exe".
base::Result<std::string> installer_file_name(std::string_view url);
// True when `file_name` carries `version` as a whole part of the name ("x_2.6.0_y.exe", "x-2.6.0.exe").
bool names_version(std::string_view file_name, std::string_view version);
// True when one of the trusted comment's tab-separated fields is "file:<file_name>".
bool comment_names_file(std::string_view trusted_comment, std::string_view file_name);

// The installer's command line for an install mode: our installer knows "/P" (progress only) and
// "/S" (silent); "basicUi" asks the usual questions.
base::Result<std::string> installer_arguments(std::string_view install_mode);

struct Setup {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of the minisign public-key file; empty: updates are refused
    std::string install_mode;
    std::string current_version;
    // True when `candidate` is a later version than `current`; an error for unreadable text.
    std::function<base::Result<bool>(const std::string& candidate, const std::string& current)> is_newer;
};

// The installer's file while it is written and afterwards.
class InstallerFile {
public:
    virtual ~InstallerFile() = default;
    virtual base::Status write(const void* data, std::size_t size) = 0;
    // Ends writing; from now on the file is held open for reading and nobody may write it.
    virtual base::Status seal() = 0;
    // Reads the sealed file from the start on the first call, onwards after; 0 at its end.
    virtual base::Result<std::size_t> read(void* buffer, std::size_t size) = 0;
    virtual std::string path() const = 0;  // UTF-8
    // The installer has started from the file: leave it in place when this object goes.
    virtual void keep() = 0;
};

struct LaunchError {
    std::optional<long> code;  // the system's error number
    std::string message;       // the system's description
};

class Platform {
public:
    virtual ~Platform() = default;
    // A new file of this name in a new folder that only the current user can open.
    virtual base::Result<std::unique_ptr<InstallerFile>> create_file(const std::string& file_name) = 0;
    // Starts the installer and returns once it has started.
    virtual std::expected<void, LaunchError> launch(const std::string& path, const std::string& arguments) = 0;
};

// The system's files and launcher; downloads go into folders below `downloads`. On other systems
// than Windows every operation answers "... not available yet".
std::shared_ptr<Platform> system_platform(const std::filesystem::path& downloads);

// What check answers: the held update's id and its description.
struct Update {
    std::uint64_t rid = 0;
    std::string current_version;
    Release release;
};

struct DownloadEvent {
    enum class Kind { Started, Progress, Finished } kind = Kind::Started;
    std::optional<std::uint64_t> content_length;  // Started
    std::size_t chunk_length = 0;                 // Progress
};

// Why a download was refused, for the page to say in its own words.
enum class Refusal { Signature, Size, Interrupted, Redirected, TooSlow, Cancelled, Other };
// "signature", "size", "interrupted", "redirected", "tooSlow", "cancelled", "other".
std::string_view refusal_name(Refusal refusal);

struct DownloadError {
    Refusal reason = Refusal::Other;
    std::string text;
};

// Transfers may take kDeadlineFloor plus the announced size at kFloorRate, and no byte may take
// longer than kStallLimit: a server that crawls or stalls ends the transfer with Refusal::TooSlow.
// The floor and the stall limit are build settings (updater_limits.cpp): 60 s and 30 s in a
// release, a few seconds in the test build, whose crawling servers then end soon.
extern const std::chrono::seconds kDeadlineFloor;
inline constexpr std::uint64_t kFloorRate = 50'000;  // bytes per second
extern const std::chrono::seconds kStallLimit;

struct InstallError {
    std::string text;                   // every failure but the start itself
    std::optional<LaunchError> launch;  // the installer could not be started
};

class Updater {
public:
    Updater(Setup setup, std::shared_ptr<http::Client> http, std::shared_ptr<Platform> platform);
    ~Updater();

    // Asks the feed; none when its version is not above the running one.
    base::Result<std::optional<Update>> check();
    // Downloads and verifies the held update's installer; a second call after success does nothing.
    // What was received of a refused one is removed.
    std::expected<void, DownloadError> download(std::uint64_t rid,
                                                const std::function<void(const DownloadEvent&)>& on_event);
    // Ends the checks and downloads under way at their next piece (a stalled one at the stall
    // limit at the latest): they fail with Refusal::Cancelled (a check with a kCancelled text).
    void cancel();
    // Starts the downloaded installer and answers what was started. On success the caller hands
    // over (the program ends).
    std::expected<Update, InstallError> install(std::uint64_t rid);
    // Forgets a held update (and its file).
    void release(std::uint64_t rid);

    // Held updates are bounded: the oldest is dropped beyond this many.
    static constexpr std::size_t kMaxHeld = 8;

private:
    struct Held;
    std::shared_ptr<Held> held(std::uint64_t rid);

    Setup setup_;
    std::shared_ptr<http::Client> http_;
    std::shared_ptr<Platform> platform_;
    // A transfer started under one value ends when cancel() moves it on.
    std::function<bool()> cancel_flag();

    std::mutex mutex_;
    std::atomic<std::uint64_t> cancels_{0};
    std::uint64_t next_rid_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Held>> held_;
};

// What the updater plug-in's commands use, managed by the application that offers updates.
// Without it every command answers "updates are not available in this build".
struct Service {
    std::shared_ptr<Updater> updater;
    // The installer has started: log, flush, the before-exit hook, end of the process.
    std::function<void(const Update& started)> hand_over;
    // The installer could not start: the error the page gets (a text or an error value).
    std::function<std::string(const LaunchError& error)> launch_failed;
};

}  // namespace shell::updater
