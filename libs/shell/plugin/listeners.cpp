/*
 * Keeps a table from listener id to webview label and event, so that event delivery can ask who
 * listens. The table is held in the App's state: listeners() creates it on first use, while
 * webview_listens only looks it up. Each Listeners method holds the mutex for its whole body, and
 * labels_for returns copies that outlive the lock.
 */
#include "shell/plugin/listeners.h"

#include <algorithm>

#include "shell/app.h"

namespace shell::plugin {

Listeners::Id Listeners::add(const std::string& label, const std::string& event) {
    std::lock_guard lock(mutex_);
    const Id id = next_++;
    entries_.emplace(id, Entry{label, event});
    return id;
}

bool Listeners::remove(const std::string& label, Id id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // A webview that passes another webview's id gets false, and that entry stays.
    if (it == entries_.end() || it->second.label != label) return false;
    entries_.erase(it);
    return true;
}

void Listeners::forget(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.label == label; });
}

bool Listeners::wants(std::string_view label, std::string_view event) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry.second.label == label && entry.second.event == event; });
}

std::vector<std::string> Listeners::labels_for(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [id, entry] : entries_)
        if (entry.event == event && std::find(labels.begin(), labels.end(), entry.label) == labels.end())
            labels.push_back(entry.label);
    return labels;
}

Listeners& listeners(App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<Listeners>()) return *found;
    std::lock_guard lock(creating);
    // Another thread may have created the table between the first look and the lock, so look again
    // before calling manage.
    if (auto* found = app.try_state<Listeners>()) return *found;
    return app.manage<Listeners>();
}

bool webview_listens(const App& app, std::string_view label, std::string_view event) {
    const auto* found = app.try_state<Listeners>();
    return found == nullptr || found->wants(label, event);
}

}  // namespace shell::plugin
