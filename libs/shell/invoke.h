#pragma once
// The seam between the page transports (webview2, devhost) and the application's command layer.
// A transport turns one page message into an InvokeRequest, hands it to the handler the
// application installed, and sends the page whatever the responder is given: exactly once.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/responder.h"

namespace shell {

struct InvokeRequest {
    // The label the shell knows for the webview that delivered the message; never a value
    // taken from the message itself.
    std::string label;
    std::string cmd;
    // The call's arguments ("payload"), an object unless the page sent raw bytes.
    nlohmann::json payload = nlohmann::json::object();
    // A raw payload ("bytes", decoded from base64), when the page sent one.
    std::optional<std::string> bytes;
};

}  // namespace shell
