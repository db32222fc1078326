#pragma once
// The one road by which anything is handed to the system's "open" on a page's behalf: the opener
// plug-in's `open`, the application's commands that open folders or bookmarks, links of pages
// that ask for a new window. Nothing else calls the system's open.
//
// Allowed: http and https addresses with a host; `tel:`; `mailto:` without attachment
// parameters; folders, and files of kinds that only show content (documents, pictures, text,
// media), inside the file-system scope, that exist and have an extension. The system shell adds
// ".exe" and friends to a name without one, so an extension-less file is never opened.

#include <string>
#include <string_view>

#include "base/result.h"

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

// A bookmark the user stored, already checked against the stored ones by the toolbar: opened with
// the system's "open" and no arguments, whatever its kind (a stored program runs).
base::Status open_stored_bookmark(const std::string& target);

}  // namespace shell::plugin
