/*
 * Exercises the page protocol as text in and text out: reading invoke messages, the shape of what
 * goes back to the page, and the way from a message through a handler to its reply. The parsing
 * tests call parse_invoke alone. The dispatch tests build an App and collect in a vector what
 * `send` receives, so that the number of replies is checked as well as their content. The last
 * test covers the reading of the development host's port setting.
 */
#include "shell/webview/protocol.h"

#include "shell/reply_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace {

using nlohmann::json;
using shell::webview::parse_invoke;

// Each dispatch test has an application of its own, so a handler installed by one cannot answer
// for another. No test runs the QueueLoop, so the replies they see arrived without a turn of it.
std::unique_ptr<shell::App> make_app() {
    return std::make_unique<shell::App>(shell::Identity{"Product", "1.0.0", "com.example.app"}, shell::Paths{},
                                        std::make_unique<shell::QueueLoop>());
}

TEST(PageProtocol, AnInvokeCarriesTheTransportsLabelNotOneFromTheMessage) {
    // The message claims the label "toolbar" while the transport says "settings": a page must not
    // be able to speak for another window.
    auto call = parse_invoke(R"({"kind":"invoke","id":7,"cmd":"set_skin","payload":{"a":1},"label":"toolbar"})",
                             "settings");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7);
    EXPECT_EQ(call->request.label, "settings");
    EXPECT_EQ(call->request.cmd, "set_skin");
    EXPECT_EQ(call->request.payload.value(), json({{"a", 1}}));
    // The comparison above would also hold for 1.0, as nlohmann compares numbers by value across
    // types; this line pins that the integer stayed an integer.
    EXPECT_TRUE(call->request.payload.value()["a"].is_number_integer());
    EXPECT_FALSE(call->request.bytes);
}

TEST(PageProtocol, MissingOrNullPayloadIsAnEmptyObjectAndBytesAreDecoded) {
    for (const char* text : {R"({"kind":"invoke","id":1,"cmd":"x"})", R"({"kind":"invoke","id":1,"cmd":"x","payload":null})"}) {
        auto call = parse_invoke(text, "w");
        ASSERT_TRUE(call) << text;
        EXPECT_EQ(call->request.payload.value(), json::object()) << text;
    }
    auto raw = parse_invoke(R"({"kind":"invoke","id":2,"cmd":"x","bytes":"AP9hYg=="})", "w");
    ASSERT_TRUE(raw);
    // "AP9hYg==" decodes to 00 ff 61 62. The length is given because the data starts with a NUL,
    // and the literal is split because "ab" would otherwise be read as more hex digits of \xff.
    EXPECT_EQ(raw->request.bytes, std::string("\x00\xff" "ab", 4));
}

TEST(PageProtocol, UnreadableCallsKeepTheirIdWhenTheMessageHadOne) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
        const char* error;
    };
    // The id is kept even when the kind is wrong, as with id 3, but 1.5 counts as no id at all.
    // The two Base64 cases differ: "abc" lacks its padding, while "a=bc" has a valid length with
    // the padding in the wrong place.
    const Case cases[] = {
        {"not json", std::nullopt, "message is not a JSON object"},
        {"[1,2]", std::nullopt, "message is not a JSON object"},
        {R"({"kind":"invoke","cmd":"x"})", std::nullopt, "invoke without an integer id"},
        {R"({"kind":"invoke","id":1.5,"cmd":"x"})", std::nullopt, "invoke without an integer id"},
        {R"({"kind":"reply","id":3})", 3, "message is not an invoke"},
        {R"({"kind":"invoke","id":4})", 4, "invoke without a command name"},
        {R"({"kind":"invoke","id":5,"cmd":7})", 5, "invoke without a command name"},
        {R"({"kind":"invoke","id":6,"cmd":"x","bytes":"abc"})", 6, "invoke bytes are not valid Base64"},
        {R"({"kind":"invoke","id":8,"cmd":"x","bytes":"a=bc"})", 8, "invoke bytes are not valid Base64"},
    };
    for (const auto& c : cases) {
        auto call = parse_invoke(c.text, "w");
        // Must end the test on failure: error() may not be called on a result that holds a value.
        ASSERT_FALSE(call) << c.text;
        EXPECT_EQ(call.error().id, c.id) << c.text;
        EXPECT_EQ(call.error().error, c.error) << c.text;
    }
}

TEST(PageProtocol, DeepNestingIsRefusedBeforeParsing) {
    // The brackets are balanced and the text is far below kMaxPageMessageBytes, so depth is the
    // only ground for refusal.
    std::string deep = R"({"kind":"invoke","id":1,"cmd":"x","payload":)" + std::string(100000, '[') +
                       std::string(100000, ']') + "}";
    auto call = parse_invoke(deep, "w");
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error().error, "message nested too deeply");
    // Brackets inside strings do not count.
    auto fine = parse_invoke(R"({"kind":"invoke","id":1,"cmd":"x","payload":{"t":")" + std::string(500, '[') + R"("}})", "w");
    // 500 brackets are well over the limit of 128, so a scan that ignored string quotes would
    // refuse this message.
    EXPECT_TRUE(fine);
}

TEST(PageProtocol, NativeMessagesHaveTheirFixedShapes) {
    // Most shapes are compared after parsing, so key order does not matter there; the text itself
    // is compared where escaping is the point.
    EXPECT_EQ(json::parse(shell::webview::reply_message(3, json{{"v", 1}})),
              json({{"kind", "reply"}, {"id", 3}, {"ok", true}, {"value", {{"v", 1}}}}));
    EXPECT_EQ(json::parse(shell::webview::reply_message(4, base::fail("NOT_CONNECTED"))),
              json({{"kind", "reply"}, {"id", 4}, {"ok", false}, {"error", "NOT_CONNECTED"}}));
    // The byte ff is not valid UTF-8 and comes out as U+FFFD (ef bf bd), so an error text with
    // stray bytes still reaches the page.
    EXPECT_EQ(shell::webview::reply_message(-7, base::fail("say \"\xff\"\n")),
              "{\"kind\":\"reply\",\"id\":-7,\"ok\":false,\"error\":\"say \\\"\xef\xbf\xbd\\\"\\n\"}");
    // The whole object is compared, so an event for every window must carry no "target" key, not
    // even a null one.
    EXPECT_EQ(json::parse(shell::webview::event_message("powerpoint-state", R"({"a":[1]})", std::nullopt)),
              json({{"kind", "event"}, {"event", "powerpoint-state"}, {"payload", {{"a", {1}}}}}));
    EXPECT_EQ(json::parse(shell::webview::event_message("e", "null", std::string("settings"))),
              json({{"kind", "event"}, {"event", "e"}, {"payload", nullptr}, {"target", "settings"}}));
    EXPECT_EQ(json::parse(shell::webview::eval_message("window.x = \"1\";\n")),
              json({{"kind", "eval"}, {"script", "window.x = \"1\";\n"}}));
    EXPECT_EQ(json::parse(shell::webview::channel_message(9, "42")),
              json({{"kind", "channel"}, {"channel", 9}, {"data", 42}}));
    EXPECT_EQ(json::parse(shell::webview::web_message("not json")), json({{"kind", "message"}, {"data", nullptr}}));
    // Every native message is one line, as an event stream frame needs.
    EXPECT_EQ(shell::webview::eval_message("a\nb\r\nc").find('\n'), std::string::npos);
}

TEST(PageProtocol, AnErrorValueReachesThePageAsARecordWithItsKeyOrder) {
    shell::ReplyValue record = {{"kind", "windowsInstallerLaunch"}, {"code", 1223}, {"message", "m"}};
    const auto text = shell::webview::reply_message(6, base::fail(shell::error_value(record)));
    // Searched in the raw text because parsing into `json` sorts the keys: "code" would then come
    // before "kind" and the order would be lost.
    EXPECT_NE(text.find(R"("error":{"kind":"windowsInstallerLaunch","code":1223,"message":"m"})"), std::string::npos)
        << text;
    // A text that merely looks like JSON stays a text.
    EXPECT_EQ(json::parse(shell::webview::reply_message(7, base::fail("{\"kind\":1}")))["error"], "{\"kind\":1}");
}

TEST(PageProtocol, AReplyThatCannotBeWrittenStillAnswersTheCall) {
    // Here the invalid bytes are in the value, not in an error text: the reply becomes a failure
    // under the same id instead of a repaired value.
    auto text = shell::webview::reply_message(5, json(std::string("\xff\xfe")));
    auto reply = json::parse(text);
    EXPECT_EQ(reply["id"], 5);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].is_string());
}

TEST(PageDispatch, HandsTheCallToTheHandlerAndSendsOneReply) {
    auto app = make_app();
    std::vector<shell::InvokeRequest> seen;
    shell::Responder kept;
    app->set_invoke_handler([&](shell::App&, shell::InvokeRequest request, shell::Responder respond) {
        seen.push_back(request);
        // Keeping the responder beyond the handler's return makes this a command that answers
        // later.
        kept = respond;
    });
    std::vector<std::string> sent;
    auto send = [&](std::string text) { sent.push_back(std::move(text)); };
    // An empty result means only that the message named a call; it says nothing about how the
    // command ends.
    EXPECT_EQ(shell::webview::dispatch_page_message(*app, "update", R"({"kind":"invoke","id":11,"cmd":"open_update_window"})", send),
              std::nullopt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].label, "update");
    EXPECT_TRUE(sent.empty());  // the command has not answered yet
    kept(json(true));
    // The second answer must be ignored, or the page would get two replies for id 11.
    kept(json(false));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], R"({"kind":"reply","id":11,"ok":true,"value":true})");
    // A responder dropped unanswered still answers the page, once.
    kept = nullptr;
    shell::webview::dispatch_page_message(*app, "update", R"({"kind":"invoke","id":12,"cmd":"x"})", send);
    // Still one: letting go of call 11's responder sends nothing as it had answered, and call 12's
    // is held in `kept`.
    ASSERT_EQ(sent.size(), 1u);
    // Drops the last copy of call 12's responder, which sends the failure checked below.
    kept = nullptr;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], R"({"kind":"reply","id":12,"ok":false,"error":"the command ended without an answer"})");
}

TEST(PageDispatch, BadCallsAreAnsweredWhenTheyCanBeAndNeverReachTheHandler) {
    auto app = make_app();
    int handled = 0;
    app->set_invoke_handler([&](shell::App&, shell::InvokeRequest, shell::Responder) { ++handled; });
    std::vector<std::string> sent;
    auto send = [&](std::string text) { sent.push_back(std::move(text)); };
    // A bad call that has an id is answered through `send`, so no reason is returned; "garbage"
    // has no id, so its reason is returned and nothing is sent.
    EXPECT_EQ(shell::webview::dispatch_page_message(*app, "w", R"({"kind":"invoke","id":2})", send), std::nullopt);
    EXPECT_EQ(shell::webview::dispatch_page_message(*app, "w", "garbage", send), "message is not a JSON object");
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0])["error"], "invoke without a command name");
}

TEST(PageDispatch, WithoutACommandLayerTheCallIsAnsweredNotLeftWaiting) {
    auto app = make_app();
    std::vector<std::string> sent;
    shell::webview::dispatch_page_message(*app, "w", R"({"kind":"invoke","id":1,"cmd":"hotkey_list"})",
                                          [&](std::string text) { sent.push_back(std::move(text)); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0])["error"], "the command layer is not ready");
}

}  // namespace

#include "shell/webview/backends.h"

namespace {

TEST(DevhostPort, OnlyAPortNumberEnablesTheHost) {
    using shell::webview::devhost_port;
    // Port 0 is a valid setting, distinct from "off": the system picks a free port and the server
    // reads it back with getsockname.
    EXPECT_EQ(devhost_port("0"), 0);
    EXPECT_EQ(devhost_port("8123"), 8123);
    EXPECT_EQ(devhost_port("65535"), 65535);
    // The whole text must be a number in range: 65536 is one too many, and neither a trailing
    // letter nor a leading space is skipped.
    for (const char* off : {"", "65536", "-1", "80x", " 80", "yes"}) EXPECT_EQ(devhost_port(off), std::nullopt) << off;
    EXPECT_EQ(devhost_port(nullptr), std::nullopt);
}

}  // namespace
