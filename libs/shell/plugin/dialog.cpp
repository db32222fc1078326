/*
 * Turns a page's dialog calls into requests for a Backend and its answers back into JSON. Each
 * command unwraps the arguments, validates them into a MessageRequest or PickRequest, and only
 * then shows the dialog, so a malformed call fails before the user sees anything. Picked paths are
 * also added to the App's file-system scope before they are returned. The Backend is shared per
 * App, created on first use and replaceable, with a mutex around the pointer because commands run
 * on pool threads.
 */
#include "shell/plugin/dialog.h"

#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/scope.h"

namespace shell::plugin {

namespace dialog {

namespace {

using nlohmann::json;

// Kept in the App's managed state. The mutex guards the pointer, not the calls made through it; a
// null pointer means the platform's backend is still to be made.
struct BackendSlot {
    std::mutex mutex;
    std::shared_ptr<Backend> backend;
};

// Two first calls may arrive together on different threads. The second look, under the lock, lets
// the later one find the slot the earlier one made instead of managing another.
BackendSlot& slot(App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<BackendSlot>()) return *found;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<BackendSlot>()) return *found;
    return app.manage<BackendSlot>();
}

// Hands out a shared pointer and releases the lock before any dialog is shown. A dialog that waits
// for minutes thus blocks no other call, and its backend stays alive if use_backend swaps it
// meanwhile. The platform's backend is made under the lock, so its construction must not ask for
// the current backend.
std::shared_ptr<Backend> backend(App& app) {
    auto& s = slot(app);
    std::lock_guard lock(s.mutex);
    if (!s.backend) s.backend = make_platform_backend(app);
    return s.backend;
}

// Pages send the fields directly or, as some page libraries do, inside "options".
Call options_of(const Call& call) {
    // Works on a copy, so the nested object is read from the original while the copy's arguments
    // are overwritten. When "options" is an object, fields beside it are ignored: {"title": "B",
    // "options": {"title": "A"}} yields "A".
    Call view = call;
    if (auto it = call.args.find("options"); it != call.args.end() && it->is_object()) view.args = *it;
    return view;
}

base::Result<MessageKind> read_kind(const Call& call) {
    auto kind = optional_string(call, "kind");
    if (!kind) return base::fail(kind.error());
    if (!*kind || **kind == "info") return MessageKind::Info;
    if (**kind == "warning") return MessageKind::Warning;
    if (**kind == "error") return MessageKind::Error;
    return base::fail(invalid_arg_text(
        call, "kind", "unknown variant `" + **kind + "`, expected one of `info`, `warning`, `error`"));
}

base::Result<MessageRequest> read_message(const Call& call, Buttons buttons) {
    MessageRequest request;
    request.buttons = buttons;
    auto message = required_string(call, "message");
    if (!message) return base::fail(message.error());
    request.message = std::move(*message);
    auto title = optional_string(call, "title");
    if (!title) return base::fail(title.error());
    // Only a missing title falls back to the product name; an empty one that was given stays
    // empty.
    request.title = title->value_or(call.app.identity().product_name);
    auto kind = read_kind(call);
    if (!kind) return base::fail(kind.error());
    request.kind = *kind;
    auto ok = optional_string(call, "okLabel");
    if (!ok) return base::fail(ok.error());
    request.ok_label = std::move(*ok);
    // A box with a lone OK has no refusing button, so its cancelLabel is not even read and cannot
    // cause an error.
    if (buttons != Buttons::Ok) {
        auto cancel = optional_string(call, "cancelLabel");
        if (!cancel) return base::fail(cancel.error());
        request.cancel_label = std::move(*cancel);
    }
    return request;
}

// An extension names one pattern of the system's filter: no separators or wildcards inside it.
bool plain_extension(std::string_view ext) {
    if (ext == "*") return true;
    if (ext.empty()) return false;
    // The null character needs its own search: a literal passed as a C string ends at the first
    // one, so it could not be part of the list.
    return ext.find_first_of(";*?/\\\"<>|:") == std::string_view::npos && ext.find('\0') == std::string_view::npos;
}

// One bad entry rejects the whole list; no filters at all gives an empty list.
base::Result<std::vector<FileFilter>> read_filters(const Call& call) {
    std::vector<FileFilter> filters;
    auto value = optional(call, "filters");
    if (!value) return filters;
    auto bad = [&](const std::string& what) { return base::fail(invalid_arg_text(call, "filters", what)); };
    if (!value->is_array()) return bad(std::string("invalid type: ") + value->type_name() + ", expected a sequence");
    for (const auto& item : *value) {
        if (!item.is_object()) return bad("each filter must be an object with `name` and `extensions`");
        auto name = item.find("name");
        if (name == item.end() || !name->is_string()) return bad("missing field `name`");
        auto exts = item.find("extensions");
        if (exts == item.end() || !exts->is_array()) return bad("missing field `extensions`");
        FileFilter filter{name->get<std::string>(), {}};
        for (const auto& ext : *exts) {
            if (!ext.is_string()) return bad("an extension must be a string");
            std::string text = ext.get<std::string>();
            // Strips one prefix at most: "*.png" and ".png" become "png", "*.*" becomes "*", and a
            // lone "." becomes empty and is refused below. Inner dots pass, as in "tar.gz".
            if (text.starts_with("*.")) text.erase(0, 2);
            else if (text.starts_with(".")) text.erase(0, 1);
            if (!plain_extension(text)) return bad("unusable extension `" + ext.get<std::string>() + "`");
            filter.extensions.push_back(std::move(text));
        }
        if (filter.extensions.empty()) return bad("the filter `" + filter.name + "` has no extensions");
        filters.push_back(std::move(filter));
    }
    return filters;
}

base::Result<PickRequest> read_pick(const Call& call, PickRequest::Mode mode) {
    PickRequest request;
    request.mode = mode;
    auto title = optional_string(call, "title");
    if (!title) return base::fail(title.error());
    request.title = std::move(*title);
    auto default_path = optional_string(call, "defaultPath");
    if (!default_path) return base::fail(default_path.error());
    // An empty defaultPath counts as not given.
    if (*default_path && !(*default_path)->empty()) request.default_path = path_from_text(**default_path);
    auto filters = read_filters(call);
    if (!filters) return base::fail(filters.error());
    request.filters = std::move(*filters);
    // For a save both flags stay false, whatever the page sent, so pick_command treats the result
    // as a single file.
    if (mode == PickRequest::Mode::Open) {
        auto multiple = optional_bool(call, "multiple");
        if (!multiple) return base::fail(multiple.error());
        request.multiple = multiple->value_or(false);
        auto directory = optional_bool(call, "directory");
        if (!directory) return base::fail(directory.error());
        request.directory = directory->value_or(false);
    }
    return request;
}

base::Result<json> message_command(Call& call, Buttons buttons) {
    const Call view = options_of(call);
    auto request = read_message(view, buttons);
    if (!request) return base::fail(request.error());
    auto pressed = backend(call.app)->show_message(call.label, *request);
    if (!pressed) return base::fail(pressed.error());
    if (buttons == Buttons::Ok) return json(nullptr);
    return json(*pressed);
}

base::Result<json> pick_command(Call& call, PickRequest::Mode mode) {
    const Call view = options_of(call);
    auto request = read_pick(view, mode);
    if (!request) return base::fail(request.error());
    auto picked = backend(call.app)->pick(call.label, *request);
    if (!picked) return base::fail(picked.error());
    // Cancelling is not an error: it answers null, even with multiple set, and leaves the scope
    // untouched. Returning here also guarantees that front() below has an element.
    if (picked->empty()) return json(nullptr);
    // What the user picked becomes reachable for the page's file-system calls; nothing else does.
    auto& scope = fs_scope(call.app);
    json paths = json::array();
    for (const auto& path : *picked) {
        if (request->directory)
            scope.allow_folder(path);
        else
            scope.allow_file(path);
        paths.push_back(path_to_text(path));
    }
    // The shape follows the request, not the number picked: with multiple set, one file still
    // answers an array of one.
    if (request->multiple) return paths;
    return paths.front();
}

}  // namespace

std::shared_ptr<Backend> current_backend(App& app) { return backend(app); }

// Calls already holding the old backend finish with it. Passing null makes the next call create
// the platform's backend again.
void use_backend(App& app, std::shared_ptr<Backend> replacement) {
    auto& s = slot(app);
    std::lock_guard lock(s.mutex);
    s.backend = std::move(replacement);
}

#ifndef _WIN32
namespace {
class Unavailable final : public Backend {
public:
    base::Result<bool> show_message(const std::string&, const MessageRequest&) override { return refuse(); }
    base::Result<std::vector<std::filesystem::path>> pick(const std::string&, const PickRequest&) override {
        return refuse();
    }

private:
    // Returning the bare error lets one helper serve both methods, whose results carry different
    // value types.
    static std::unexpected<std::string> refuse() { return base::fail("dialogs are not available on this platform"); }
};
}  // namespace

std::shared_ptr<Backend> make_platform_backend(App&) { return std::make_shared<Unavailable>(); }
#endif

}  // namespace dialog

void install_dialog(App& app) {
    using dialog::Buttons;
    using Mode = dialog::PickRequest::Mode;
    auto& r = registry(app);
    // Dialogs wait for the user: on the blocking pool, never on the main thread or a worker.
    r.add_blocking("dialog", "message", [](Call& call) { return dialog::message_command(call, Buttons::Ok); });
    // Both ask and confirm answer true or false and differ only in their buttons, while message
    // answers null.
    r.add_blocking("dialog", "ask", [](Call& call) { return dialog::message_command(call, Buttons::YesNo); });
    r.add_blocking("dialog", "confirm", [](Call& call) { return dialog::message_command(call, Buttons::OkCancel); });
    r.add_blocking("dialog", "open", [](Call& call) { return dialog::pick_command(call, Mode::Open); });
    r.add_blocking("dialog", "save", [](Call& call) { return dialog::pick_command(call, Mode::Save); });
}

}  // namespace shell::plugin
