/*
 * Translates between the JSON text exchanged with a page and the shell's requests and results. An
 * incoming invoke is checked, parsed and routed together with a responder, whose shared guard
 * turns the outcome into reply text and passes it to the caller's send function. The other
 * builders write event, eval, message and channel envelopes; data that reaches them as JSON text
 * is parsed again under the same depth limit.
 */
#include "shell/webview/protocol.h"

#include <array>
#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/plugin/plugin.h"
#include "shell/app.h"
#include "shell/reply_error.h"

namespace shell::webview {
namespace {

constexpr char kTarget[] = "shell::webview";

using nlohmann::json;

// Counts bracket nesting outside strings; the parser itself recurses once per level.
bool nesting_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so that in "a\"[" the inner quote does not end the
            // string and the bracket is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // Increments before comparing, so exactly limit levels pass: with a limit of 2, "[["
            // is accepted and "[[[" is refused at its third bracket.
            if (++depth > limit) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // Reached only above zero, since an unsigned depth would wrap on a stray closer.
            // Mismatched pairs go unnoticed here and are left to the parser.
            --depth;
        }
    }
    return true;
}

// Strict mode throws on text that is not UTF-8; reply_message relies on that to turn such a value
// into an error reply.
std::string dump(const ReplyValue& value) {
    return value.dump(-1, ' ', false, ReplyValue::error_handler_t::strict);
}

// Text that is too deep or malformed comes back as null, just like a literal null, so callers
// cannot tell these apart. The Json type decides whether object keys keep their order.
template <class Json = json>
Json parse_or_null(std::string_view text) {
    if (!nesting_within(text, kMaxPageMessageDepth)) return nullptr;
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json(nullptr) : value;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    // Built at compile time. Entries of -1 mark bytes outside the alphabet, and the unsigned char
    // casts keep bytes above 127 from becoming negative indexes.
    static constexpr auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    // Unpadded text is refused here, while empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only at the very end, at most two.
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                // Once padding has begun nothing else may follow, so "QQ=A" is refused.
                if (pad) return std::nullopt;
                v[k] = table[static_cast<unsigned char>(c)];
                if (v[k] < 0) return std::nullopt;
            }
        }
        // Packs four 6-bit values into 24 bits. "TWE=" gives 19, 22, 4 and 0, which make 0x4D6100;
        // with one pad only the first two bytes, "Ma", are written.
        const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>(bits >> 16));
        if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(bits & 0xff));
    }
    return out;
}

// Size and depth are checked before parsing, so oversized or deeply nested text never reaches the
// parser.
std::expected<PageCall, BadCall> parse_invoke(std::string_view text, const std::string& label) {
    if (text.size() > kMaxPageMessageBytes) return std::unexpected(BadCall{std::nullopt, "message too large"});
    if (!nesting_within(text, kMaxPageMessageDepth))
        return std::unexpected(BadCall{std::nullopt, "message nested too deeply"});
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return std::unexpected(BadCall{std::nullopt, "message is not a JSON object"});

    // Read ahead of the other fields so that later errors carry the id and the page's call can be
    // answered.
    std::optional<std::int64_t> id;
    if (auto it = message.find("id"); it != message.end() && it->is_number_integer()) id = it->get<std::int64_t>();
    auto bad = [&](std::string error) { return std::unexpected(BadCall{id, std::move(error)}); };

    auto kind = message.find("kind");
    // A kind that is not a string simply compares unequal, so it needs no type check of its own.
    if (kind == message.end() || *kind != "invoke") return bad("message is not an invoke");
    if (!id) return bad("invoke without an integer id");
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return bad("invoke without a command name");

    PageCall call;
    call.id = *id;
    call.request.label = label;
    call.request.cmd = cmd->get<std::string>();
    // When both keys are present, bytes wins and payload is ignored. A null payload counts as
    // absent, but null bytes are an error.
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        if (!bytes->is_string()) return bad("invoke bytes are not a Base64 text");
        auto decoded = base64_decode(bytes->get_ref<const std::string&>());
        if (!decoded) return bad("invoke bytes are not valid Base64");
        call.request.bytes = std::move(*decoded);
    } else if (auto payload = message.find("payload"); payload != message.end() && !payload->is_null()) {
        call.request.payload.value() = std::move(*payload);
    }
    return call;
}

std::string reply_message(std::int64_t id, const base::Result<ReplyValue>& result) {
    std::string out = "{\"kind\":\"reply\",\"id\":";
    out += std::to_string(id);
    if (result) {
        try {
            // Must run before anything is appended: if it throws, out still ends after the id and
            // the handler can finish it as a failure.
            auto value = dump(*result);
            // The fixed text around the value takes 20 characters, so 24 leaves room for it
            // without another reallocation.
            out.reserve(out.size() + value.size() + 24);
            out += ",\"ok\":true,\"value\":";
            out += value;
            out += '}';
            return out;
        } catch (const ReplyValue::exception& e) {
            // A value that cannot be written (text that is not UTF-8) still answers the call.
            out += ",\"ok\":false,\"error\":";
            out += json(e.what()).dump(-1, ' ', false, json::error_handler_t::replace);
            out += '}';
            return out;
        }
    }
    out += ",\"ok\":false,\"error\":";
    // A structured error value is sent when one is available, otherwise the plain error. Replacing
    // invalid UTF-8 matters because nothing here catches a throw.
    if (auto value = error_value_of(result.error()))
        out += value->dump(-1, ' ', false, json::error_handler_t::replace);
    else
        out += json(result.error()).dump(-1, ' ', false, json::error_handler_t::replace);
    out += '}';
    return out;
}

std::string event_message(std::string_view event, std::string_view payload_json,
                          const std::optional<std::string>& target) {
    // Ordered, so that a record's keys reach the page as the record declares them.
    ReplyValue message = {
        {"kind", "event"}, {"event", std::string(event)}, {"payload", parse_or_null<ReplyValue>(payload_json)}};
    // Without a target the key is left out rather than sent as null.
    if (target) message["target"] = *target;
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The script travels as a JSON string, so its quotes and line breaks are escaped.
std::string eval_message(std::string_view script) {
    return json{{"kind", "eval"}, {"script", std::string(script)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Uses the plain json type, which sorts object keys, unlike event_message.
std::string web_message(std::string_view data_json) {
    return json{{"kind", "message"}, {"data", parse_or_null(data_json)}}.dump(-1, ' ', false,
                                                                            json::error_handler_t::replace);
}

// Data that cannot be parsed is still sent, as null: channel 3 with "[1," becomes
// {"channel":3,"data":null,"kind":"channel"}.
std::string channel_message(std::uint64_t channel, std::string_view data_json) {
    return json{{"kind", "channel"}, {"channel", channel}, {"data", parse_or_null(data_json)}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

namespace {

// The one guard of a page call: the first answer goes out, later ones are ignored, and a call whose
// responder is dropped unanswered still gets a reply.
class PageReply {
public:
    PageReply(std::int64_t id, std::function<void(std::string)> send) : id_(id), send_(std::move(send)) {}
    // A copy would have its own flag and destructor, and could answer the same id a second time.
    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;
    // Does nothing if an answer has already gone out, because answer() finds the flag set.
    ~PageReply() { answer(base::fail("the command ended without an answer")); }
    void answer(const base::Result<ReplyValue>& result) {
        // The exchange returns the old value, so when two threads race just one sees false and
        // sends.
        if (answered_.exchange(true, std::memory_order_acq_rel)) return;
        send_(reply_message(id_, result));
    }

private:
    std::int64_t id_;
    std::function<void(std::string)> send_;
    std::atomic<bool> answered_{false};
};

}  // namespace

// Returns the error text only when a message is dropped without a reply; a bad call whose id is
// known is answered through send and yields nullopt.
std::optional<std::string> dispatch_page_message(App& app, const std::string& label, std::string_view text,
                                                 std::function<void(std::string)> send) {
    auto call = parse_invoke(text, label);
    if (!call) {
        if (call.error().id) {
            send(reply_message(*call.error().id, base::fail(call.error().error)));
            return std::nullopt;
        }
        base::log::warn(kTarget, "page message from " + label + " dropped: " + call.error().error);
        return std::move(call.error().error);
    }
    // Copies of the lambda share this one guard and its flag. The local pointer also holds it, so
    // a responder dropped during routing gets its fallback reply when this function returns.
    auto reply = std::make_shared<PageReply>(call->id, std::move(send));
    Responder respond = [reply](base::Result<ReplyValue> result) { reply->answer(result); };
    // Plug-in commands that act on windows, dialogs and stores go to the main thread, as the
    // dispatcher sends the application's own commands where each runs.
    plugin::route_from_transport(app, std::move(call->request), std::move(respond));
    return std::nullopt;
}

}  // namespace shell::webview
