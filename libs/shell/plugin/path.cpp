// The path plug-in: folder names and path text operations for pages. Nothing here touches a
// file; what a page may reach is the file-system plug-in's scope.

#include <string>
#include <vector>

#include "shell/plugin/folders.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// full_name puts this between the prefix and the command, so pages call "plugin:path|join".
constexpr std::string_view kKey = "path";

// Bounds on what one call may ask: far beyond any real path (Windows paths end at 32,767
// characters), and small enough that the library's path operations, which cost more than linear
// time in the number of components, answer at once.
constexpr std::size_t kMaxParts = 1024;
// Counted over all texts of one call together, so splitting a long path into many parts does not
// get past it.
constexpr std::size_t kMaxPathBytes = 32 * 1024;
// Counted as separators plus one for each text, so "/a/b" counts as three although it names two
// folders.
constexpr std::size_t kMaxComponents = 1024;

// Both slashes count on every platform, and a run such as "a//b" counts twice. The result may be
// higher than the real number of components but never lower, so the cap errs towards refusing.
std::size_t separators(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (c == '/' || c == '\\');
    return n;
}

// The caps above, for the texts of one call together; the argument readers' text when one is passed.
base::Status within_caps(const Call& call, std::string_view key, std::size_t bytes, std::size_t components) {
    // A text of exactly the cap passes: 32,768 bytes are accepted and 32,769 are not. Length is
    // tested first, so a text over both caps gets this message.
    if (bytes > kMaxPathBytes)
        return base::fail(invalid_arg_text(call, key, "the path is longer than " + std::to_string(kMaxPathBytes) + " bytes"));
    if (components > kMaxComponents)
        return base::fail(invalid_arg_text(call, key, "the path has more than " + std::to_string(kMaxComponents) +
                                                          " components"));
    return {};
}

// For commands that take one path. A missing key or a wrong type keeps the argument reader's own
// text, and the caps are tested only on a real string.
base::Result<std::string> capped_string(const Call& call, std::string_view key) {
    auto text = required_string(call, key);
    if (!text) return base::fail(text.error());
    if (auto capped = within_caps(call, key, text->size(), separators(*text) + 1); !capped)
        return base::fail(capped.error());
    return text;
}

// Reads a whole list or fails at the first problem in order. The caps apply to the sums: 1024
// parts of 31 bytes come to 31,744 bytes and 1024 components, which passes.
base::Result<std::vector<std::string>> string_list(const Call& call, std::string_view key) {
    // Looked at in place and counted before anything is copied: a page may send a million parts.
    const auto found = call.args.find(key);
    // Null is treated like a missing key. required() is called only for its error text, so the
    // wording matches the other commands.
    if (found == call.args.end() || found->is_null()) return base::fail(required(call, key).error());
    const nlohmann::json* value = &*found;
    if (!value->is_array()) return base::fail(invalid_arg_text(call, key, "expected an array of strings"));
    // Must come before the reserve below, whose size the page would otherwise choose.
    if (value->size() > kMaxParts)
        return base::fail(invalid_arg_text(call, key, "more than " + std::to_string(kMaxParts) + " parts"));
    std::size_t bytes = 0, components = 0;
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const auto& item : *value) {
        if (!item.is_string()) return base::fail(invalid_arg_text(call, key, "expected an array of strings"));
        const auto& text = item.get_ref<const std::string&>();
        bytes += text.size();
        components += separators(text) + 1;
        // Tested inside the loop, so an oversized list stops at the part that crosses a cap,
        // before that part is copied.
        if (auto capped = within_caps(call, key, bytes, components); !capped) return base::fail(capped.error());
        out.push_back(text);
    }
    return out;
}

// "a/b/" names "b" the way "a/b" does.
fs::path without_trailing_separator(fs::path path) {
    while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
    // A bare root such as "/" comes back unchanged. Its parent is itself, so without the
    // has_relative_path test the loop above would never end.
    return path;
}

// Works on the text alone: "x/link/../y" becomes "x/y" even where link leads elsewhere on disk.
// The "." stands in for an empty path, as when an empty list is joined.
std::string normal_text(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return normal.empty() ? "." : path_to_text(normal);
}

// An absolute part replaces what came before it, as the library's /= does: "a" and "/b" give "/b".
fs::path joined(const std::vector<std::string>& parts) {
    fs::path out;
    for (const auto& part : parts) out /= path_from_text(part);
    return out;
}

// The ending is taken off only when something remains: ".png" without ".png" stays ".png", while
// "png.png" without "png" becomes "png.". The comparison minds case. A root and ".." name no entry
// of their own and fail.
base::Result<std::string> path_basename(std::string_view text, const std::optional<std::string>& ext) {
    const fs::path path = without_trailing_separator(path_from_text(text));
    const fs::path name = path.filename();
    if (!path.has_relative_path() || name.empty() || name == "..") return base::fail("the path has no base name");
    std::string out = path_to_text(name);
    if (ext && !ext->empty() && out.size() > ext->size() && out.ends_with(*ext)) out.resize(out.size() - ext->size());
    return out;
}

// A single name such as "c.txt" gives an empty text, not an error; only a path without any name,
// such as "/", fails.
base::Result<std::string> path_dirname(std::string_view text) {
    const fs::path path = without_trailing_separator(path_from_text(text));
    if (!path.has_relative_path()) return base::fail("the path has no parent folder");
    return path_to_text(path.parent_path());
}

// The library's extension holds the dot, which is cut off: "b.tar.gz" gives "gz". A leading dot
// starts no extension, so ".hidden" gives an empty text.
std::string path_extname(std::string_view text) {
    const fs::path name = without_trailing_separator(path_from_text(text)).filename();
    const std::string ext = path_to_text(name.extension());
    return ext.starts_with('.') ? ext.substr(1) : ext;
}

}  // namespace

// Handlers added with add_blocking run on the App's blocking workers, the others on the thread
// that runs the call. Installing again on the same App replaces each handler.
void install_path(App& app) {
    auto& r = registry(app);
    r.add_blocking(kKey, "resolve_directory", [](Call& call) -> base::Result<json> {
        auto directory = required_string(call, "directory");
        if (!directory) return base::fail(directory.error());
        auto path = optional_string(call, "path");
        if (!path) return base::fail(path.error());
        // The path is capped before the folder is looked up, so an oversized one is refused even
        // when the folder name is unknown too.
        if (*path) {
            if (auto capped = within_caps(call, "path", (*path)->size(), separators(**path) + 1); !capped)
                return base::fail(capped.error());
        }
        auto folder = folder_by_name(call.app, *directory);
        if (!folder) return base::fail(folder.error());
        fs::path out = *folder;
        // An empty path is skipped, since appending it would leave a separator at the end of the
        // folder's name.
        if (*path && !(*path)->empty()) out /= path_from_text(**path);
        return json(normal_text(out));
    });
    r.add_sync(kKey, "basename", [](Call& call) -> base::Result<json> {
        auto path = capped_string(call, "path");
        if (!path) return base::fail(path.error());
        auto ext = optional_string(call, "ext");
        if (!ext) return base::fail(ext.error());
        auto out = path_basename(*path, *ext);
        if (!out) return base::fail(out.error());
        return json(*out);
    });
    r.add_sync(kKey, "dirname", [](Call& call) -> base::Result<json> {
        auto path = capped_string(call, "path");
        if (!path) return base::fail(path.error());
        auto out = path_dirname(*path);
        if (!out) return base::fail(out.error());
        return json(*out);
    });
    r.add_sync(kKey, "extname", [](Call& call) -> base::Result<json> {
        auto path = capped_string(call, "path");
        if (!path) return base::fail(path.error());
        return json(path_extname(*path));
    });
    // The answer follows the platform's rules: "/a" is absolute on POSIX, but on Windows a path
    // also needs a drive or a server name.
    r.add_sync(kKey, "is_absolute", [](Call& call) -> base::Result<json> {
        auto path = capped_string(call, "path");
        if (!path) return base::fail(path.error());
        return json(path_from_text(*path).is_absolute());
    });
    r.add_blocking(kKey, "join", [](Call& call) -> base::Result<json> {
        auto paths = string_list(call, "paths");
        if (!paths) return base::fail(paths.error());
        return json(normal_text(joined(*paths)));
    });
    r.add_blocking(kKey, "normalize", [](Call& call) -> base::Result<json> {
        auto path = capped_string(call, "path");
        if (!path) return base::fail(path.error());
        return json(normal_text(path_from_text(*path)));
    });
    // Like join, but the answer is made absolute. The parts are joined first, so one absolute part
    // is enough to leave the current folder out.
    r.add_blocking(kKey, "resolve", [](Call& call) -> base::Result<json> {
        auto paths = string_list(call, "paths");
        if (!paths) return base::fail(paths.error());
        fs::path out = joined(*paths);
        if (!out.is_absolute()) {
            std::error_code ec;
            // The form with an error code turns a failure, such as a current folder that was
            // deleted, into a refused call instead of an exception.
            const fs::path here = fs::current_path(ec);
            if (ec) return base::fail("cannot find the current folder: " + ec.message());
            out = here / out;
        }
        return json(normal_text(out));
    });
}

}  // namespace shell::plugin
