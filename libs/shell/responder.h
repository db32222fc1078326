#pragma once
// How the application's command layer answers a page call, without the call itself (invoke.h):
// the shell's headers name these, and nlohmann/json's declaration serves them.

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace shell {

class App;
struct InvokeRequest;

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
