#pragma once
// Which page listens to which event: the event plug-in records a page's listen and unlisten
// here, and the backends deliver an event only to the webviews that listen to it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {
class App;
}

namespace shell::plugin {

class Listeners {
public:
    using Id = std::uint64_t;
    // A new listener of the webview `label`; ids are unique for the whole run.
    Id add(const std::string& label, const std::string& event);
    // False when that webview has no such listener.
    bool remove(const std::string& label, Id id);
    // Drops every listener of the webview (its window is gone).
    void forget(const std::string& label);
    bool wants(std::string_view label, std::string_view event) const;
    // The labels with a listener of the event, each once.
    std::vector<std::string> labels_for(std::string_view event) const;

private:
    struct Entry {
        std::string label;
        std::string event;
    };
    mutable std::mutex mutex_;
    std::map<Id, Entry> entries_;
    Id next_ = 1;
};

// The application's listeners, made on first use.
Listeners& listeners(App& app);
// Whether an event should go to the webview: true when no page listens through the event plug-in
// at all (an application without it), else only when the webview listens to the event.
bool webview_listens(const App& app, std::string_view label, std::string_view event);

}  // namespace shell::plugin
