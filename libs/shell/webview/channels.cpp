/*
 * Keeps one channel sender per App in the app's managed state, created by whichever comes first,
 * setting or sending, and passes each message on to it.
 */
#include "shell/webview/channels.h"

#include <mutex>

#include "shell/app.h"

namespace shell::webview {

namespace {

struct ChannelSenders {
    std::mutex mutex;
    ChannelSender sender;
};

std::mutex& setup_mutex() {
    static std::mutex mutex;
    return mutex;
}

ChannelSenders& senders(App& app) {
    // Lookup and creation are one step, or two threads could both find nothing and create the
    // state twice.
    std::lock_guard lock(setup_mutex());
    if (auto* found = app.try_state<ChannelSenders>()) return *found;
    return app.manage<ChannelSenders>();
}

}  // namespace

void set_channel_sender(App& app, ChannelSender sender) {
    auto& s = senders(app);
    std::lock_guard lock(s.mutex);
    s.sender = std::move(sender);
}

base::Status send_channel(App& app, const std::string& label, std::uint64_t channel, const std::string& data_json) {
    auto& s = senders(app);
    ChannelSender sender;
    {
        // The copy lets the sender run without the lock, so a slow one does not hold up others.
        std::lock_guard lock(s.mutex);
        sender = s.sender;
    }
    if (!sender) return base::fail("no page transport carries channels");
    return sender(label, channel, data_json);
}

}  // namespace shell::webview
