#include "shell/invoke.h"
#include "shell/reply_error.h"

#include <atomic>
#include <mutex>

namespace shell {

namespace {

class OnceAnswer {
public:
    OnceAnswer(Responder inner, std::string dropped_text)
        : inner_(std::move(inner)), dropped_text_(std::move(dropped_text)) {}
    ~OnceAnswer() {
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
    return kErrorValueMark + value.dump(-1, ' ', false, ReplyValue::error_handler_t::replace);
}

std::optional<ReplyValue> error_value_of(std::string_view error) {
    if (error.empty() || error.front() != kErrorValueMark) return std::nullopt;
    auto value = ReplyValue::parse(error.substr(1), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

Responder once_responder(Responder inner, std::string dropped_text) {
    auto state = std::make_shared<OnceAnswer>(std::move(inner), std::move(dropped_text));
    return [state](base::Result<ReplyValue> result) { state->answer(std::move(result)); };
}

}  // namespace shell
