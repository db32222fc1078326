#pragma once
// The page protocol, the same for every backend:
//   page -> native  {"kind":"invoke","id":N,"cmd":"name","payload":{...}}  (or "bytes":"<base64>")
//   native -> page  {"kind":"reply","id":N,"ok":true,"value":V} | {...,"ok":false,"error":"text"}
//                   {"kind":"event","event":"name","payload":V[,"target":"label"]}
//                   {"kind":"eval","script":"..."}  {"kind":"message","data":V}
//                   {"kind":"channel","channel":ID,"data":V}

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/invoke.h"

namespace shell::webview {

// A page message larger than this is refused without being read.
inline constexpr std::size_t kMaxPageMessageBytes = 32 * 1024 * 1024;
// Nesting deeper than this is refused before parsing (the parser recurses).
inline constexpr std::size_t kMaxPageMessageDepth = 128;

struct PageCall {
    std::int64_t id = 0;
    InvokeRequest request;
};

// A call that could not be read. `id` is known when the message said which call it was, so that
// the page's call can still be answered.
struct BadCall {
    std::optional<std::int64_t> id;
    std::string error;
};

// `label` is the one the transport knows for the webview that delivered the message.
std::expected<PageCall, BadCall> parse_invoke(std::string_view text, const std::string& label);

// Written directly, not built as a document first: it is made once per page call.
std::string reply_message(std::int64_t id, const base::Result<ReplyValue>& result);
// payload_json: JSON text, its key order kept; a text that does not parse is sent as null.
std::string event_message(std::string_view event, std::string_view payload_json,
                          const std::optional<std::string>& target);
std::string eval_message(std::string_view script);
std::string web_message(std::string_view data_json);
std::string channel_message(std::uint64_t channel, std::string_view data_json);

// Standard Base64 with padding; none on anything else.
std::optional<std::string> base64_decode(std::string_view text);

// Hands one page message to the application and sends the page its reply (through `send`, with
// the reply message's text) exactly once, on any thread. The message is read on the calling
// thread; the application's own commands are dispatched from there (the dispatcher puts each
// where it runs), plug-in commands on the main thread unless their handler runs anywhere (see
// plugin::Thread). A message that
// names no call cannot be answered: the reason is returned (and logged), and nothing is sent.
std::optional<std::string> dispatch_page_message(App& app, const std::string& label, std::string_view text,
                                                 std::function<void(std::string)> send);

}  // namespace shell::webview
