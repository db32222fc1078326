#pragma once
// Plug-in commands: what pages call as "plugin:<key>|<command>". Every page call enters through
// route(): a plug-in name is checked against the access table for the calling window's label and
// then run by its plug-in; any other name goes to the application's own invoke handler.
//
//   shell::plugin::registry(app).add_sync("app", "version", [](Call& call) -> base::Result<json> {
//       return json(call.app.identity().version);
//   });

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/invoke.h"

namespace shell {
class App;
}

namespace shell::plugin {

// One page call of a plug-in command.
struct Call {
    App& app;
    std::string label;       // the calling webview's label, as the transport knows it
    std::string name;        // the full name, "plugin:store|load"
    nlohmann::json args;     // the call's arguments, an object
    std::optional<std::string> bytes;  // a raw payload, when the page sent one
};

// Answers through respond exactly once, on any thread (respond is already a once-responder).
using Handler = std::function<void(Call call, Responder respond)>;
// Runs on the thread that delivered the call and answers with its result; for quick commands.
using SyncHandler = std::function<base::Result<nlohmann::json>(Call& call)>;

// Where a command's handler is called from a transport's thread: on the main thread, which most
// plug-ins assume (windows, dialogs, stores act there), or right there, for a handler that reads
// only what never changes once the application is built, or hands its body on to a pool itself.
enum class Thread { Main, Any };

struct Entry {
    Handler handler;
    Thread thread = Thread::Main;
};

class Registry {
public:
    // A later add of the same name replaces the earlier one.
    void add(std::string_view key, std::string_view command, Handler handler,
             Thread thread = Thread::Main);
    void add_sync(std::string_view key, std::string_view command, SyncHandler handler,
                  Thread thread = Thread::Main);
    // Runs the body on the application's blocking pool: for commands that wait (dialogs, files).
    // The call is handed there from whichever thread delivered it.
    void add_blocking(std::string_view key, std::string_view command, SyncHandler handler);
    std::optional<Entry> find(std::string_view full_name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> handlers_;
};

// The application's one registry, made on first use.
Registry& registry(App& app);

// "plugin:" + key + "|" + command.
std::string full_name(std::string_view key, std::string_view command);
// The key and command of a plug-in name; none for any other name.
std::optional<std::pair<std::string_view, std::string_view>> split_name(std::string_view name);

// "Command <name> not allowed by ACL" and "Command <name> not found".
std::string not_allowed_text(std::string_view name);
std::string not_found_text(std::string_view name);

// The entry of every page call (see the file comment); the handler runs on the calling thread.
void route(App& app, InvokeRequest request, Responder respond);
// The same for a transport's own thread: a plug-in command whose handler needs the main thread is
// posted there (answered "the main loop has ended" should the loop refuse it); every other call
// is routed here.
void route_from_transport(App& app, InvokeRequest request, Responder respond);

// Argument readers. Their failures read
//   invalid args `<key>` for command `<command>`: <what was wrong>
// A missing key or a null is "missing" for required() and none for optional().
base::Result<nlohmann::json> required(const Call& call, std::string_view key);
std::optional<nlohmann::json> optional(const Call& call, std::string_view key);
base::Result<std::string> required_string(const Call& call, std::string_view key);
// A required string of at most max_bytes: "invalid length N, expected a text of at most M bytes".
base::Result<std::string> bounded_string(const Call& call, std::string_view key, std::size_t max_bytes);
std::string too_long_text(const Call& call, std::string_view key, std::size_t length, std::size_t max_bytes);
base::Result<std::optional<std::string>> optional_string(const Call& call, std::string_view key);
base::Result<bool> required_bool(const Call& call, std::string_view key);
base::Result<std::optional<bool>> optional_bool(const Call& call, std::string_view key);
base::Result<double> required_number(const Call& call, std::string_view key);
base::Result<std::int64_t> required_integer(const Call& call, std::string_view key);
std::string invalid_arg_text(const Call& call, std::string_view key, std::string_view what);

}  // namespace shell::plugin
