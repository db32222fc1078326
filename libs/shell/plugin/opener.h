#pragma once
// The one road by which anything is handed to the system's "open" on a page's behalf: the opener
// plug-in's `open`, the application's commands that open folders or bookmarks, links of pages
// that ask for a new window, bookmarks, the presentation's folder button. Nothing else calls the
// system's open.
//
// Allowed: http and https addresses with a host; `tel:`; `mailto:` without attachment
// parameters; folders, and files of kinds that only show content (documents, pictures, text,
// media), inside the file-system scope, that exist and have an extension. The system shell adds
// ".exe" and friends to a name without one, so an extension-less file is never opened.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/open_path.h"

namespace shell {
class App;
}

namespace shell::plugin {

// An http or https address with a host: what a page's link to a new window may open.
bool is_web_address(std::string_view text);

// What would be handed to the system for `target` (a checked, normal path or the address), or
// "not allowed to open: <target>".
base::Result<std::string> checked_open_target(App& app, const std::string& target);

// Checks `target` as above and opens it; the system's failure reads "failed to open target: ...".
base::Status open_for_page(App& app, const std::string& target);

// The rule for a target the user stored (a toolbar bookmark), also used to judge a bookmark's
// path elsewhere. Pages can write toolbar.json, so "stored" proves nothing about who chose it:
// - an address as for pages;
// - a path that a page could have written (it, or where its links lead, lies in the file-system
//   scope) only as a folder or a content file, as for pages;
// - any other path only when it exists as a folder or a file (a program the user picked runs).
// What is refused reads "not allowed to open: <target>".
struct OpenTarget {
    std::string text;  // the normal path, or the address
    OpenKind kind;
};
base::Result<OpenTarget> checked_bookmark_target(App& app, const std::string& target);

// Checks `target` with the bookmark rule and opens it.
base::Status open_stored_bookmark(App& app, const std::string& target);

// A folder the application itself names (never page text), opened by its verified path.
base::Status open_folder(const std::filesystem::path& folder);

}  // namespace shell::plugin
