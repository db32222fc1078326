/*
 * Checks that a wrapped responder passes on one answer when it is called repeatedly, dropped
 * unanswered or called from several threads. Each test records what reaches the inner function.
 */
#include "shell/invoke.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {

TEST(OnceResponder, OnlyTheFirstAnswerReachesThePage) {
    std::vector<std::string> answers;
    auto respond = shell::once_responder([&](base::Result<nlohmann::json> r) {
        answers.push_back(r ? r->dump() : "error:" + r.error());
    });
    respond(nlohmann::json(1));
    respond(base::fail("late"));
    respond(nlohmann::json(2));
    EXPECT_EQ(answers, (std::vector<std::string>{"1"}));
}

TEST(OnceResponder, ADroppedResponderStillAnswers) {
    std::vector<std::string> answers;
    {
        auto respond = shell::once_responder(
            [&](base::Result<nlohmann::json> r) { answers.push_back(r ? r->dump() : "error:" + r.error()); },
            "no answer");
        // Leaving the block destroys both copies; only the last one triggers the fallback, so one
        // error is recorded.
        auto copy = respond;  // copies share one answer
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"error:no answer"}));
}

TEST(OnceResponder, RacingAnswersDeliverExactlyOne) {
    std::atomic<int> delivered{0};
    auto respond = shell::once_responder([&](base::Result<nlohmann::json>) { delivered++; });
    std::vector<std::thread> threads;
    // Each thread holds its own copy of the responder, but the answered flag behind them is
    // shared.
    for (int i = 0; i < 8; ++i) threads.emplace_back([respond, i] { respond(nlohmann::json(i)); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(delivered.load(), 1);
}

}  // namespace
