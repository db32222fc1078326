#pragma once
// The seam between the page transports (webview2, devhost) and the application's command layer.
// A transport turns one page message into an InvokeRequest, hands it to the handler the
// application installed, and sends the page whatever the responder is given: exactly once.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "shell/responder.h"

namespace shell {

// A call's arguments: a JSON document held in place, so that the files naming a request need not
// see json.hpp (the one who reads the arguments does, through value()).
class Payload {
public:
    Payload();  // an empty object
    Payload(nlohmann::json value);
    Payload(const Payload& other);
    Payload(Payload&& other) noexcept;
    Payload& operator=(const Payload& other);
    Payload& operator=(Payload&& other) noexcept;
    ~Payload();

    const nlohmann::json& value() const;
    nlohmann::json& value();

private:
    alignas(8) std::byte storage_[16];
};

struct InvokeRequest {
    // The label the shell knows for the webview that delivered the message; never a value
    // taken from the message itself.
    std::string label;
    std::string cmd;
    // The call's arguments ("payload"), an object unless the page sent raw bytes.
    Payload payload;
    // A raw payload ("bytes", decoded from base64), when the page sent one.
    std::optional<std::string> bytes;
};

}  // namespace shell
