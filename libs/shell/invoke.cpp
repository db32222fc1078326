/*
 * Keeps a JSON document inside a Payload's raw bytes and wraps a responder so that it answers
 * once. Constructors build the document in place, value() is the way to reach it afterwards, and
 * the destructor ends its life. once_responder shares one OnceAnswer between all copies of the
 * returned function, so whichever copy answers first settles the call. error_value and
 * error_value_of carry a JSON value through a plain error string and back.
 */
#include "shell/invoke.h"
#include "shell/reply_error.h"

#include <atomic>
#include <mutex>
#include <new>

#include <nlohmann/json.hpp>

namespace shell {

static_assert(sizeof(nlohmann::json) <= 16 && alignof(nlohmann::json) <= 8,
              "Payload holds a document in place");

Payload::Payload() {
    new (storage_) nlohmann::json(nlohmann::json::object());
}
Payload::Payload(nlohmann::json value) {
    // Parentheses matter: braces could wrap the document in a one-element array.
    new (storage_) nlohmann::json(std::move(value));
}
Payload::Payload(const Payload& other) {
    new (storage_) nlohmann::json(other.value());
}
Payload::Payload(Payload&& other) noexcept {
    // The source keeps a live null document, so its destructor still has something to destroy.
    new (storage_) nlohmann::json(std::move(other.value()));
}
Payload& Payload::operator=(const Payload& other) {
    value() = other.value();
    return *this;
}
Payload& Payload::operator=(Payload&& other) noexcept {
    value() = std::move(other.value());
    return *this;
}
Payload::~Payload() {
    value().~basic_json();
}

const nlohmann::json& Payload::value() const {
    return *std::launder(reinterpret_cast<const nlohmann::json*>(storage_));
}
nlohmann::json& Payload::value() {
    return *std::launder(reinterpret_cast<nlohmann::json*>(storage_));
}

namespace {

class OnceAnswer {
public:
    OnceAnswer(Responder inner, std::string dropped_text)
        : inner_(std::move(inner)), dropped_text_(std::move(dropped_text)) {}
    ~OnceAnswer() {
        // Runs when the last copy of the responder goes; an unanswered call then fails with
        // dropped_text_.
        if (!answered_.exchange(true) && inner_) inner_(base::fail(dropped_text_));
    }
    void answer(base::Result<ReplyValue> result) {
        if (answered_.exchange(true)) return;
        if (inner_) inner_(std::move(result));
    }

private:
    Responder inner_;
    std::string dropped_text_;
    std::atomic<bool> answered_{false};
};

}  // namespace

namespace {
// The unit separator: no message text of ours contains it.
constexpr char kErrorValueMark = '\x1f';
}  // namespace

std::string error_value(const ReplyValue& value) {
    // Invalid UTF-8 is replaced instead of making dump throw.
    return kErrorValueMark + value.dump(-1, ' ', false, ReplyValue::error_handler_t::replace);
}

std::optional<ReplyValue> error_value_of(std::string_view error) {
    if (error.empty() || error.front() != kErrorValueMark) return std::nullopt;
    // Parsing without exceptions yields a discarded value for malformed text, reported as no
    // value.
    auto value = ReplyValue::parse(error.substr(1), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

Responder once_responder(Responder inner, std::string dropped_text) {
    auto state = std::make_shared<OnceAnswer>(std::move(inner), std::move(dropped_text));
    return [state](base::Result<ReplyValue> result) { state->answer(std::move(result)); };
}

}  // namespace shell
