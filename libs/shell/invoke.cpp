#include "shell/invoke.h"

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

Responder once_responder(Responder inner, std::string dropped_text) {
    auto state = std::make_shared<OnceAnswer>(std::move(inner), std::move(dropped_text));
    return [state](base::Result<ReplyValue> result) { state->answer(std::move(result)); };
}

}  // namespace shell
