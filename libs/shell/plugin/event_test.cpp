#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/listeners.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/webview/null_window.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

// One delivery as the tests compare it. The payload is kept parsed, so the spacing or key order of
// the sent text makes no difference, and a label of nullopt stands for an event sent to all
// webviews.
struct Delivered {
    std::optional<std::string> label;
    std::string event;
    json payload;
    friend bool operator==(const Delivered&, const Delivered&) = default;
};

// Keeps deliveries in the order they arrive. json::parse throws on text that is not JSON, so a
// malformed payload cannot end up in the list as if it were good.
class Recorder final : public EventTransport {
public:
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload_json) override {
        events.push_back({label, event, json::parse(payload_json)});
    }
    std::vector<Delivered> events;
};

// Only its label matters here.
using QuietWindow = webview::NullWebviewWindow;

class EventPlugin : public ::testing::Test {
protected:
    // The body runs after the members are initialised, so recorder already holds its object here
    // although it is declared after app.
    EventPlugin() : app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>()) {
        app.set_event_transport(recorder);
        install_event(app);
    }

    // Routes one command as the page `label` would and hands back its answer. The callback writes
    // to a local variable, so the reply has to arrive before route returns; without one the call
    // yields the error "no answer".
    base::Result<json> call(const std::string& label, const std::string& command, json args) {
        std::optional<base::Result<json>> answer;
        route(app, InvokeRequest{label, full_name("event", command), std::move(args), std::nullopt},
              [&](base::Result<json> r) { answer = std::move(r); });
        if (!answer) return base::fail("no answer");
        return std::move(*answer);
    }
    // Registers a listener and returns its id. A failure is recorded without stopping the test and
    // gives 0, which is also the id used below as one that names no listener. The handler number 7
    // is arbitrary: nothing here reads it back.
    std::uint64_t listen(const std::string& label, const std::string& event) {
        auto id = call(label, "listen", {{"event", event}, {"handler", 7}});
        EXPECT_TRUE(id && id->is_number_unsigned()) << (id ? id->dump() : id.error());
        return id ? id->get<std::uint64_t>() : 0;
    }

    App app;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(EventPlugin, ListenersBelongToTheCallingWebview) {
    // Once installed, a webview that listens to nothing is sent nothing.
    EXPECT_FALSE(webview_listens(app, "settings", "ping"));
    const auto a = listen("settings", "ping");
    const auto b = listen("update", "ping");
    const auto c = listen("settings", "ping");
    // Ids differ between webviews and also between two listeners of one webview for the same
    // event, so that each can be ended on its own.
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_TRUE(webview_listens(app, "settings", "ping"));
    EXPECT_FALSE(webview_listens(app, "settings", "pong"));
    EXPECT_FALSE(webview_listens(app, "toolbar", "ping"));

    // Another webview cannot end this one's listener; unknown ids are no error.
    EXPECT_EQ(*call("toolbar", "unlisten", {{"event", "ping"}, {"eventId", b}}), json());
    EXPECT_TRUE(webview_listens(app, "update", "ping"));
    EXPECT_EQ(*call("update", "unlisten", {{"event", "ping"}, {"eventId", b}}), json());
    EXPECT_FALSE(webview_listens(app, "update", "ping"));
    // Ending the same listener twice succeeds, as does the id 0; a page need not keep track of
    // what it has already ended.
    EXPECT_TRUE(call("update", "unlisten", {{"event", "ping"}, {"eventId", b}}));
    EXPECT_TRUE(call("update", "unlisten", {{"event", "ping"}, {"eventId", 0}}));

    EXPECT_TRUE(call("settings", "unlisten", {{"event", "ping"}, {"eventId", a}}));
    EXPECT_TRUE(webview_listens(app, "settings", "ping"));  // c still listens
    EXPECT_TRUE(call("settings", "unlisten", {{"event", "ping"}, {"eventId", c}}));
    EXPECT_FALSE(webview_listens(app, "settings", "ping"));
}

TEST_F(EventPlugin, ADestroyedWindowListensToNothing) {
    listen("settings", "ping");
    listen("update", "ping");
    QuietWindow settings("settings");
    // A resize must leave the listener alone, which shows that the later loss comes from Destroyed
    // and not from running the hooks at all.
    webview::run_event_hooks(app, settings, {webview::WindowEvent::Kind::Resized});
    EXPECT_TRUE(webview_listens(app, "settings", "ping"));
    webview::run_event_hooks(app, settings, {webview::WindowEvent::Kind::Destroyed});
    EXPECT_FALSE(webview_listens(app, "settings", "ping"));
    EXPECT_TRUE(webview_listens(app, "update", "ping"));
}

// A window that reports where it is, as the native windows do.
class PlacedWindow final : public webview::NullWebviewWindow {
public:
    using NullWebviewWindow::NullWebviewWindow;
    // Gives the position that the test expects back as x 1740 and y 40 in the payload.
    base::Result<webview::WindowState> state() const override {
        webview::WindowState s;
        s.outer_position = {1740, 40};
        return s;
    }
};

TEST_F(EventPlugin, AMovedWindowTellsItsOwnPageWhereItIsWhenThePageListens) {
    listen("countdown_floating", "window://moved");
    PlacedWindow floating("countdown_floating");
    PlacedWindow settings("settings");  // listens to nothing
    QuietWindow unplaced("toolbar");
    listen("toolbar", "window://moved");
    // Sends one kind of event to the three windows in a fixed order, floating, settings, toolbar;
    // the expected deliveries below rely on that order.
    const auto send = [&](webview::WindowEvent::Kind kind) {
        for (webview::WebviewWindow* w : std::initializer_list<webview::WebviewWindow*>{&floating, &settings, &unplaced})
            webview::run_event_hooks(app, *w, {kind});
    };
    // Other events of the windows are no move.
    for (auto kind : {webview::WindowEvent::Kind::Resized, webview::WindowEvent::Kind::Focused,
                      webview::WindowEvent::Kind::ScaleFactorChanged})
        send(kind);
    // Checked before the move, because later deliveries would hide an event sent too early.
    EXPECT_TRUE(recorder->events.empty());
    send(webview::WindowEvent::Kind::Moved);
    // A window that cannot say where it is still tells its page that it moved.
    EXPECT_EQ(recorder->events, (std::vector<Delivered>{
                                    {"countdown_floating", "window://moved", {{"x", 1740}, {"y", 40}}},
                                    {"toolbar", "window://moved", nullptr},
                                }));
}

// No webview listens in this test and the deliveries are still expected: these commands hand the
// event to the transport without asking the listener table, unlike the window events above. A
// missing payload arrives as null, and a target may be a plain label or an object whose label is
// used.
TEST_F(EventPlugin, EmitsToAllOrToOneLabel) {
    ASSERT_TRUE(call("toolbar", "emit", {{"event", "pencil"}, {"payload", {{"name", "undo"}}}}));
    ASSERT_TRUE(call("toolbar", "emit", {{"event", "no-payload"}}));
    ASSERT_TRUE(call("toolbar", "emit_to", {{"target", "canvas"}, {"event", "a"}, {"payload", 1}}));
    ASSERT_TRUE(call("toolbar", "emit_to", {{"target", {{"kind", "WebviewWindow"}, {"label", "update"}}}, {"event", "b"}}));
    EXPECT_EQ(recorder->events, (std::vector<Delivered>{
                                    {std::nullopt, "pencil", {{"name", "undo"}}},
                                    {std::nullopt, "no-payload", nullptr},
                                    {"canvas", "a", 1},
                                    {"update", "b", nullptr},
                                }));
}

TEST_F(EventPlugin, RefusesBadNamesAndTargets) {
    // One refused call and its exact error text; an empty text marks a call that must succeed.
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    std::vector<Case> cases;
    // Six names times four commands make 24 cases. The arguments hold what all four commands need,
    // so the name is the only reason left for a refusal. The last two names check a trailing
    // newline and a letter outside ASCII.
    for (std::string bad : {"", "a b", "a.b", "x;y", "ping\n", "caf\xC3\xA9"})
        for (std::string command : {"listen", "unlisten", "emit", "emit_to"})
            cases.push_back({command,
                             {{"event", bad}, {"handler", 1}, {"eventId", 1}, {"target", "settings"}},
                             "invalid event name: " + bad});
    // A megabyte of a name is refused before it is kept, sent on or echoed.
    const std::string huge(1 << 20, 'a');
    for (std::string command : {"listen", "unlisten", "emit", "emit_to"})
        cases.push_back({command,
                         {{"event", huge}, {"handler", 1}, {"eventId", 1}, {"target", "settings"}},
                         "invalid args `event` for command `" + command +
                             "`: invalid length 1048576, expected a text of at most 256 bytes"});
    // Exactly 256 bytes is the longest accepted name, so this is the one case that must go
    // through.
    cases.push_back({"emit", {{"event", std::string(256, 'a')}}, ""});
    cases.push_back({"emit_to", {{"event", "a"}, {"target", huge}},
                     "invalid args `target` for command `emit_to`: invalid length 1048576, expected a text of at most 256 bytes"});
    // The limit holds for a label inside an object as well as for a plain one.
    cases.push_back({"emit_to", {{"event", "a"}, {"target", {{"label", huge}}}},
                     "invalid args `target` for command `emit_to`: invalid length 1048576, expected a text of at most 256 bytes"});
    cases.push_back({"emit_to", {{"event", "a"}, {"target", 3}},
                     "invalid args `target` for command `emit_to`: expected a window label or an object with a `label`"});
    cases.push_back({"emit_to", {{"event", "a"}, {"target", {{"kind", "Any"}}}},
                     "invalid args `target` for command `emit_to`: expected a window label or an object with a `label`"});
    cases.push_back({"emit_to", {{"event", "a"}},
                     "invalid args `target` for command `emit_to`: command emit_to missing required key target"});
    cases.push_back({"listen", {{"event", "a"}},
                     "invalid args `handler` for command `listen`: command listen missing required key handler"});
    // A number written as text is refused, not converted.
    cases.push_back({"unlisten", {{"event", "a"}, {"eventId", "1"}},
                     "invalid args `eventId` for command `unlisten`: invalid type: string, expected an integer"});
    for (const auto& c : cases) {
        auto answer = call("settings", c.command, c.args);
        if (c.error.empty()) {  // the longest name allowed
            EXPECT_TRUE(answer) << c.command;
            continue;
        }
        // The arguments are cut to 80 characters so that a failing case does not print a megabyte.
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump().substr(0, 80);
        EXPECT_EQ(answer.error(), c.error) << c.command << " " << c.args.dump().substr(0, 80);
    }
    // The accepted 256-byte name was delivered; once it is taken out, anything left would have
    // come from a refused call.
    std::erase_if(recorder->events, [](const auto& e) { return e.event == std::string(256, 'a'); });
    EXPECT_TRUE(recorder->events.empty());
    // The listen call for "a" had a valid name but no handler, and must not have left a listener
    // behind.
    EXPECT_EQ(listeners(app).labels_for("a"), std::vector<std::string>{});

    // Every name made of the allowed characters goes through.
    for (std::string good : {"store://change", "powerpoint-state", "a_b:C/9"})
        EXPECT_TRUE(call("settings", "emit", {{"event", good}})) << good;
}

// The arguments would be valid for another webview, so the calling label alone causes the refusal.
TEST_F(EventPlugin, TheContextMenuWindowIsRefusedEveryEventCommand) {
    const json args = {{"event", "ping"}, {"handler", 1}, {"eventId", 1}, {"target", "settings"}};
    for (std::string command : {"listen", "unlisten", "emit", "emit_to"}) {
        auto answer = call("floating_ball_context_menu", command, args);
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error(), "Command plugin:event|" + command + " not allowed by ACL");
    }
    // A refused listen must leave no entry, and a refused emit no delivery.
    EXPECT_FALSE(webview_listens(app, "floating_ball_context_menu", "ping"));
    EXPECT_TRUE(recorder->events.empty());
}

}  // namespace
}  // namespace shell::plugin
