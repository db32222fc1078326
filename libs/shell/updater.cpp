/*
 * Takes a release from feed text to a started installer. check() stores a newer release under a
 * fresh id, and download() and install() find it again by that id. download() sends the received
 * pieces both to the file and to the verifier, then rereads the sealed file before the held entry
 * gets it; install() refuses an entry that has not come that far. mutex_ guards the map of held
 * updates, an entry's own mutex guards its download state, and the counter cancels_ carries
 * cancel() to running transfers.
 */
#include "shell/updater.h"

#include <nlohmann/json.hpp>

#include "shell/http.h"
#include "shell/updater_minisign.h"

namespace shell::updater {

namespace {

// An installer larger than this is not one of ours.
constexpr std::uint64_t kMaxInstallerBytes = 1024ull * 1024 * 1024;

// A missing member, one of another type and an empty text give the same error; `where` completes
// its wording. The type is tested before get_ref, which throws on a mismatch.
base::Result<std::string> text_member(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return base::fail("the update feed has no `" + std::string(key) + "` text" + where);
    return it->get<std::string>();
}

// A member of the wrong type counts as absent, so odd notes or dates do not cost the user the
// update.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Spelled out as ASCII ranges so the locale has no say. Slashes, backslashes, colons and "%" are
// left out, so an accepted name cannot point into another folder.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool version_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

base::Result<Release> parse_feed(std::string_view json_text, std::string_view platform) {
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next line tests.
    auto feed = nlohmann::json::parse(json_text, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) return base::fail("the update feed is not a JSON object");
    Release release;
    auto version = text_member(feed, "version", "");
    if (!version) return base::fail(version.error());
    release.version = *version;
    release.notes = optional_text(feed, "notes");
    release.date = optional_text(feed, "pub_date");
    auto platforms = feed.find("platforms");
    if (platforms == feed.end() || !platforms->is_object()) return base::fail("the update feed lists no platforms");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return base::fail("the update feed has no installer for " + std::string(platform));
    const std::string where = " for " + std::string(platform);
    auto url = text_member(*entry, "url", where);
    if (!url) return base::fail(url.error());
    auto signature = text_member(*entry, "signature", where);
    if (!signature) return base::fail(signature.error());
    release.url = *url;
    release.signature = *signature;
    return release;
}

base::Result<std::string> installer_file_name(std::string_view url) {
    auto path = url;
    if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // More than 4 characters means something stands before ".exe". The comparison is
    // case-sensitive, so ".EXE" is refused.
    bool ok = name.size() > 4 && name.size() <= 128 && name.ends_with(".exe") && name.front() != '.';
    for (char c : name) ok = ok && name_char(c);
    if (!ok) return base::fail("the installer's address does not end in a plain .exe file name");
    return std::string(name);
}

bool names_version(std::string_view file_name, std::string_view version) {
    // find() would report an empty version in any name, so it is ruled out first.
    if (version.empty()) return false;
    // A failed match does not end the search. In "x-12.6.0-2.6.0.exe" the version "2.6.0" is first
    // found at 3, after a "1", and rejected; the next match at 9 follows "-" and ends before
    // ".exe", so it counts.
    for (auto at = file_name.find(version); at != std::string_view::npos; at = file_name.find(version, at + 1)) {
        const bool starts = at == 0 || !version_char(file_name[at - 1]);
        // One past the match. The size is compared first below, so file_name[end] is not read
        // beyond the name. In "x_2.6.0_y.exe" end is 7, and "_" closes the version.
        const auto end = at + version.size();
        // "2.6.0" must not be the start of "2.6.01" or "2.6.0.1"; ".exe" may follow.
        const bool ends = end == file_name.size() || file_name.substr(end) == ".exe" ||
                          (!version_char(file_name[end]) && file_name[end] != '.');
        if (starts && ends) return true;
    }
    return false;
}

bool comment_names_file(std::string_view trusted_comment, std::string_view file_name) {
    while (true) {
        auto tab = trusted_comment.find('\t');
        // Without a further tab this takes the whole rest, so the last field is compared too
        // before the loop gives up.
        auto field = trusted_comment.substr(0, tab);
        if (field.starts_with("file:") && field.substr(5) == file_name) return true;
        if (tab == std::string_view::npos) return false;
        trusted_comment.remove_prefix(tab + 1);
    }
}

// Mode names must match exactly. No default is assumed for an unknown one, and since install() is
// what asks, such a setting shows up only after the download.
base::Result<std::string> installer_arguments(std::string_view install_mode) {
    if (install_mode == "passive") return std::string("/P");
    if (install_mode == "quiet") return std::string("/S");
    if (install_mode == "basicUi") return std::string();
    return base::fail("unknown install mode " + std::string(install_mode));
}

std::string_view refusal_name(Refusal refusal) {
    switch (refusal) {
    case Refusal::Signature: return "signature";
    case Refusal::Size: return "size";
    case Refusal::Interrupted: return "interrupted";
    case Refusal::Redirected: return "redirected";
    case Refusal::TooSlow: return "tooSlow";
    case Refusal::Cancelled: return "cancelled";
    // Leaves the switch for the shared return below, which also gives a value outside the
    // enumeration a name.
    case Refusal::Other: break;
    }
    return "other";
}

namespace {

std::unexpected<DownloadError> refused(Refusal reason, std::string text) {
    return std::unexpected(DownloadError{reason, std::move(text)});
}

// The client's own failure: out of time, cancelled, or the connection broke.
Refusal transfer_refusal(std::string_view error) {
    // The client reports its failures as text, so the kind is told by how the text begins; both
    // constants must stay at the front of those messages.
    if (error.starts_with(http::kTimedOut)) return Refusal::TooSlow;
    if (error.starts_with(http::kCancelled)) return Refusal::Cancelled;
    return Refusal::Interrupted;
}

// Feed and installer requests get the same limits. With a 60 s floor, an announced 100,000,000
// bytes at 50,000 bytes per second add 2000 s, so that transfer may take 2060 s.
http::Request timed_request(std::string url, std::function<bool()> cancelled) {
    http::Request request;
    request.url = std::move(url);
    request.timeout = kStallLimit;
    request.total_timeout = kDeadlineFloor;
    request.floor_rate = kFloorRate;
    request.cancelled = std::move(cancelled);
    return request;
}

}  // namespace

// Compares a counter rather than a flag, so nothing has to be reset: a transfer begun at 3 ends
// once cancel() makes it 4, while one begun afterwards remembers 4 and runs. The function captures
// `this` and must not outlive the Updater.
std::function<bool()> Updater::cancel_flag() {
    const auto at_start = cancels_.load();
    return [this, at_start] { return cancels_.load() != at_start; };
}

// Takes no lock, so it gets through while download() holds an entry's mutex. It reaches the
// transfers under way whatever their id.
void Updater::cancel() { ++cancels_; }

// Owned jointly by the map and by the calls working on it. `file` and `downloaded` are set
// together, after verification has succeeded.
struct Updater::Held {
    std::mutex mutex;  // one download or install of this update at a time
    Release release;
    std::unique_ptr<InstallerFile> file;
    bool downloaded = false;
};

Updater::Updater(Setup setup, std::shared_ptr<http::Client> http, std::shared_ptr<Platform> platform)
    : setup_(std::move(setup)), http_(std::move(http)), platform_(std::move(platform)) {}

Updater::~Updater() = default;

// The first endpoint that delivers a text decides. A bad address or a failed transfer moves on to
// the next one, but an unusable feed or version ends the check with an error.
base::Result<std::optional<Update>> Updater::check() {
    if (setup_.endpoints.empty()) return base::fail("no update feed is configured in this build");
    // Checked before any request, because download() could not verify an installer without the
    // key.
    if (auto key = parse_public_key_base64(setup_.pubkey); !key)
        return base::fail(setup_.pubkey.empty() ? "no update key is configured in this build" : key.error());
    if (!setup_.is_newer) return base::fail("the updater cannot compare versions");
    std::string last_error;
    for (const auto& endpoint : setup_.endpoints) {
        if (auto url = http::parse_url(endpoint); !url) {
            last_error = url.error();
            continue;
        }
        http::Request request = timed_request(endpoint, cancel_flag());
        request.headers = {{"Accept", "application/json"}};
        auto text = http::get_text(*http_, request, kMaxFeedBytes);
        if (!text) {
            last_error = text.error();
            continue;
        }
        auto release = parse_feed(*text);
        if (!release) return base::fail(release.error());
        auto newer = setup_.is_newer(release->version, setup_.current_version);
        if (!newer) return base::fail(newer.error());
        // Success with an empty optional: the feed was read and offers nothing newer. An error
        // would mean the check itself failed.
        if (!*newer) return std::optional<Update>();
        auto held = std::make_shared<Held>();
        // Copied, because the return below moves the release out.
        held->release = *release;
        // Locked only after the network work, so a slow feed does not hold up calls for other
        // updates.
        std::lock_guard lock(mutex_);
        // Ids only rise, so the map's first entry is the oldest and is the one the loop below
        // drops: with eight held, a ninth pushes out the lowest id.
        const auto rid = next_rid_++;
        held_[rid] = std::move(held);
        while (held_.size() > kMaxHeld) held_.erase(held_.begin());
        return std::optional<Update>(Update{rid, setup_.current_version, std::move(*release)});
    }
    return base::fail(last_error);
}

// Hands out shared ownership, so an entry released or pushed out meanwhile lives on until the call
// using it returns.
std::shared_ptr<Updater::Held> Updater::held(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(rid);
    return it == held_.end() ? nullptr : it->second;
}

void Updater::release(std::uint64_t rid) {
    // Declared before the lock and therefore destroyed after it: if this was the last owner, the
    // file is cleaned up with mutex_ already free.
    std::shared_ptr<Held> dropped;
    std::lock_guard lock(mutex_);
    if (auto it = held_.find(rid); it != held_.end()) {
        dropped = std::move(it->second);
        held_.erase(it);
    }
}

// Runs with the entry's mutex held throughout, so on_event must not call download() or install()
// for the same id. A return before the file is handed to the entry destroys the local file object.
std::expected<void, DownloadError> Updater::download(std::uint64_t rid,
                                                    const std::function<void(const DownloadEvent&)>& on_event) {
    // Taken before waiting for the entry's mutex, so a cancel() during that wait counts as well.
    auto cancelled = cancel_flag();
    auto held = this->held(rid);
    if (!held) return refused(Refusal::Other, "no update is held under the id " + std::to_string(rid));
    std::lock_guard lock(held->mutex);
    if (held->downloaded) return {};
    const auto& release = held->release;

    // Everything that can be checked before a byte is fetched.
    if (auto url = http::parse_url(release.url); !url) return refused(Refusal::Other, url.error());
    auto name = installer_file_name(release.url);
    if (!name) return refused(Refusal::Other, name.error());
    // Together with the trusted comment below, this ties the feed's version to the signed file
    // name: an older installer offered as 2.6.0 fails here under its own name and there under a
    // changed one.
    if (!names_version(*name, release.version))
        return refused(Refusal::Other, "the installer " + *name + " does not carry the version " + release.version);
    auto key = parse_public_key_base64(setup_.pubkey);
    if (!key) return refused(Refusal::Signature, key.error());
    auto signature = parse_signature(release.signature);
    if (!signature) return refused(Refusal::Signature, signature.error());
    // The comment is not yet proven at this point; Verifier::start checks its signature next,
    // still before the transfer.
    if (!comment_names_file(signature->trusted_comment, *name))
        return refused(Refusal::Signature, "the signature's trusted comment does not name the installer " + *name);
    auto verifier = Verifier::start(*key, *signature);
    if (!verifier) return refused(Refusal::Signature, verifier.error());
    auto file = platform_->create_file(*name);
    if (!file) return refused(Refusal::Other, file.error());

    std::optional<std::uint64_t> length;
    std::uint64_t received = 0;
    // Our own refusals inside the transfer; anything else is the client's.
    std::optional<Refusal> reason;
    // The client hands back only a text, so the reason is noted on the side and picked up once
    // get() has returned.
    const auto refuse = [&](Refusal r, std::string text) -> base::Status {
        reason = r;
        return base::fail(std::move(text));
    };
    auto got = http_->get(
        timed_request(release.url, cancelled),
        [&](const http::Head& head) -> base::Status {
            if (head.status >= 300 && head.status <= 399)
                return refuse(Refusal::Redirected, release.url + " answered HTTP " + std::to_string(head.status));
            if (head.status < 200 || head.status > 299)
                return refuse(Refusal::Interrupted, release.url + " answered HTTP " + std::to_string(head.status));
            if (head.content_length && *head.content_length > kMaxInstallerBytes)
                return refuse(Refusal::Size, "the installer is larger than " + std::to_string(kMaxInstallerBytes) + " bytes");
            // Stays empty when the server announces no size; then the overall maximum and the
            // signature are what limit the transfer.
            length = head.content_length;
            on_event({DownloadEvent::Kind::Started, length, 0});
            return {};
        },
        [&](const char* data, std::size_t size) -> base::Status {
            // Counted before writing, so a surplus piece never reaches the file: with 1000 bytes
            // announced and 900 received, a piece of 200 makes 1100 and is refused.
            received += size;
            if (received > kMaxInstallerBytes || (length && received > *length))
                return refuse(Refusal::Size, "the installer is longer than announced");
            if (auto wrote = (*file)->write(data, size); !wrote) return refuse(Refusal::Other, wrote.error());
            if (auto hashed = verifier->update(data, size); !hashed)
                return refuse(Refusal::Signature, "the installer's signature check failed: " + hashed.error());
            // Carries the size of this piece, not the running total; the receiver adds them up.
            on_event({DownloadEvent::Kind::Progress, std::nullopt, size});
            return {};
        });
    if (!got) return refused(reason.value_or(transfer_refusal(got.error())), got.error());
    // Catches a transfer that ended early without an error; one that is too long was refused piece
    // by piece above.
    if (length && received != *length)
        return refused(Refusal::Interrupted, "the download ended after " + std::to_string(received) + " of " + std::to_string(*length) +
                          " bytes");
    // finish() also stores the digest that the reread below is compared with, so it has to come
    // first.
    if (auto verified = verifier->finish(); !verified)
        return refused(Refusal::Signature, "the installer failed its signature check: " + verified.error());

    // Checked once more through the handle that stays open until the installer has started.
    if (auto sealed = (*file)->seal(); !sealed) return refused(Refusal::Other, sealed.error());
    Blake2b512 again;
    std::vector<char> buffer(256 * 1024);
    std::uint64_t reread = 0;
    for (;;) {
        auto n = (*file)->read(buffer.data(), buffer.size());
        if (!n) return refused(Refusal::Other, n.error());
        if (*n == 0) break;
        again.update(buffer.data(), *n);
        reread += *n;
    }
    if (reread != received || again.finish() != verifier->digest())
        return refused(Refusal::Signature, "the installer changed on disk after it was verified");
    held->file = std::move(*file);
    held->downloaded = true;
    on_event({DownloadEvent::Kind::Finished, std::nullopt, 0});
    return {};
}

std::expected<Update, InstallError> Updater::install(std::uint64_t rid) {
    auto held = this->held(rid);
    if (!held) return std::unexpected(InstallError{"no update is held under the id " + std::to_string(rid), {}});
    std::lock_guard lock(held->mutex);
    // Having waited for the mutex, this sees the outcome of a download that was still running.
    if (!held->downloaded || !held->file)
        return std::unexpected(InstallError{"the update has not been downloaded yet", {}});
    auto arguments = installer_arguments(setup_.install_mode);
    if (!arguments) return std::unexpected(InstallError{arguments.error(), {}});
    // Here the error's `launch` part is filled in, which sets a failed start apart from the
    // refusals above. The entry keeps its file, so install() can be called again.
    if (auto launched = platform_->launch(held->file->path(), *arguments); !launched)
        return std::unexpected(InstallError{launched.error().message, launched.error()});
    held->file->keep();
    return Update{rid, setup_.current_version, held->release};
}

#ifndef _WIN32
namespace {
// check() still works with this platform; download() stops at create_file, before the transfer,
// with Refusal::Other.
class MissingPlatform final : public Platform {
public:
    base::Result<std::unique_ptr<InstallerFile>> create_file(const std::string&) override {
        return base::fail("downloading updates is not available yet on this system");
    }
    std::expected<void, LaunchError> launch(const std::string&, const std::string&) override {
        return std::unexpected(LaunchError{std::nullopt, "starting installers is not available yet on this system"});
    }
};
}  // namespace

std::shared_ptr<Platform> system_platform(const std::filesystem::path&) { return std::make_shared<MissingPlatform>(); }
#endif

}  // namespace shell::updater
