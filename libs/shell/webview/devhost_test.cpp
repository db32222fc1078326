/*
 * Checks the host's portable part without sockets: raw bytes go straight into the request reader,
 * and hand-built requests go straight into Core::handle, with the test's thread or one it starts
 * standing in for a connection thread. The Core tests share a fixture that runs a real application
 * loop on a thread of its own and hands out numbered tokens, so a test can name a window's token
 * from the order in which its windows were added. Event streams are read by draining their queue,
 * and invokes are answered from various threads to exercise the wait in handle. The paint tests
 * build PNG bytes in memory and replace the native window with a painter that records what it is
 * given.
 */
#include "shell/webview/devhost.h"
#include "shell/caller_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/webview/protocol.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using namespace shell::webview::devhost;
using nlohmann::json;

// Feeding one byte at a time puts a break at every possible place, including inside a line ending
// and between the head and the body.
TEST(RequestReader, ReadsARequestInPiecesAndKeepsWhatFollows) {
    RequestReader reader;
    // The token value has two spaces before it and one after, so the expected "abc" also shows
    // that header values are trimmed.
    const std::string raw = "POST /__ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:5\r\nX-Devhost-Token:  abc \r\n"
                            "Content-Length: 5\r\n\r\nhelloGET / HTTP/1.1\r\n\r\n";
    RequestReader::State state = RequestReader::State::NeedMore;
    // Counts the bytes handed over. The loop stops on the byte that completes "hello", so fed then
    // points at the "GET" of the second request.
    std::size_t fed = 0;
    while (state == RequestReader::State::NeedMore && fed < raw.size()) state = reader.feed(raw.substr(fed++, 1));
    ASSERT_EQ(state, RequestReader::State::Done);
    auto first = reader.take();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/__ipc/invoke");
    EXPECT_EQ(first.header("x-devhost-token"), "abc");
    EXPECT_EQ(first.body, "hello");
    // The rest goes in as one piece after take(). Without a Content-Length the request has no
    // body, so its blank line alone completes it.
    ASSERT_EQ(reader.feed(raw.substr(fed)), RequestReader::State::Done);
    EXPECT_EQ(reader.take().target, "/");
    EXPECT_FALSE(reader.partial());
    // A single byte is not yet a request, but it makes partial() true, which tells a connection
    // broken off mid-request from an idle one.
    EXPECT_EQ(reader.feed("G"), RequestReader::State::NeedMore);
    EXPECT_TRUE(reader.partial());
}

// Line feeds without a carriage return are refused in the head, but the body is cut by
// Content-Length alone: here the three bytes a, line feed and b.
TEST(RequestReader, ABodyMayHoldBareLineFeeds) {
    RequestReader reader;
    ASSERT_EQ(reader.feed("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\na\nb"), RequestReader::State::Done);
    EXPECT_EQ(reader.take().body, "a\nb");
}

// Each input must end in Bad on a single feed, with a status that tells the kinds of refusal
// apart.
TEST(RequestReader, RefusesWhatItCannotReadSafely) {
    struct Case {
        std::string raw;
        int status;
    };
    // A length of -1 is not a number the reader takes (400), while 99999999999 is one but lies
    // above kMaxBodyBytes (413). The 431 case never ends its header line: the size alone must stop
    // the reader, or a peer could make it buffer without end.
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
        // Lines ended by LF alone are refused at once, not waited on.
        {"GET / HTTP/1.1\n\n", 400},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:5\n", 400},
        {"GET / HTTP/1.1\n", 400},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so that neither the bytes nor the Bad state of one case
        // reaches the next.
        RequestReader reader;
        EXPECT_EQ(reader.feed(c.raw), RequestReader::State::Bad) << c.raw.substr(0, 60);
        EXPECT_EQ(reader.bad_status(), c.status) << c.raw.substr(0, 60);
    }
}

// Covers a difference in the last character, a text that is a prefix of the other, and two empty
// texts, which count as equal. Only the results are checked here, not the time taken.
TEST(ConstantTimeEqual, ComparesWholeTexts) {
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
    EXPECT_TRUE(constant_time_equal("", ""));
}

// An application with its loop running, and a Core on top of it with predictable tokens, a fixed
// port and a small asset table. The test's own thread is never the application's main thread, so
// it can play the connection thread.
class DevhostCore : public ::testing::Test {
protected:
    // Core draws its master token while it is built, so that is "tok1"; the first window added
    // then gets "tok2", the second "tok3". The tests rely on this order.
    DevhostCore() {
        app = std::make_unique<shell::App>(shell::Identity{"P", "1", "id"}, shell::Paths{},
                                           std::make_unique<shell::QueueLoop>());
        core = std::make_unique<Core>(
            *app,
            [](std::string_view path) -> base::Result<shell::webview::AssetAnswer> {
                // Static because the answer carries only a span over these bytes, which must
                // outlive the call. They differ from the plain body "ok", so a test can see which
                // of the two forms was served.
                static const unsigned char stored[] = {'z', 'z'};
                return shell::webview::AssetAnswer{
                    std::make_shared<const std::vector<unsigned char>>(std::vector<unsigned char>{'o', 'k'}), "text/html",
                    "script-src 'self' " + std::string(path), std::span<const unsigned char>(stored)};
            },
            [this] { return "tok" + std::to_string(++tokens); });
        // The port must match the Host header that request() fills in, since requests for another
        // host are refused.
        core->set_port(4321);
        // Started last, once the application and the Core are in place. Work posted to the loop
        // runs on this thread, which is what the tests compare against as the main thread.
        loop_thread = std::thread([this] { app->loop().run(); });
    }
    // The loop has to end and its thread be joined before the members go: destroying a joinable
    // std::thread ends the program, and the loop belongs to app.
    ~DevhostCore() override {
        app->loop().quit(0);
        loop_thread.join();
    }
    // Builds a request as the reader would deliver it, with header names in lower case. The valid
    // Host is set first, so a test can replace it by passing its own "host".
    HttpRequest request(std::string method, std::string target, std::vector<std::pair<std::string, std::string>> headers,
                        std::string body = "") {
        HttpRequest r{std::move(method), std::move(target), {{"host", "127.0.0.1:4321"}}, std::move(body)};
        for (auto& [k, v] : headers) r.headers[k] = v;
        return r;
    }
    Core::Answer answer(const HttpRequest& r) { return core->handle(r); }
    // What a stream's connection would have sent so far.
    static std::string drain(StreamQueue& stream) {
        // A timeout of zero takes what is queued at this moment and does not wait for more.
        std::string out;
        for (auto& frame : stream.take(std::chrono::milliseconds(0))) out += frame;
        return out;
    }

    int tokens = 0;
    // Declared before core, which keeps a reference to it: members are destroyed in reverse order,
    // so the Core goes first.
    std::unique_ptr<shell::App> app;
    std::unique_ptr<Core> core;
    std::thread loop_thread;
};

// The token is added with "?" to a route without a query and with "&" to one that has a query
// already. A changed route keeps the window's token.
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
    // An empty value, a window's own token and the master token with one character too many are
    // all refused.
    for (const auto& forged : {"", "tok2", "tok1x"}) {
        auto refused = answer(request("GET", "/__devhost/windows", {{"x-devhost-master", forged}}));
        EXPECT_EQ(refused.response->status, 403) << forged;
    }
    // A removed window no longer has a URL.
    core->remove_window("toolbar");
    EXPECT_EQ(core->url("toolbar"), std::nullopt);
}

// The window comes from the token, not from the message: the request names no label, and "tok3"
// belongs to "update", the second window added.
TEST_F(DevhostCore, AnInvokeIsAnsweredWithTheReplyAndCarriesTheTokensWindow) {
    core->add_window("settings", "/settings");
    core->add_window("update", "/update");
    std::string seen_label;
    bool on_main = false;
    // Capturing locals by reference works here because handle blocks until the call is answered,
    // so they outlive the handler.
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
    // Read and dispatched on the connection thread: the dispatcher puts each command where it runs.
    EXPECT_FALSE(on_main);
}

// The connection thread waits for its call's answer anyway, so it offers itself to run the call's
// task: a task offered there runs on that thread after the handler has returned, and its answer is
// the reply; an answer from another thread is waited for as before.
TEST_F(DevhostCore, AnInvokeOffersItsOwnThreadToRunTheCallsTask) {
    core->add_window("settings", "/settings");
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "answered on another thread" : "answered on the connection thread");
        // A default-constructed id equals no running thread's, so it stands for "the task has not
        // run yet".
        std::thread::id ran_on;
        bool offered = false;
        bool ran_before_return = false;
        app->set_invoke_handler([&](shell::App&, shell::InvokeRequest, shell::Responder respond) {
            auto* caller = shell::CallerRuns::current();
            offered = caller != nullptr;
            // respond is copied because the task may run after the handler has returned. ran_on is
            // set before respond is called: the answer releases the waiting test thread, which
            // then reads it.
            auto task = [&, respond] {
                ran_on = std::this_thread::get_id();
                respond(json("done"));
            };
            // Without a caller the task still runs on another thread, so the missing offer shows
            // up as a failed expectation instead of a null dereference or a call that is never
            // answered.
            if (elsewhere || !caller) {
                std::thread(task).detach();
                return;
            }
            // defer must only store the task. Had it run the task at once, ran_on would be set by
            // the next line and ran_before_return would be true.
            caller->defer(task);
            ran_before_return = ran_on != std::thread::id();
        });
        auto reply = answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}},
                                    R"({"kind":"invoke","id":7,"cmd":"hotkey_list","payload":{}})"));
        ASSERT_TRUE(reply.response);
        EXPECT_EQ(json::parse(reply.response->body), json({{"kind", "reply"}, {"id", 7}, {"ok", true}, {"value", "done"}}));
        EXPECT_TRUE(offered);
        EXPECT_FALSE(ran_before_return);
        // The task must have run on this thread exactly when it was not sent elsewhere: for
        // elsewhere = false both sides are true, for true both are false.
        EXPECT_EQ(ran_on == std::this_thread::get_id(), !elsewhere);
    }
}

// How and where a call's handler gives its answer (or drops the call unanswered).
enum class Giving { InHandler, AfterReturnHere, ElsewhereBeforeReturn, ElsewhereAfterReturn, DroppedHere, DroppedElsewhere };

// Installs a handler that answers each call with its payload's "n" as the `giving` of that call says.
void answer_calls(shell::App& app, std::function<Giving(int n)> giving) {
    // giving is captured by value since the handler stays installed after this function returns.
    // Calls from several connection threads may be in it at the same time.
    app.set_invoke_handler([giving](shell::App&, shell::InvokeRequest r, shell::Responder respond) {
        const int n = r.payload.value().at("n").get<int>();
        // Holds its own copy of respond, so an answer can still be given after the handler's
        // parameter is gone. The call counts as dropped only when no copy is left.
        auto give = [n, respond] { respond(json(n)); };
        switch (giving(n)) {
            case Giving::InHandler:
                give();
                break;
            case Giving::AfterReturnHere:
                // Runs on the connection thread once the handler has returned, so the answer is
                // there without any other thread having to wake it.
                shell::CallerRuns::current()->defer(give);
                break;
            case Giving::ElsewhereBeforeReturn:
                // The join guarantees that the other thread has answered before the handler
                // returns, so the connection thread finds the answer already given when it comes
                // to wait.
                std::thread(give).join();
                break;
            case Giving::ElsewhereAfterReturn: {
                // Let go only once the handler has returned: the connection thread may be waiting by then.
                auto go = std::make_shared<std::promise<void>>();
                // The promise is shared because both this function and the deferred task need it,
                // and the task may outlive the handler. The thread blocks on the future until that
                // task has run.
                std::thread([give, ready = go->get_future()]() mutable {
                    ready.wait();
                    give();
                }).detach();
                // Deferred tasks run after the handler has returned, so setting the promise in one
                // is what makes the answer come after the return.
                shell::CallerRuns::current()->defer([go] { go->set_value(); });
                break;
            }
            // Nothing is called: returning from the handler destroys both respond and the copy in
            // give, and that ends the call.
            case Giving::DroppedHere:
                break;
            case Giving::DroppedElsewhere:
                // The thread does nothing but hold the responder and destroy it as it ends, so its
                // release can race with the handler's return.
                std::thread([held = std::move(respond)] {}).detach();
                break;
        }
    });
}

// Invokes on a connection thread of its own, with a ceiling: an answer lost fails the test instead of
// hanging it.
std::optional<std::string> invoke_elsewhere(Core& core, HttpRequest request) {
    // Shared with the detached thread, which may still be in handle after the wait below has given
    // up. It then sets a promise that still exists.
    auto body = std::make_shared<std::promise<std::string>>();
    auto reply = body->get_future();
    std::thread([&core, body, request = std::move(request)] {
        auto answer = core.handle(request);
        // An answer without a response is turned into a marker text, so the waiting side gets a
        // value in that case too.
        body->set_value(answer.response ? answer.response->body : "<no response>");
    }).detach();
    // Distinguishes a lost answer, given as nullopt, from a wrong one, which comes back as text
    // for the caller to compare.
    if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return reply.get();
}

// The id identifies the call to the page, while n travels in the payload and comes back as the
// value.
std::string invoke_body(int id, int n) {
    return json{{"kind", "invoke"}, {"id", id}, {"cmd", "hotkey_list"}, {"payload", {{"n", n}}}}.dump();
}

// A dropped call still gets a reply with its own id, but with ok false and a fixed error text, so
// the page's call is settled rather than left open.
json expected_reply(int id, int n, Giving giving) {
    if (giving == Giving::DroppedHere || giving == Giving::DroppedElsewhere)
        return {{"kind", "reply"}, {"id", id}, {"ok", false}, {"error", "the command ended without an answer"}};
    return {{"kind", "reply"}, {"id", id}, {"ok", true}, {"value", n}};
}

// The connection thread takes an answer given on its own thread as it is; one given on another
// thread, before the handler returned or after, wakes it; a call dropped unanswered still answers.
TEST_F(DevhostCore, AnInvokeIsAnsweredOnceWhereverAndWheneverTheAnswerIsGiven) {
    core->add_window("settings", "/settings");
    const std::vector<std::pair<const char*, Giving>> cases = {
        {"given in the handler", Giving::InHandler},
        {"given on the connection thread after the handler returned", Giving::AfterReturnHere},
        {"given on another thread before the handler returned", Giving::ElsewhereBeforeReturn},
        {"given on another thread after the handler returned", Giving::ElsewhereAfterReturn},
        {"dropped unanswered in the handler", Giving::DroppedHere},
        {"dropped unanswered on another thread", Giving::DroppedElsewhere},
    };
    for (const auto& [name, giving] : cases) {
        SCOPED_TRACE(name);
        // The handler gets its own copy of giving instead of a reference to the loop's variable.
        answer_calls(*app, [giving = giving](int) { return giving; });
        // Again and again: an answer from another thread comes before the wait as well as during it.
        for (int i = 0; i < 20; ++i) {
            // The id and the payload differ from the second round on: round 2 sends id 2 with n =
            // 6 and must get value 6 under id 2, so mixing the two up would show.
            auto body = invoke_elsewhere(*core, request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}}, invoke_body(i, i * 3)));
            // Stops at the first lost answer, since every further one would cost another ten
            // seconds.
            ASSERT_TRUE(body) << "no answer within 10 s";
            EXPECT_EQ(json::parse(*body), expected_reply(i, i * 3, giving));
        }
    }
}

// Connection threads side by side, their calls answered every way at once: each reply is its own
// call's, none lost.
TEST_F(DevhostCore, ConcurrentInvokesEachGetTheirOwnAnswer) {
    core->add_window("settings", "/settings");
    constexpr int kThreads = 8, kCalls = 150;
    // The numbers 0 to 5 map to the six Giving values in the order they are declared, so a value
    // added there is reached only if this divisor grows with it.
    const auto giving_of = [](int n) { return static_cast<Giving>(n % 6); };
    answer_calls(*app, giving_of);
    std::atomic<int> wrong{0}, lost{0};
    std::vector<std::thread> connections;
    for (int t = 0; t < kThreads; ++t) {
        connections.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Unique over all threads, from 0 to 1199, so a reply that went to the wrong call
                // cannot match. Thread 2's call 5 has id 305, and 305 % 6 = 5 makes it a
                // DroppedElsewhere call.
                const int id = t * kCalls + i;
                auto body = invoke_elsewhere(*core, request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}}, invoke_body(id, id)));
                if (!body) {
                    ++lost;
                    return;  // its connection thread still waits: the rest would wait behind it
                }
                // Counted rather than asserted, because a fatal assertion inside this lambda would
                // leave only the lambda. The totals are checked on the test's thread after all
                // joins.
                if (json::parse(*body) != expected_reply(id, id, giving_of(id)))
                    ++wrong;
            }
        });
    }
    for (auto& c : connections) c.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

// The built-in version command must answer without the main thread, while a handler registered
// with add_sync must run on it. The first is shown by blocking the loop during the call.
TEST_F(DevhostCore, PluginCallsRunOnTheMainThreadUnlessTheirHandlerRunsAnywhere) {
    core->add_window("settings", "/settings");
    shell::plugin::install_app(*app);
    std::thread::id ran_on;
    // Records the thread it runs on, so that the last expectation can compare it with the loop's.
    shell::plugin::registry(*app).add_sync("app", "name",
                                           [&](shell::plugin::Call&) -> base::Result<json> {
                                               ran_on = std::this_thread::get_id();
                                               return json("P");
                                           });
    auto invoke = [&](int id, const std::string& cmd) {
        auto reply = answer(request(
            "POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}},
            R"({"kind":"invoke","id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"("})"));
        return reply.response ? json::parse(reply.response->body) : json();
    };

    // While the main thread is held, the version (fixed when the application was built) is still
    // read, on the connection's thread.
    std::promise<void> holding, release;
    // Occupies the loop's thread until release is set, so anything else posted to the loop has to
    // wait.
    app->loop().post([&] {
        holding.set_value();
        release.get_future().wait();
    });
    // Goes on only when the loop is really inside the task above; otherwise the version call could
    // slip through before the thread is held.
    holding.get_future().wait();
    // Made on another thread so that the wait for it can be bounded.
    auto version = std::async(std::launch::async, [&] { return invoke(6, "plugin:app|version"); });
    // A ceiling for a call that wrongly waits for the main thread, far above any answer's time.
    const bool answered = version.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    // The loop is released before the assertion. A failing assertion returns from the test, and
    // both the future's destructor and the fixture's join would then wait on a loop that is still
    // held.
    release.set_value();
    ASSERT_TRUE(answered) << "plugin:app|version waited for the main thread";
    EXPECT_EQ(version.get(), json({{"kind", "reply"}, {"id", 6}, {"ok", true}, {"value", "1"}}));

    // A handler added for the main thread runs there.
    EXPECT_EQ(invoke(7, "plugin:app|name"),
              json({{"kind", "reply"}, {"id", 7}, {"ok", true}, {"value", "P"}}));
    EXPECT_EQ(ran_on, loop_thread.get_id());
}

// These messages yield no call to reply to, so the answer is a plain 400 with the reason as its
// text instead of a reply message.
TEST_F(DevhostCore, AMessageThatNamesNoCallIsRefusedWithItsReason) {
    core->add_window("settings", "/settings");
    int handled = 0;
    app->set_invoke_handler([&](shell::App&, shell::InvokeRequest, shell::Responder r) { ++handled; r(json()); });
    struct Case {
        std::string body;
        std::string reason;
    };
    // The byte 0xff is not valid UTF-8, which makes the whole message unreadable as JSON. The 200
    // nested arrays are no object either, but must be refused for their depth, so the depth is
    // what gets reported first.
    const Case cases[] = {
        {"nope", "message is not a JSON object"},
        {"[]", "message is not a JSON object"},
        {"null", "message is not a JSON object"},
        {"{\"kind\":\"invoke\",\"id\":1,\"cmd\":\"x\",\"payload\":\"\xff\"}", "message is not a JSON object"},
        {std::string(200, '[') + std::string(200, ']'), "message nested too deeply"},
    };
    for (const auto& c : cases) {
        auto refused = answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}}, c.body));
        ASSERT_TRUE(refused.response);
        EXPECT_EQ(refused.response->status, 400) << c.body.substr(0, 20);
        EXPECT_EQ(refused.response->body, c.reason) << c.body.substr(0, 20);
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(DevhostCore, IpcWithoutAValidTokenOrFromAnotherHostIsRefused) {
    core->add_window("settings", "/settings");
    int handled = 0;
    app->set_invoke_handler([&](shell::App&, shell::InvokeRequest, shell::Responder r) { ++handled; r(json()); });
    const std::string body = R"({"kind":"invoke","id":1,"cmd":"x"})";
    // No token, a prefix of a real one, a real one with a trailing space, and the master token,
    // which does not stand in for a window's. These requests bypass the reader, so the space is
    // not trimmed away.
    for (const auto& token : {std::string(), std::string("tok"), std::string("tok2 "), std::string("tok1")}) {
        auto r = answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", token}}, body));
        EXPECT_EQ(r.response->status, 403) << token;
        auto e = answer(request("GET", "/__ipc/events", {{"x-devhost-token", token}}));
        EXPECT_EQ(e.response->status, 403) << token;
    }
    // The token is valid here; the foreign Host header alone must be enough for the refusal.
    auto rebound = request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}, {"host", "evil.example:4321"}}, body);
    EXPECT_EQ(answer(rebound).response->status, 403);
    EXPECT_EQ(handled, 0);
    // A window that closed takes its token with it.
    core->remove_window("settings");
    EXPECT_EQ(answer(request("POST", "/__ipc/invoke", {{"x-devhost-token", "tok2"}}, body)).response->status, 403);
}

// Messages pushed before the page connects are kept and come out first, in order, followed by the
// live ones.
TEST_F(DevhostCore, EventStreamsGetQueuedMessagesFirstThenLiveOnesForTheirWindowOnly) {
    core->add_window("settings", "/settings");
    core->add_window("update", "/update");
    // No stream is open yet, so both this message and the one for every window are queued for
    // "settings".
    core->push("settings", "{\"n\":1}");
    core->push(std::nullopt, "{\"n\":2}");
    auto answered = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    ASSERT_TRUE(answered.stream);
    EXPECT_FALSE(answered.response);
    core->push("update", "{\"n\":3}");
    core->push("settings", "{\"n\":4}");
    const auto text = drain(*answered.stream);
    // The stream's first frame is the HTTP head itself, so the connection only has to send what
    // the queue hands out.
    EXPECT_TRUE(text.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"));
    // Skips the head and its closing blank line, four bytes long, to leave the events alone.
    const auto body = text.substr(text.find("\r\n\r\n") + 4);
    // The first line starts with a colon, which makes it a comment that an event source ignores.
    // Message 3 is missing because it was for "update".
    EXPECT_EQ(body, ": connected\n\ndata: {\"n\":1}\n\ndata: {\"n\":2}\n\ndata: {\"n\":4}\n\n");

    // A stream whose peer went away is dropped; later messages wait for the next one.
    core->stream_closed(answered.stream);
    // Pushed while the window has no stream, so it has to be queued again as it was before the
    // first one.
    core->push("settings", "{\"n\":5}");
    auto again = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    EXPECT_NE(drain(*again.stream).find("data: {\"n\":5}\n\n"), std::string::npos);
}

TEST_F(DevhostCore, EveryLoadOfAPageTellsItsWindowAndRefusedStreamsTellNoOne) {
    core->add_window("settings", "/settings");
    core->add_window("update", "/update");
    std::vector<std::string> opened;
    // A plain vector is enough: the callback runs on the thread that calls handle, which here is
    // the test's own.
    core->set_page_opened([&](const std::string& label) { opened.push_back(label); });
    auto first = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    // A reload: the old stream goes, a new one comes for the same window.
    core->stream_closed(first.stream);
    (void)core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    (void)core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok3"}}));
    (void)core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "nope"}}));
    (void)core->handle(request("POST", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    // The reload counts as a second opening of "settings". The unknown token and the POST opened
    // no stream, so they add nothing.
    EXPECT_EQ(opened, (std::vector<std::string>{"settings", "settings", "update"}));
}

// Both windows receive the same messages, but only one stream is read. The full one must be closed
// while the other goes on.
TEST_F(DevhostCore, AStreamThatIsNotReadIsDroppedWithoutHoldingUpAnyoneElse) {
    core->add_window("settings", "/settings");
    core->add_window("update", "/update");
    auto unread = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    auto read = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok3"}}));
    ASSERT_TRUE(unread.stream && read.stream);
    // Ten pushes more than a stream may hold. The read stream is emptied at every hundredth push,
    // which keeps it below the limit as long as kMaxStreamFrames is well above 100.
    for (std::size_t i = 0; i < kMaxStreamFrames + 10; ++i) {
        core->push(std::nullopt, "{}");
        if (i % 100 == 0) drain(*read.stream);
    }
    EXPECT_TRUE(unread.stream->closed());
    EXPECT_FALSE(read.stream->closed());
    // With its stream gone, the window's messages wait for its next one.
    core->push("settings", "{\"after\":1}");
    auto next = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    // No stream_closed call was made for the unread stream, so this also shows that the host
    // itself stopped delivering to it.
    EXPECT_NE(drain(*next.stream).find("data: {\"after\":1}\n\n"), std::string::npos);
}

// With kMaxQueuedMessages at 256, messages 0 to 265 are pushed and the ten oldest are dropped: 9
// is the last one gone, 10 the first one kept and 265 the newest.
TEST_F(DevhostCore, TheQueueOfAWindowWithoutStreamIsBounded) {
    core->add_window("w", "/");
    for (std::size_t i = 0; i < kMaxQueuedMessages + 10; ++i) core->push("w", std::to_string(i));
    auto stream = core->handle(request("GET", "/__ipc/events", {{"x-devhost-token", "tok2"}}));
    const auto text = drain(*stream.stream);
    EXPECT_EQ(text.find("data: 9\n\n"), std::string::npos);
    EXPECT_NE(text.find("data: 10\n\n"), std::string::npos);
    EXPECT_NE(text.find("data: " + std::to_string(kMaxQueuedMessages + 9) + "\n\n"), std::string::npos);
}

TEST_F(DevhostCore, AssetsAreServedWithTheirPolicyAndDevtoolsCallsAreRecorded) {
    // The token in this URL belongs to no window, yet the page is served: assets need none. The
    // policy below repeats the path the asset source was given, which shows that the query was cut
    // off first.
    auto page = answer(request("GET", "/settings/about?devhost_token=x", {}));
    ASSERT_TRUE(page.response);
    EXPECT_EQ(body_of(*page.response), "ok");
    bool has_policy = false;
    for (const auto& [n, v] : page.response->headers) has_policy |= n == "Content-Security-Policy" && v == "script-src 'self' /settings/about";
    EXPECT_TRUE(has_policy);
    EXPECT_EQ(answer(request("POST", "/settings", {})).response->status, 405);

    // The stored zlib stream goes out as it is to a client that takes deflate.
    struct Case {
        std::string accept;
        std::string body;
    };
    // Deflate is matched without regard to case, and a quality of zero, however it is written,
    // means the client refuses it. In those cases, as when it is not named at all, the plain body
    // goes out.
    const Case cases[] = {{"gzip, deflate, br", "zz"}, {"DEFLATE;q=0.5", "zz"}, {"gzip, deflate;q=0", "ok"},
                          {"deflate; q=0.000", "ok"}, {"gzip", "ok"}, {"", "ok"}};
    for (const auto& c : cases) {
        auto served = answer(request("GET", "/assets/a.js", {{"accept-encoding", c.accept}}));
        EXPECT_EQ(body_of(*served.response), c.body) << c.accept;
        std::string encoding = "<none>";
        for (const auto& [n, v] : served.response->headers)
            if (n == "Content-Encoding") encoding = v;
        EXPECT_EQ(encoding, c.body == "zz" ? "deflate" : "<none>") << c.accept;
        // Both forms are two bytes long, so the length must be 2 whether it is taken from the
        // shared body or from the static one.
        EXPECT_TRUE(serialize_head(*served.response).ends_with("Content-Length: 2\r\n\r\n"));
    }
    EXPECT_EQ(body_of(*answer(request("HEAD", "/assets/a.js", {{"accept-encoding", "deflate"}})).response), "");

    // The parameters arrive as JSON text and must be listed as an object, not as a quoted string.
    core->record_devtools("toolbar", "Input.dispatchMouseEvent", R"({"type":"mouseMoved","x":1})");
    auto calls = answer(request("GET", "/__devhost/devtools", {{"x-devhost-master", "tok1"}}));
    EXPECT_EQ(json::parse(calls.response->body),
              json::parse(R"([{"label":"toolbar","method":"Input.dispatchMouseEvent","params":{"type":"mouseMoved","x":1}}])"));
}

// Notes each event as one line of label, name and payload, with "*" for an event that goes to
// every window.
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
    // Without a label the event goes to every window; with one it goes to that window. No window
    // was added in this test, so the label is passed on without being looked up.
    EXPECT_EQ(emit(R"({"event":"e2e-ping","payload":{"n":1}})"), 200);
    EXPECT_EQ(emit(R"({"event":"only","payload":2,"label":"settings"})"), 200);
    EXPECT_EQ(emit(R"({"event":"x"})", "tok2"), 403);
    EXPECT_EQ(emit(R"({"payload":1})"), 400);
    EXPECT_EQ(emit("[]"), 400);
    // Only the two accepted requests reached the application; the refused ones left no trace.
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"* e2e-ping {\"n\":1}", "settings only 2"}));
    // eval goes to a webview window of the application; there is none here.
    auto eval = answer(request("POST", "/__devhost/eval", {{"x-devhost-master", "tok1"}}, R"({"label":"settings","script":"1"})"));
    EXPECT_EQ(eval.response->status, 404);
}

// A PNG of RGBA pixels, rows top-down.
std::string png(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string out;
    // The writer may hand over its output in pieces, so each is appended. Its callback is a plain
    // function pointer, so the lambda captures nothing and gets the string through the context
    // pointer.
    stbi_write_png_to_func([](void* to, void* data, int size) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size); },
                           &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// The signature and a header chunk that claims a size; no pixels follow.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    // The length is given because the text contains zero bytes: 8 for the signature, 4 for the
    // chunk's length and 4 for its name.
    std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the highest byte first: 5000, which is 0x1388, becomes 00 00 13 88.
    for (auto v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift));
    // The remaining five of the 13 header bytes, then four zero bytes in place of the checksum,
    // which stb_image does not verify.
    out += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
    return out;
}

// Adds one window, "toolbar", and a painter that records its calls, so a test can see both what
// was painted and whether the painter was asked at all.
class DevhostPaint : public DevhostCore {
protected:
    DevhostPaint() {
        core->add_window("toolbar", "/toolbar");
        // The call is recorded before the error is returned, so painted counts failed attempts
        // too. An empty painter_error means success.
        core->set_painter([this](const std::string& label, const PaintImage& image) -> base::Result<PaintPlace> {
            painted.push_back({label, image});
            if (!painter_error.empty()) return base::fail(painter_error);
            return PaintPlace{1010, 20, 908, 200};
        });
    }
    // The defaults make a paint that is accepted, so a test states only what it changes. The
    // response is taken without a check because a paint is never answered with a stream.
    HttpResponse paint(std::string body, std::vector<std::pair<std::string, std::string>> headers = {{"x-devhost-master", "tok1"},
                                                                                                   {"x-devhost-label", "toolbar"}},
                       std::string method = "POST") {
        return *answer(request(std::move(method), "/__devhost/paint", std::move(headers), std::move(body))).response;
    }
    std::vector<std::pair<std::string, PaintImage>> painted;
    std::string painter_error;
};

TEST_F(DevhostPaint, APngReachesThePainterOfTheLabelledWindowAsPremultipliedPixels) {
    // Opaque red, half-transparent orange, clear, opaque white over a 2 x 2 image.
    auto answered = paint(png(2, 2, {255, 0, 0, 255, 255, 128, 0, 128, 10, 20, 30, 0, 255, 255, 255, 255}));
    ASSERT_EQ(answered.status, 200) << answered.body;
    EXPECT_EQ(json::parse(answered.body),
              json::parse(R"({"label":"toolbar","window":{"x":1010,"y":20,"width":908,"height":200},"image":{"width":2,"height":2}})"));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].first, "toolbar");
    EXPECT_EQ(painted[0].second.width, 2);
    EXPECT_EQ(painted[0].second.height, 2);
    // For the orange pixel, alpha 128 turns red 255 into (255 * 128 + 127) / 255 = 128 and green
    // 128 into (128 * 128 + 127) / 255 = 64, which gives 0x80804000. With alpha 0 the colours 10,
    // 20, 30 all become 0.
    EXPECT_EQ(painted[0].second.pixels, (std::vector<std::uint32_t>{0xFFFF0000u, 0x80804000u, 0u, 0xFFFFFFFFu}));
}

TEST_F(DevhostPaint, PaintsAreRefusedWithTheirReasonBeforeThePainterIsAsked) {
    const auto good = png(1, 1, {1, 2, 3, 255});
    const std::vector<std::pair<std::string, std::string>> master_and_label = {{"x-devhost-master", "tok1"},
                                                                               {"x-devhost-label", "toolbar"}};
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string method;
        int status;
        // Only the beginning is compared, because the decoder's own reason follows after
        // "undecodable PNG image: ".
        std::string text;  // how the answer begins
    };
    // The oversized body is no PNG, and decode_paint_png looks at the signature first, so its 413
    // must come from a size check made before decoding. Sides of 5000 are within kMaxPaintSide,
    // but 25,000,000 pixels exceed the 16,777,216 allowed. The size cases carry a header only, so
    // they must be refused before any pixels are decoded.
    const Case cases[] = {
        {"a GET", good, master_and_label, "GET", 405, "POST only"},
        {"no master token", good, {{"x-devhost-label", "toolbar"}}, "POST", 403, "missing or invalid master token"},
        {"a window's own token", good, {{"x-devhost-master", "tok2"}, {"x-devhost-label", "toolbar"}}, "POST", 403, "missing or invalid"},
        {"another host", good, {{"x-devhost-master", "tok1"}, {"x-devhost-label", "toolbar"}, {"host", "evil.example:4321"}}, "POST", 403,
         "unexpected host"},
        {"no label", good, {{"x-devhost-master", "tok1"}}, "POST", 400, "missing X-Devhost-Label header"},
        {"an unknown label", good, {{"x-devhost-master", "tok1"}, {"x-devhost-label", "nobody"}}, "POST", 404, "no webview window nobody"},
        {"a body over the limit", std::string(kMaxPaintBytes + 1, 'x'), master_and_label, "POST", 413, "paint image too large: 16777217 bytes"},
        {"no PNG", "GIF89a....", master_and_label, "POST", 400, "not a PNG image"},
        {"an empty body", "", master_and_label, "POST", 400, "not a PNG image"},
        {"a PNG cut short", good.substr(0, good.size() / 2), master_and_label, "POST", 400, "undecodable PNG image: "},
        {"a header without pixels", png_header(4, 4), master_and_label, "POST", 400, "undecodable PNG image: "},
        {"a side over the limit", png_header(kMaxPaintSide + 1, 1), master_and_label, "POST", 413, "paint image too large: 8193x1 pixels"},
        {"too many pixels", png_header(5000, 5000), master_and_label, "POST", 413, "paint image too large: 5000x5000 pixels"},
    };
    for (const auto& c : cases) {
        auto answered = paint(c.body, c.headers, c.method);
        EXPECT_EQ(answered.status, c.status) << c.what << ": " << answered.body;
        EXPECT_TRUE(answered.body.starts_with(c.text)) << c.what << ": " << answered.body;
    }
    // Each refusal has to come before the painter is called, so that a bad request cannot change a
    // window.
    EXPECT_TRUE(painted.empty());
    // The same image, sent properly, goes through.
    EXPECT_EQ(paint(good).status, 200);
    EXPECT_EQ(painted.size(), 1u);
}

// A painter's own failure is a 500 with its text passed on unchanged, while having no painter is a
// 501.
TEST_F(DevhostPaint, APainterThatFailsOrIsMissingIsReportedAsAFailure) {
    const auto good = png(1, 1, {1, 2, 3, 255});
    painter_error = "UpdateLayeredWindow failed: the parameter is incorrect";
    auto failed = paint(good);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, painter_error);
    core->set_painter(nullptr);
    auto missing = paint(good);
    EXPECT_EQ(missing.status, 501);
    EXPECT_EQ(missing.body, "this host cannot paint windows");
    // The one entry is from the failing call; the second paint had no painter to reach.
    EXPECT_EQ(painted.size(), 1u);
}

TEST(Serialize, WritesStatusHeadersAndLength) {
    // The shared body is null and the static one empty, so the four bytes of "gone" are what is
    // sent and counted.
    HttpResponse r{404, "Not Found", {{"Content-Type", "text/plain"}}, "gone", nullptr, {}};
    EXPECT_EQ(serialize(r), "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\ngone");
}

}  // namespace
