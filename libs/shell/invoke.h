#pragma once
// The seam between the page transports (webview2, devhost) and the application's command layer.
// A transport turns one page message into an InvokeRequest, hands it to the handler the
// application installed, and sends the page whatever the responder is given: exactly once.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace shell {

class App;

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

// A reply value keeps its keys in the order they were put in, so records reach the page in their
// declared order; a plain nlohmann::json converts to it (with its keys sorted).
using ReplyValue = nlohmann::ordered_json;

// Ok(value) becomes {"ok":true,"value":...}; an error text becomes {"ok":false,"error":...}.
// Callable from any thread; a responder called a second time does nothing.
using Responder = std::function<void(base::Result<ReplyValue>)>;

using InvokeHandler = std::function<void(App& app, InvokeRequest request, Responder respond)>;

// Wraps a responder so that only its first call goes through, and so that a responder dropped
// without being called still answers the page (with `dropped_text`) instead of leaving it waiting.
Responder once_responder(Responder inner, std::string dropped_text = "the command ended without an answer");

}  // namespace shell
