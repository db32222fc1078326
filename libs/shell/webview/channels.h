#pragma once
// Messages of a command's channel (download progress) to the page of one window. The webview
// backend that carries the pages sets the sender when it starts.

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace shell {
class App;
}

namespace shell::webview {

// Sends {"kind":"channel","channel":ID,"data":V} to the window's page, in order, without waiting.
using ChannelSender =
    std::function<base::Status(const std::string& label, std::uint64_t channel, const std::string& data_json)>;

void set_channel_sender(App& app, ChannelSender sender);
// Fails with "no page transport carries channels" before a backend has set a sender.
base::Status send_channel(App& app, const std::string& label, std::uint64_t channel, const std::string& data_json);

}  // namespace shell::webview
