// Desktop notifications, shown as balloons of the tray icon. Windows needs no permission for them,
// so the permission commands answer "granted"; the tray shows one balloon at a time and keeps no
// list, so there is nothing pending or active to report or cancel, and channels do not exist on
// Windows. Those commands answer their empty results honestly rather than fail, because pages call
// them before and after every notification.

#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {

namespace {

using nlohmann::json;

struct Notice {
    std::string title;
    std::string body;
};

// One notification's fields, read from `fields` (the call's arguments, their "options", or an item
// of a batch); `key` names the place in error texts.
base::Result<Notice> read_notice(const Call& call, const json& fields, std::string_view key) {
    if (!fields.is_object())
        return base::fail(invalid_arg_text(call, key, std::string("invalid type: ") + fields.type_name() +
                                                          ", expected a notification object"));
    auto text = [&](const char* name, bool needed) -> base::Result<std::string> {
        auto it = fields.find(name);
        if (it == fields.end() || it->is_null()) {
            if (needed) return base::fail(invalid_arg_text(call, key, std::string("missing field `") + name + "`"));
            return std::string();
        }
        if (!it->is_string())
            return base::fail(invalid_arg_text(call, key, std::string("`") + name + "` must be a string"));
        return it->get<std::string>();
    };
    auto title = text("title", true);
    if (!title) return base::fail(title.error());
    auto body = text("body", false);
    if (!body) return base::fail(body.error());
    return Notice{std::move(*title), std::move(*body)};
}

base::Result<json> show(Call& call) {
    auto it = call.args.find("options");
    const bool wrapped = it != call.args.end() && !it->is_null();
    auto notice = read_notice(call, wrapped ? *it : call.args, wrapped ? "options" : "title");
    if (!notice) return base::fail(notice.error());
    auto shown = call.app.notify(notice->title, notice->body);
    if (!shown) return base::fail(shown.error());
    return json(nullptr);
}

base::Result<json> batch(Call& call) {
    auto list = required(call, "notifications");
    if (!list) return base::fail(list.error());
    if (!list->is_array())
        return base::fail(invalid_arg_text(call, "notifications",
                                           std::string("invalid type: ") + list->type_name() + ", expected a sequence"));
    // Every item is checked before any is shown, so a bad item does not leave half a batch shown.
    std::vector<Notice> notices;
    for (const auto& item : *list) {
        auto notice = read_notice(call, item, "notifications");
        if (!notice) return base::fail(notice.error());
        notices.push_back(std::move(*notice));
    }
    std::optional<std::string> failed;
    for (const auto& notice : notices) {
        auto shown = call.app.notify(notice.title, notice.body);
        if (!shown && !failed) failed = shown.error();
    }
    if (failed) return base::fail(*failed);
    return json(nullptr);
}

SyncHandler constant(json value) {
    return [value = std::move(value)](Call&) -> base::Result<json> { return value; };
}

}  // namespace

void install_notification(App& app) {
    auto& r = registry(app);
    r.add_sync("notification", "notify", show);
    r.add_sync("notification", "show", show);
    r.add_sync("notification", "batch", batch);
    r.add_sync("notification", "is_permission_granted", constant(true));
    r.add_sync("notification", "request_permission", constant("granted"));
    r.add_sync("notification", "permission_state", constant("granted"));
    r.add_sync("notification", "check_permissions", constant(json{{"display", "granted"}}));
    // No list of shown balloons is kept, so there is nothing active, pending or to cancel.
    r.add_sync("notification", "get_active", constant(json::array()));
    r.add_sync("notification", "get_pending", constant(json::array()));
    r.add_sync("notification", "cancel", constant(nullptr));
    r.add_sync("notification", "remove_active", constant(nullptr));
    // Balloons carry no actions, and nothing is reported back to a listener.
    r.add_sync("notification", "register_action_types", constant(nullptr));
    r.add_sync("notification", "register_listener", constant(nullptr));
    // Channels group notifications on other systems; Windows has no such thing.
    r.add_sync("notification", "list_channels", constant(json::array()));
    r.add_sync("notification", "create_channel", constant(nullptr));
    r.add_sync("notification", "delete_channel", constant(nullptr));
}

}  // namespace shell::plugin
