#include "shell/webview/devhost.h"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "shell/webview/protocol.h"

namespace {

using namespace shell::webview::devhost;
using nlohmann::json;

struct FakeConnection : Connection {
    std::mutex mutex;
    std::string sent;
    bool open = true;
    bool send(std::string_view bytes) override {
        std::lock_guard lock(mutex);
        if (!open) return false;
        sent.append(bytes);
        return true;
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return sent;
    }
};

TEST(RequestReader, ReadsARequestInPiecesAndKeepsWhatFollows) {
    RequestReader reader;
    const std::string raw = "POST /__ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:5\r\nX-Devhost-Token:  abc \r\n"
                            "Content-Length: 5\r\n\r\nhelloGET / HTTP/1.1\r\n\r\n";
    RequestReader::State state = RequestReader::State::NeedMore;
    std::size_t fed = 0;
    while (state == RequestReader::State::NeedMore && fed < raw.size()) state = reader.feed(raw.substr(fed++, 1));
    ASSERT_EQ(state, RequestReader::State::Done);
    auto first = reader.take();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/__ipc/invoke");
    EXPECT_EQ(first.header("x-devhost-token"), "abc");
    EXPECT_EQ(first.body, "hello");
    ASSERT_EQ(reader.feed(raw.substr(fed)), RequestReader::State::Done);
    EXPECT_EQ(reader.take().target, "/");
}

TEST(RequestReader, RefusesWhatItCannotReadSafely) {
    struct Case {
        std::string raw;
        int status;
    };
    const Case cases[] = {
        {"GET /\r\n\r\n", 400},
        {"GET / HTTP/2\r\n\r\n", 505},
        {"GET x HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nno colon\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes, 'a'), 431},
    };
    for (const auto& c : cases) {
        RequestReader reader;
        EXPECT_EQ(reader.feed(c.raw), RequestReader::State::Bad) << c.raw.substr(0, 60);
        EXPECT_EQ(reader.bad_status(), c.status) << c.raw.substr(0, 60);
    }
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
    EXPECT_TRUE(constant_time_equal("", ""));
}

class DevhostCore : public ::testing::Test {
protected:
    DevhostCore() {
        app = std::make_unique<shell::App>(shell::Identity{"P", "1", "id"}, shell::Paths{},
                                           std::make_unique<shell::QueueLoop>());
        core = std::make_unique<Core>(
            *app,
            [](std::string_view path) -> base::Result<shell::webview::AssetAnswer> {
                return shell::webview::AssetAnswer{{'o', 'k'}, "text/html", "script-src 'self' " + std::string(path)};
            },
            [this] { return "tok" + std::to_string(++tokens); });
        core->set_port(4321);
        loop_thread = std::thread([this] { app->loop().run(); });
    }
    ~DevhostCore() override {
        app->loop().quit(0);
        loop_thread.join();
    }
    HttpRequest request(std::string method, std::string target, std::vector<std::pair<std::string, std::string>> headers,
                        std::string body = "") {
        HttpRequest r{std::move(method), std::move(target), {{"host", "127.0.0.1:4321"}}, std::move(body)};
        for (auto& [k, v] : headers) r.headers[k] = v;
        return r;
    }
    Core::Answer answer(const HttpRequest& r) { return core->handle(r, std::make_shared<FakeConnection>()); }

    int tokens = 0;
    std::unique_ptr<shell::App> app;
    std::unique_ptr<Core> core;
    std::thread loop_thread;
};

TEST_F(DevhostCore, WindowUrlsCarryTheirOwnTokenAndAreListedForTheMasterOnly) {
    EXPECT_EQ(core->master_token(), "tok1");
    EXPECT_EQ(core->discovery_line(), "devhost listening on http://127.0.0.1:4321/ master=tok1");
    EXPECT_EQ(core->add_window("settings", "/settings/hotkey"), "http://127.0.0.1:4321/settings/hotkey?devhost_token=tok2");
    EXPECT_EQ(core->add_window("toolbar", "/toolbar?view=bar"), "http://127.0.0.1:4321/toolbar?view=bar&devhost_token=tok3");
    EXPECT_EQ(core->set_route("settings", "/settings"), "http://127.0.0.1:4321/settings?devhost_token=tok2");

    auto listed = answer(request("GET", "/__devhost/windows", {{"x-devhost-master", "tok1"}}));
    ASSERT_TRUE(listed.response);
    EXPECT_EQ(json::parse(listed.response->body),
              json::parse(R"([{"label":"settings","url":"http://127.0.0.1:4321/settings?devhost_token=tok2"},
                              {"label":"toolbar","url":"http://127.0.0.1:4321/toolbar?view=bar&devhost_token=tok3"}])"));
    for (const auto& forged : {"", "tok2", "tok1x"}) {
        auto refused = answer(request("GET", "/__devhost/windows", {{"x-devhost-master", forged}}));
        EXPECT_EQ(refused.response->status, 403) << forged;
    }
    core->remove_window("toolbar");
    EXPECT_EQ(core->url("toolbar"), std::nullopt);
}

TEST_F(DevhostCore, AnInvokeIsAnsweredWithTheReplyAndCarriesTheTokensWindow) {
    core->add_window("settings", "/settings");
    core->add_window("update", "/update");
    std::string seen_label;
    bool on_main = false;
    app->set_invoke_handler([&](shell::App& a, shell::InvokeRequest r, shell::Responder respond) {
        seen_label = r.label;
        on_main = a.on_main_thread();
        respond(json{{"cmd", r.cmd}});
    });
    auto reply = answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok3"}},
                                R"({"kind":"invoke","id":5,"cmd":"hotkey_list","payload":{}})"));
    ASSERT_TRUE(reply.response);
    EXPECT_EQ(reply.response->status, 200);
    EXPECT_EQ(json::parse(reply.response->body),
              json({{"kind", "reply"}, {"id", 5}, {"ok", true}, {"value", {{"cmd", "hotkey_list"}}}}));
    EXPECT_EQ(seen_label, "update");
    EXPECT_TRUE(on_main);

    auto garbage = answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok3"}}, "nope"));
    EXPECT_EQ(garbage.response->status, 400);
}

TEST_F(DevhostCore, IpcWithoutAValidTokenOrFromAnotherHostIsRefused) {
    core->add_window("settings", "/settings");
    int handled = 0;
    app->set_invoke_handler([&](shell::App&, shell::InvokeRequest, shell::Responder r) { ++handled; r(json()); });
    const std::string body = R"({"kind":"invoke","id":1,"cmd":"x"})";
    for (const auto& token : {std::string(), std::string("tok"), std::string("tok2 "), std::string("tok1")}) {
        auto r = answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", token}}, body));
        EXPECT_EQ(r.response->status, 403) << token;
        auto e = answer(request("GET", "/__ipc/events", {{"x-devhost-token", token}}));
        EXPECT_EQ(e.response->status, 403) << token;
    }
    auto rebound = request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}, {"host", "evil.example:4321"}}, body);
    EXPECT_EQ(answer(rebound).response->status, 403);
    EXPECT_EQ(handled, 0);
    // A window that closed takes its token with it.
    core->remove_window("settings");
    EXPECT_EQ(answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}}, body)).response->status, 403);
}

TEST_F(DevhostCore, EventStreamsGetQueuedMessagesFirstThenLiveOnesForTheirWindowOnly) {
    core->add_window("settings", "/settings");
    core->add_window("update", "/update");
    core->push("settings", "{\"n\":1}");
    core->push(std::nullopt, "{\"n\":2}");
    auto settings = std::make_shared<FakeConnection>();
    auto answered = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}), settings);
    EXPECT_TRUE(answered.stream);
    EXPECT_FALSE(answered.response);
    core->push("update", "{\"n\":3}");
    core->push("settings", "{\"n\":4}");
    const auto text = settings->text();
    EXPECT_TRUE(text.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"));
    const auto body = text.substr(text.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, ": connected\n\ndata: {\"n\":1}\n\ndata: {\"n\":2}\n\ndata: {\"n\":4}\n\n");

    // A stream whose peer went away is dropped; later messages wait for the next one.
    settings->open = false;
    core->push("settings", "{\"n\":5}");
    auto again = std::make_shared<FakeConnection>();
    core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}), again);
    EXPECT_NE(again->text().find("data: {\"n\":5}\n\n"), std::string::npos);
}

TEST_F(DevhostCore, TheQueueOfAWindowWithoutStreamIsBounded) {
    core->add_window("w", "/");
    for (std::size_t i = 0; i < kMaxQueuedMessages + 10; ++i) core->push("w", std::to_string(i));
    auto stream = std::make_shared<FakeConnection>();
    core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}), stream);
    const auto text = stream->text();
    EXPECT_EQ(text.find("data: 9\n\n"), std::string::npos);
    EXPECT_NE(text.find("data: 10\n\n"), std::string::npos);
    EXPECT_NE(text.find("data: " + std::to_string(kMaxQueuedMessages + 9) + "\n\n"), std::string::npos);
}

TEST_F(DevhostCore, AssetsAreServedWithTheirPolicyAndDevtoolsCallsAreRecorded) {
    auto page = answer(request("GET", "/settings/about?devhost_token=x", {}));
    ASSERT_TRUE(page.response);
    EXPECT_EQ(page.response->body, "ok");
    bool has_policy = false;
    for (const auto& [n, v] : page.response->headers) has_policy |= n == "Content-Security-Policy" && v == "script-src 'self' /settings/about";
    EXPECT_TRUE(has_policy);
    EXPECT_EQ(answer(request("POST", "/settings", {})).response->status, 405);

    core->record_devtools("toolbar", "Input.dispatchMouseEvent", R"({"type":"mouseMoved","x":1})");
    auto calls = answer(request("GET", "/__devhost/devtools", {{"x-devhost-master", "tok1"}}));
    EXPECT_EQ(json::parse(calls.response->body),
              json::parse(R"([{"label":"toolbar","method":"Input.dispatchMouseEvent","params":{"type":"mouseMoved","x":1}}])"));
}

struct Recorder : shell::EventTransport {
    std::vector<std::string> seen;
    void deliver(const std::optional<std::string>& label, const std::string& event, const std::string& payload) override {
        seen.push_back(label.value_or("*") + " " + event + " " + payload);
    }
};

TEST_F(DevhostCore, TheMasterCanEmitThroughTheApplication) {
    auto recorder = std::make_shared<Recorder>();
    app->set_event_transport(recorder);
    auto emit = [&](std::string body, std::string master = "tok1") {
        return answer(request("POST", "/__devhost/emit", {{"x-devhost-master", master}}, std::move(body))).response->status;
    };
    EXPECT_EQ(emit(R"({"event":"e2e-ping","payload":{"n":1}})"), 200);
    EXPECT_EQ(emit(R"({"event":"only","payload":2,"label":"settings"})"), 200);
    EXPECT_EQ(emit(R"({"event":"x"})", "tok2"), 403);
    EXPECT_EQ(emit(R"({"payload":1})"), 400);
    EXPECT_EQ(emit("[]"), 400);
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"* e2e-ping {\"n\":1}", "settings only 2"}));
    // eval goes to a webview window of the application; there is none here.
    auto eval = answer(request("POST", "/__devhost/eval", {{"x-devhost-master", "tok1"}}, R"({"label":"settings","script":"1"})"));
    EXPECT_EQ(eval.response->status, 404);
}

TEST(Serialize, WritesStatusHeadersAndLength) {
    HttpResponse r{404, "Not Found", {{"Content-Type", "text/plain"}}, "gone"};
    EXPECT_EQ(serialize(r), "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\ngone");
}

}  // namespace
