/*
 * Carries a page's call to the plug-in handler registered under its full name and brings the
 * answer back through a responder. Handlers sit in one Registry for each App, which the plug-ins
 * fill when they are installed. A call passes the permission check, the lookup and, where needed,
 * a hop to the main thread, and a step that fails answers with an error text. The readers at the
 * end let handlers take typed arguments out of a call and word their errors alike.
 */
#include "shell/plugin/plugin.h"


#include "base/log.h"
#include "shell/app.h"
#include "shell/plugin/acl.h"

namespace shell::plugin {

namespace {

constexpr std::string_view kPrefix = "plugin:";

// Gives "join" for "plugin:path|join". A name that cannot be split comes back whole, so an error
// text still names something.
std::string command_of(const Call& call) {
    if (auto parts = split_name(call.name)) return std::string(parts->second);
    return call.name;
}

}  // namespace

// Adding under a name that is already taken replaces the earlier handler. The lock is shared with
// find, as calls may arrive while handlers are added.
void Registry::add(std::string_view key, std::string_view command, Handler handler, Thread thread) {
    std::lock_guard lock(mutex_);
    handlers_.insert_or_assign(full_name(key, command), Entry{std::move(handler), thread});
}

// The wrapper answers with the handler's return value before it returns itself, so the handler
// holds up the thread it runs on.
void Registry::add_sync(std::string_view key, std::string_view command, SyncHandler handler,
                        Thread thread) {
    add(
        key, command,
        [handler = std::move(handler)](Call call, Responder respond) { respond(handler(call)); },
        thread);
}

void Registry::add_blocking(std::string_view key, std::string_view command, SyncHandler handler) {
    add(
        key, command,
        [handler = std::move(handler)](Call call, Responder respond) {
            App& app = call.app;
            // The task outlives this wrapper, so it takes over the call and the responder. The
            // handler is copied, as the registered one must serve later calls too. The lambda is
            // mutable because the handler takes its call by a reference that is not const.
            app.blocking().spawn(
                [handler, call = std::move(call), respond = std::move(respond)]() mutable {
                    respond(handler(call));
                });
        },
        Thread::Any);
}

// Returns a copy made under the lock, so the handler runs with the lock released and a later add
// cannot pull the entry away from a running call.
std::optional<Entry> Registry::find(std::string_view full_name) const {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(full_name);
    if (it == handlers_.end()) return std::nullopt;
    return it->second;
}

Registry& registry(App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<Registry>()) return *found;
    // The second look, now under the lock, is needed because another thread may have created the
    // registry since the first; without it two threads could each create one. Once it exists, the
    // first look answers without locking.
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<Registry>()) return *found;
    return app.manage<Registry>();
}

std::string full_name(std::string_view key, std::string_view command) {
    std::string out(kPrefix);
    out.append(key).append("|").append(command);
    return out;
}

// Splits at the first bar: "plugin:path|join" gives "path" and "join", and a further bar stays in
// the command. Both parts are views into the given text, which must outlive them.
std::optional<std::pair<std::string_view, std::string_view>> split_name(std::string_view name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return std::pair{name.substr(0, bar), name.substr(bar + 1)};
}

std::string not_allowed_text(std::string_view name) {
    std::string out = "Command ";
    out.append(name).append(" not allowed by ACL");
    return out;
}

std::string not_found_text(std::string_view name) {
    std::string out = "Command ";
    out.append(name).append(" not found");
    return out;
}

namespace {

void run(App& app, const Handler& handler, InvokeRequest request, Responder respond) {
    Call call{app, std::move(request.label), std::move(request.cmd),
              std::move(request.payload.value()), std::move(request.bytes)};
    // Anything but an object becomes an empty one, so the readers can look up keys and report a
    // missing one in the usual words.
    if (!call.args.is_object()) call.args = nlohmann::json::object();
    auto answer = once_responder(std::move(respond));
    // Copied first, because the call is moved into the handler and the log line in the catch still
    // needs its name.
    const std::string name = call.name;
    try {
        handler(std::move(call), answer);
    } catch (const std::exception& e) {
        // An exception that leaves the handler becomes an error answer, so the page is not left
        // waiting and the thread running the call goes on.
        base::log::error("shell::plugin", name + " failed: " + e.what());
        answer(base::fail(e.what()));
    }
}

void route_on(App& app, InvokeRequest request, Responder respond, bool from_transport) {
    // Names without the prefix belong to the application's own commands and go to its handler
    // before the permission check and the lookup.
    if (!request.cmd.starts_with(kPrefix)) {
        app.invoke_handler()(app, std::move(request), std::move(respond));
        return;
    }
    // Asked before the lookup, so a webview without the permission gets the same text whether or
    // not the command exists.
    if (!allowed(request.label, request.cmd)) {
        respond(base::fail(not_allowed_text(request.cmd)));
        return;
    }
    auto entry = registry(app).find(request.cmd);
    if (!entry) {
        respond(base::fail(not_found_text(request.cmd)));
        return;
    }
    // Only a call from the transport changes threads, and only for an entry that asks for the main
    // thread. If it is there already, it runs at once instead of being queued.
    if (from_transport && entry->thread == Thread::Main && !app.on_main_thread()) {
        // The task owns the call; refused, or dropped unrun when the loop ends, it answers so.
        auto answer = once_responder(std::move(respond));
        auto task = [&app, handler = std::move(entry->handler), request = std::move(request),
                     answer]() mutable { run(app, handler, std::move(request), answer); };
        // The request has been moved into the task by now, but answer was copied into it, so this
        // copy can still report that the loop takes no more work.
        if (!app.loop().post(std::move(task))) answer(base::fail("the main loop has ended"));
        return;
    }
    run(app, entry->handler, std::move(request), std::move(respond));
}

}  // namespace

// Runs the handler on the caller's thread, whatever thread its entry asks for, so a caller that
// needs the main thread must already be on it.
void route(App& app, InvokeRequest request, Responder respond) {
    route_on(app, std::move(request), std::move(respond), false);
}

void route_from_transport(App& app, InvokeRequest request, Responder respond) {
    route_on(app, std::move(request), std::move(respond), true);
}

// Gives texts such as "invalid args `paths` for command `join`: more than 1024 parts", which the
// tests compare word for word.
std::string invalid_arg_text(const Call& call, std::string_view key, std::string_view what) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command_of(call)).append("`: ").append(what);
    return out;
}

// A key set to null counts as absent, so a page may send either. The value is copied out and the
// call stays as it was.
std::optional<nlohmann::json> optional(const Call& call, std::string_view key) {
    auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) return std::nullopt;
    return *it;
}

base::Result<nlohmann::json> required(const Call& call, std::string_view key) {
    auto value = optional(call, key);
    if (!value) {
        std::string what = "command ";
        what.append(command_of(call)).append(" missing required key ").append(key);
        return base::fail(invalid_arg_text(call, key, what));
    }
    return std::move(*value);
}

namespace {

template <class T, class Check>
base::Result<std::optional<T>> typed(const Call& call, std::string_view key, std::string_view type, Check check) {
    auto value = optional(call, key);
    if (!value) return std::optional<T>();
    // Tested before get, which would throw on a wrong type. An absent key has already left as an
    // empty optional, which is a success, so only a present value of the wrong type fails.
    if (!check(*value)) {
        std::string what = "invalid type: ";
        what.append(value->type_name()).append(", expected ").append(type);
        return base::fail(invalid_arg_text(call, key, what));
    }
    return std::optional<T>(value->get<T>());
}

template <class T>
base::Result<T> present(const Call& call, std::string_view key, base::Result<std::optional<T>> value) {
    if (!value) return base::fail(value.error());
    // Here the key is known to be absent, so required() must fail and is called only for its text.
    // This holds only if the value was read from the same call and key.
    if (!*value) return base::fail(required(call, key).error());
    return std::move(**value);
}

bool is_string(const nlohmann::json& v) { return v.is_string(); }
bool is_bool(const nlohmann::json& v) { return v.is_boolean(); }
bool is_number(const nlohmann::json& v) { return v.is_number(); }
// Goes by how the number was written: 3 passes and 3.0 does not.
bool is_integer(const nlohmann::json& v) { return v.is_number_integer(); }

}  // namespace

base::Result<std::optional<std::string>> optional_string(const Call& call, std::string_view key) {
    return typed<std::string>(call, key, "a string", is_string);
}

base::Result<std::string> required_string(const Call& call, std::string_view key) {
    return present<std::string>(call, key, optional_string(call, key));
}

std::string too_long_text(const Call& call, std::string_view key, std::size_t length, std::size_t max_bytes) {
    return invalid_arg_text(call, key,
                            "invalid length " + std::to_string(length) + ", expected a text of at most " +
                                std::to_string(max_bytes) + " bytes");
}

// Counts bytes, not characters, so a letter outside ASCII uses up more than one in UTF-8. A text
// of exactly max_bytes passes.
base::Result<std::string> bounded_string(const Call& call, std::string_view key, std::size_t max_bytes) {
    auto text = required_string(call, key);
    if (!text) return text;
    if (text->size() > max_bytes) return base::fail(too_long_text(call, key, text->size(), max_bytes));
    return text;
}

base::Result<std::optional<bool>> optional_bool(const Call& call, std::string_view key) {
    return typed<bool>(call, key, "a boolean", is_bool);
}

base::Result<bool> required_bool(const Call& call, std::string_view key) {
    return present<bool>(call, key, optional_bool(call, key));
}

// Whole numbers are taken too: 3 arrives as 3.0.
base::Result<double> required_number(const Call& call, std::string_view key) {
    return present<double>(call, key, typed<double>(call, key, "a number", is_number));
}

base::Result<std::int64_t> required_integer(const Call& call, std::string_view key) {
    return present<std::int64_t>(call, key, typed<std::int64_t>(call, key, "an integer", is_integer));
}

}  // namespace shell::plugin
