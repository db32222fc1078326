/*
 * Decides whether a path lies within a set of allowed folders and files, first by its written name
 * and then by where its links lead. Entries and candidates both pass through normal_absolute(),
 * after which whole components are compared. permits() needs both views to agree and refuses what
 * it cannot resolve; touches() is satisfied by either and answers true in doubt. The lists are
 * shared between threads under a mutex, which is released before any link is looked up on disk.
 */
#include "shell/plugin/scope.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "shell/app.h"

namespace shell::plugin {

namespace fs = std::filesystem;

namespace {

using Name = fs::path::string_type;

}  // namespace

namespace detail {
// Per platform: the Windows one ignores case the way the file system does.
bool same_name(const fs::path::string_type& a, const fs::path::string_type& b);
}  // namespace detail

namespace {

using detail::same_name;

// Drops the empty last part that a trailing slash leaves, so "/a/b/" and "/a/b" both give "/",
// "a", "b". A ".." is kept as it stands, which is why callers pass normal paths.
std::vector<Name> components(const fs::path& path) {
    std::vector<Name> out;
    for (const auto& part : path) {
        const Name& name = part.native();
        if (name.empty() || name == fs::path(".").native()) continue;
        out.push_back(name);
    }
    return out;
}

// CON, NUL, COM1, ... name devices in every folder, with any extension ("con.txt") and trailing
// spaces; opening one reaches the device, not a file. Checked on every platform, as the paths are
// Windows paths wherever the pages run.
bool device_name(const Name& name) {
    // Cuts at the first dot, then drops spaces: "con .txt" becomes "con " and then "con", while
    // "nul-report.txt" keeps "nul-report" and is no device.
    std::size_t end = name.find(Name::value_type('.'));
    if (end == Name::npos) end = name.size();
    while (end > 0 && name[end - 1] == Name::value_type(' ')) --end;
    // The shortest names compared below have three characters, the longest, "conout$", seven.
    if (end < 3 || end > 7) return false;
    std::string stem;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<std::uint32_t>(name[i]);
        // The superscript digits count as digits for COM and LPT.
        if (c == 0xB9 || c == 0xB2 || c == 0xB3) {
            // The test at the end asks only for a digit, so which one it was makes no difference.
            stem += '1';
            continue;
        }
        // No name compared below has a character beyond ASCII, and stopping here keeps the
        // argument of tolower in its valid range.
        if (c > 0x7f) return false;
        stem += static_cast<char>(std::tolower(static_cast<int>(c)));
    }
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" || stem == "conout$" ||
        stem == "clock$")
        return true;
    // Exactly four characters: "com0" and "lpt9" are devices, "com10" and "lpt" ordinary names.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

#ifdef _WIN32
// The name must not be empty, since back() is read; the caller skips empty parts. "." and ".."
// pass because normalising resolves them afterwards.
bool windows_name_ok(const Name& name) {
    if (name == L"." || name == L"..") return true;
    if (name.back() == L'.' || name.back() == L' ') return false;
    for (wchar_t c : name) {
        // The colon matters inside a name, where NTFS takes what follows as a stream of the file.
        if (c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) return false;
    }
    return true;
}
#endif

}  // namespace

std::optional<fs::path> normal_absolute(const fs::path& path) {
    if (path.empty() || !path.is_absolute()) return std::nullopt;
    const Name& text = path.native();
    // System calls stop at a zero character and would open a shorter path than the one judged.
    if (text.find(Name::value_type(0)) != Name::npos) return std::nullopt;
    // Checks the parts as written, before normalising could drop one: "/a/NUL/../b" is refused
    // although its normal form is "/a/b".
    for (const auto& part : path.relative_path()) {
        if (device_name(part.native())) return std::nullopt;
    }
#ifdef _WIN32
    // \\?\, \\.\ and \??\ skip the normalisation every other path gets; nothing of ours needs them.
    if (text.size() >= 4 && (text[0] == L'\\' || text[0] == L'/') &&
        (text[1] == L'\\' || text[1] == L'/' || text[1] == L'?') && (text[2] == L'?' || text[2] == L'.') &&
        (text[3] == L'\\' || text[3] == L'/'))
        return std::nullopt;
    // The root is left out, or the colon of "C:" would refuse every drive path.
    for (const auto& part : path.relative_path()) {
        const Name& name = part.native();
        if (!name.empty() && !windows_name_ok(name)) return std::nullopt;
    }
#endif
    return path.lexically_normal();
}

// A path is within itself, and an empty base holds nothing. "/app/data-evil" is not within
// "/app/data", because the component "data-evil" differs from "data" as a whole.
bool path_within(const fs::path& base, const fs::path& candidate) {
    const auto outer = components(base);
    const auto inner = components(candidate);
    if (outer.empty() || inner.size() < outer.size()) return false;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (!same_name(outer[i], inner[i])) return false;
    }
    return true;
}

bool same_path(const fs::path& a, const fs::path& b) {
    return components(a).size() == components(b).size() && path_within(a, b);
}

void FsScope::allow_folder(const fs::path& folder) {
    // An empty or relative entry would otherwise match relative to whatever the caller means.
    auto normal = normal_absolute(folder);
    // The entry is dropped without a word to the caller; folders() shows what was taken.
    if (!normal) return;
    std::lock_guard lock(mutex_);
    folders_.push_back(std::move(*normal));
}

void FsScope::allow_file(const fs::path& file) {
    auto normal = normal_absolute(file);
    if (!normal) return;
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(*normal));
}

std::vector<fs::path> FsScope::folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

std::vector<fs::path> FsScope::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

// The candidate must already be normal, and with resolve set it should be the real path, as only
// the entries are resolved here.
bool FsScope::contains(const fs::path& candidate, bool resolve) const {
    std::vector<fs::path> folders, files;
    {
        // Works on copies, so slow disk lookups below do not hold up other threads.
        std::lock_guard lock(mutex_);
        folders = folders_;
        files = files_;
    }
    for (const auto& folder : folders) {
        if (!resolve) {
            if (path_within(folder, candidate)) return true;
            continue;
        }
        // Resolved at every check, so a link that changes after the folder was allowed is seen. An
        // entry that cannot be resolved matches nothing.
        auto real = resolve_links(folder);
        if (real && path_within(*real, candidate)) return true;
    }
    for (const auto& file : files) {
        if (!resolve) {
            if (same_path(file, candidate)) return true;
            continue;
        }
        auto real = resolve_links(file);
        if (real && same_path(*real, candidate)) return true;
    }
    return false;
}

bool FsScope::permits(const fs::path& path) const {
    const auto normal = normal_absolute(path);
    if (!normal) return false;
    // A link outside the scope is refused here even if it leads inside.
    if (!contains(*normal, false)) return false;
    // Where the path really leads must be inside as well, or a link below an allowed folder
    // would reach anywhere.
    const auto real = resolve_links(*normal);
    return real && contains(*real, true);
}

bool FsScope::touches(const fs::path& path) const {
    const auto normal = normal_absolute(path);
    if (!normal) return true;
    // Tries the entries both as written and resolved, so a path spelled through a folder's real
    // location counts too.
    if (contains(*normal, false) || contains(*normal, true)) return true;
    const auto real = resolve_links(*normal);
    return !real || contains(*real, false) || contains(*real, true);
}

FsScope& fs_scope(App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<FsScope>()) return *found;
    std::lock_guard lock(creating);
    // Another thread may have made the scope while this one waited for the lock.
    if (auto* found = app.try_state<FsScope>()) return *found;
    auto& scope = app.manage<FsScope>();
    scope.allow_folder(app.paths().app_data);
    scope.allow_folder(app.paths().local_app_data);
    scope.allow_folder(app.paths().resources);
    return scope;
}

#ifndef _WIN32
bool detail::same_name(const Name& a, const Name& b) { return a == b; }

// Walks an absolute path part by part, putting a link's target in front of what is left. With
// "/a/l/x" and l leading to "../b", the walk stands at "/a" when it meets l, goes up to "/", then
// on to "/b" and "/b/x".
base::Result<fs::path> resolve_links(const fs::path& path) {
    constexpr int kMaxHops = 40;
    std::vector<fs::path> pending;  // components still to walk, last one first
    auto push_front = [&](const fs::path& p) {
        std::vector<fs::path> parts;
        for (const auto& part : p.relative_path()) parts.push_back(part);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
    };
    fs::path result = path.root_path();
    push_front(path);
    int hops = 0;
    bool missing = false;  // once a component is missing, nothing below it can be a link
    while (!pending.empty()) {
        const fs::path part = pending.back();
        pending.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Goes up from the resolved place, not from the link's name; the parent of the root is
            // the root.
            result = result.parent_path();
            continue;
        }
        fs::path next = result / part;
        if (!missing) {
            std::error_code ec;
            const auto status = fs::symlink_status(next, ec);
            // A missing part may also set ec, and that is no failure; anything else that cannot be
            // inspected is.
            if (ec && status.type() != fs::file_type::not_found)
                return base::fail("cannot inspect " + next.string() + ": " + ec.message());
            // A missing part is kept by name, so a file yet to be created has an answer, and a
            // dangling link yields the place its target would take.
            if (status.type() == fs::file_type::not_found) {
                missing = true;
            } else if (status.type() == fs::file_type::symlink) {
                // A link to itself comes round until the 41st hop fails.
                if (++hops > kMaxHops) return base::fail("too many links in " + path.string());
                const fs::path target = fs::read_symlink(next, ec);
                if (ec) return base::fail("cannot read the link " + next.string() + ": " + ec.message());
                // A relative target goes on from the folder holding the link, as result does not
                // yet include the link's name.
                if (target.is_absolute()) result = target.root_path();
                push_front(target);
                continue;
            }
        }
        result = std::move(next);
    }
    return result.lexically_normal();
}

bool is_link(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

base::Status remove_link(const fs::path& path) {
    std::error_code ec;
    // Removes a plain file or an empty folder just as well, so check is_link() first. False
    // without an error means nothing was there.
    if (!fs::remove(path, ec) || ec)
        return base::fail("cannot remove the link " + path.string() + ": " +
                          (ec ? ec.message() : std::string("it is gone")));
    return {};
}
#endif

}  // namespace shell::plugin
