/*
 * Tests the dialog plug-in's message, ask, confirm, open and save commands without showing a real
 * dialog. Each test builds a rig that holds an App and a recording backend, sets the backend's
 * canned answer, then sends a command through the plug-in router as a page would. The router's
 * callback fulfils a promise, and the test compares that answer with the request the backend
 * recorded. Canned answers must be set before the call, and recorded requests read after it has
 * returned.
 */
#include "shell/plugin/dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <variant>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/scope.h"

namespace shell::plugin::dialog {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Stands in for the system's dialogs: it records the request and returns a prepared answer at
// once. The optionals start empty and are filled only when the backend is asked, so an empty one
// proves that a command was refused before reaching it. A later request overwrites an earlier one.
class FakeDialogs final : public Backend {
public:
    base::Result<bool> show_message(const std::string& owner, const MessageRequest& request) override {
        std::lock_guard lock(mutex);
        this->owner = owner;
        message = request;
        return message_answer;
    }
    base::Result<std::vector<fs::path>> pick(const std::string& owner, const PickRequest& request) override {
        std::lock_guard lock(mutex);
        this->owner = owner;
        picked = request;
        return pick_answer;
    }

    // Guards the fields while a command runs, since a command need not run on the test's thread.
    // The tests read them without the lock once the answer has arrived through the future, which
    // orders those reads after the backend's writes.
    std::mutex mutex;
    std::string owner;
    std::optional<MessageRequest> message;
    std::optional<PickRequest> picked;
    base::Result<bool> message_answer = true;
    // An empty list is how a backend reports a cancelled pick, so by default a picker acts as if
    // the user closed it.
    base::Result<std::vector<fs::path>> pick_answer = std::vector<fs::path>{};
};

const fs::path kRoot = fs::temp_directory_path() / "tamberlo-dialog-test";

struct Rig {
    // The fake is installed after the plug-in, so the commands reach it. The rig keeps its own
    // reference in order to set answers and inspect requests.
    Rig() : app({"Tamberlo", "1.0.0", "com.example.dialog"}, {kRoot / "roaming", kRoot / "local", kRoot / "res", {}},
                std::make_unique<QueueLoop>()) {
        install_dialog(app);
        use_backend(app, fake);
    }
    // Turns the callback-style router into a blocking call. The label plays the window that sends
    // the command, and tests expect it back as the dialog's owner. A command that never answers
    // becomes the error "no answer" after five seconds instead of hanging the run. A promise
    // accepts one value, so a second answer would throw.
    base::Result<json> call(const std::string& command, json args, const std::string& label = "settings") {
        std::promise<base::Result<json>> answer;
        auto future = answer.get_future();
        route(app, InvokeRequest{label, "plugin:dialog|" + command, std::move(args), std::nullopt},
              [&](base::Result<json> r) { answer.set_value(std::move(r)); });
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return base::fail("no answer");
        return future.get();
    }
    std::shared_ptr<FakeDialogs> fake = std::make_shared<FakeDialogs>();
    App app;
};

using Expected = std::variant<json, std::string>;  // the answer, or the error text

// The alternative held by the variant selects the check: a std::string means the command must fail
// with exactly that text, a json means it must succeed with that value. A path returned as an
// answer must therefore be wrapped in json. The ASSERT macros leave only this helper, so the
// calling test carries on after a failure.
void expect_answer(const base::Result<json>& got, const Expected& expected, const std::string& what) {
    if (auto* text = std::get_if<std::string>(&expected)) {
        ASSERT_FALSE(got.has_value()) << what << " answered " << got->dump();
        EXPECT_EQ(got.error(), *text) << what;
    } else {
        ASSERT_TRUE(got.has_value()) << what << ": " << got.error();
        EXPECT_EQ(*got, std::get<json>(expected)) << what;
    }
}

TEST(DialogMessages, ArgumentsReachTheBoxAndTheAnswerHasTheCommandsShape) {
    struct Case {
        std::string command;
        json args;
        bool pressed;
        Expected expected;
        MessageRequest request;  // what the box is asked to show, when it is shown
    };
    // The answer's shape depends on the command: message gives null even though the button counts
    // as pressed, while ask and confirm pass the boolean on, so ask with pressed false gives
    // false. The confirm rows also show that arguments may sit inside an `options` object and that
    // a null title counts as no title.
    const std::vector<Case> cases = {
        {"message", {{"message", "Saved"}, {"title", "Done"}, {"kind", "warning"}}, true, json(nullptr),
         {"Done", "Saved", MessageKind::Warning, Buttons::Ok, {}, {}}},
        // No title: the product's name. The cancel label means nothing with one button.
        {"message", {{"message", "Hi"}, {"cancelLabel", "x"}}, true, json(nullptr),
         {"Tamberlo", "Hi", MessageKind::Info, Buttons::Ok, {}, {}}},
        {"ask", {{"message", "Go?"}, {"kind", "error"}, {"okLabel", "Go"}, {"cancelLabel", "Stay"}}, false, json(false),
         {"Tamberlo", "Go?", MessageKind::Error, Buttons::YesNo, "Go", "Stay"}},
        {"ask", {{"message", "Go?"}}, true, json(true), {"Tamberlo", "Go?", MessageKind::Info, Buttons::YesNo, {}, {}}},
        {"confirm", {{"options", {{"message", "Sure?"}, {"title", "T"}}}}, true, json(true),
         {"T", "Sure?", MessageKind::Info, Buttons::OkCancel, {}, {}}},
        {"confirm", {{"message", "Sure?"}, {"title", nullptr}}, false, json(false),
         {"Tamberlo", "Sure?", MessageKind::Info, Buttons::OkCancel, {}, {}}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.fake->message_answer = c.pressed;
        expect_answer(rig.call(c.command, c.args), c.expected, c.command + " " + c.args.dump());
        // Stops the test before the dereference below if the backend was never asked.
        ASSERT_TRUE(rig.fake->message) << c.args.dump();
        const auto& got = *rig.fake->message;
        EXPECT_EQ(got.title, c.request.title);
        EXPECT_EQ(got.message, c.request.message);
        EXPECT_EQ(got.kind, c.request.kind);
        EXPECT_EQ(got.buttons, c.request.buttons);
        EXPECT_EQ(got.ok_label, c.request.ok_label);
        EXPECT_EQ(got.cancel_label, c.request.cancel_label);
        EXPECT_EQ(rig.fake->owner, "settings") << "the box belongs to the calling window";
    }
}

TEST(DialogMessages, BadArgumentsAndBackendFailuresAreRefusedWithoutABox) {
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    // Texts are compared whole, so the argument name, the command name and the wording are all
    // part of what the page relies on.
    const std::vector<Case> cases = {
        {"message", json::object(),
         "invalid args `message` for command `message`: command message missing required key message"},
        {"ask", {{"message", 5}}, "invalid args `message` for command `ask`: invalid type: number, expected a string"},
        {"confirm", {{"message", "m"}, {"kind", "fatal"}},
         "invalid args `kind` for command `confirm`: unknown variant `fatal`, expected one of `info`, `warning`, "
         "`error`"},
        {"ask", {{"message", "m"}, {"okLabel", true}},
         "invalid args `okLabel` for command `ask`: invalid type: boolean, expected a string"},
    };
    for (const auto& c : cases) {
        Rig rig;
        expect_answer(rig.call(c.command, c.args), c.error, c.args.dump());
        EXPECT_FALSE(rig.fake->message) << "no box for " << c.args.dump();
    }
    Rig rig;
    // A backend's own error must reach the page word for word. The expected text is wrapped in
    // std::string because a bare literal converts equally well to either alternative of the
    // variant and would not compile.
    rig.fake->message_answer = base::fail("cannot show the message box: no desktop");
    expect_answer(rig.call("confirm", {{"message", "m"}}), std::string("cannot show the message box: no desktop"),
                  "a failing box");
}

// Checks two results of a pick: the JSON the page receives and the paths the file-system scope
// permits afterwards. The paths are only compared, so the test does not create them.
TEST(DialogPicks, AnswersByModeAndOnlyThePickJoinsTheScope) {
    const fs::path a = kRoot / "elsewhere" / "a.png";
    const fs::path b = kRoot / "elsewhere" / "b.png";
    const fs::path folder = kRoot / "picked";
    struct Case {
        std::string command;
        json args;
        std::vector<fs::path> picked;
        json expected;
        std::vector<fs::path> reachable;
        std::vector<fs::path> unreachable;
    };
    const auto text = [](const fs::path& p) { return p.string(); };
    // The `multiple` option decides the shape, not the number of picks: one folder with it set
    // still gives an array of one, but a cancelled pick gives null rather than an empty array.
    // `pickedx` is refused although its name starts with `picked`, so the scope must match whole
    // path components. A save's default path gains no access; only the path returned does.
    const std::vector<Case> cases = {
        {"open", json::object(), {a}, json(text(a)), {a}, {b, a.parent_path()}},
        {"open", {{"multiple", true}}, {a, b}, json::array({text(a), text(b)}), {a, b}, {a.parent_path() / "c.png"}},
        // A picked folder opens everything below it.
        {"open", {{"directory", true}}, {folder}, json(text(folder)), {folder / "x" / "y.txt"}, {kRoot / "pickedx"}},
        {"open", {{"directory", true}, {"multiple", true}}, {folder}, json::array({text(folder)}), {folder / "z"}, {}},
        {"save", {{"defaultPath", text(a)}}, {b}, json(text(b)), {b}, {a}},
        // Cancelled: null, and nothing new is reachable.
        {"open", {{"multiple", true}}, {}, json(nullptr), {}, {a}},
        {"save", json::object(), {}, json(nullptr), {}, {a}},
    };
    for (const auto& c : cases) {
        // The scope belongs to the app, so each case needs a new one. With a shared rig, the first
        // case's grant of `a` would still stand when the cancelled cases expect it to be
        // unreachable.
        Rig rig;
        rig.fake->pick_answer = c.picked;
        const std::string what = c.command + " " + c.args.dump();
        expect_answer(rig.call(c.command, c.args, "whiteboard"), c.expected, what);
        EXPECT_EQ(rig.fake->owner, "whiteboard");
        for (const auto& p : c.reachable) EXPECT_TRUE(fs_scope(rig.app).permits(p)) << what << " " << p;
        for (const auto& p : c.unreachable) EXPECT_FALSE(fs_scope(rig.app).permits(p)) << what << " " << p;
    }
}

TEST(DialogPicks, OptionsAndFiltersReachTheDialog) {
    Rig rig;
    rig.fake->pick_answer = std::vector<fs::path>{kRoot / "out.png"};
    auto answer = rig.call("save", {{"title", "Export"},
                                    {"defaultPath", "/data/shot.png"},
                                    {"filters", {{{"name", "Images"}, {"extensions", {"png", ".jpg", "*.gif"}}},
                                                 {{"name", "All"}, {"extensions", {"*"}}}}}});
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(rig.fake->picked);
    const auto& got = *rig.fake->picked;
    EXPECT_EQ(got.mode, PickRequest::Mode::Save);
    EXPECT_EQ(got.title, "Export");
    EXPECT_EQ(got.default_path, fs::path("/data/shot.png"));
    ASSERT_EQ(got.filters.size(), 2u);
    EXPECT_EQ(got.filters[0].name, "Images");
    // Extensions arrive bare: `.jpg` becomes `jpg` and `*.gif` becomes `gif`, while a lone `*` is
    // kept to mean every file. The Windows backend adds its own `*.` to each, so a prefix left in
    // place would be doubled.
    EXPECT_EQ(got.filters[0].extensions, (std::vector<std::string>{"png", "jpg", "gif"}));
    EXPECT_EQ(got.filters[1].extensions, (std::vector<std::string>{"*"}));

    // The same rig is used again, so `picked` is already set from the save. The change of mode to
    // Open shows that the second request arrived, and the empty default path shows that nothing
    // carried over from the first.
    rig.call("open", {{"options", {{"directory", true}, {"multiple", true}}}});
    ASSERT_TRUE(rig.fake->picked);
    EXPECT_EQ(rig.fake->picked->mode, PickRequest::Mode::Open);
    EXPECT_TRUE(rig.fake->picked->directory);
    EXPECT_TRUE(rig.fake->picked->multiple);
    EXPECT_FALSE(rig.fake->picked->default_path);
}

TEST(DialogPicks, MalformedOptionsAreRefusedBeforeAnyDialog) {
    struct Case {
        json args;
        std::string error;
    };
    // Faults inside a filter are reported against the top-level `filters` argument, even when a
    // nested field is the cause.
    const std::string prefix = "invalid args `filters` for command `open`: ";
    // The Windows backend joins extensions with semicolons, so `png;*.exe` would turn into the two
    // patterns `*.png` and `*.exe`. It also reads the first extension of the first filter without
    // checking for one, which is why an empty list has to be refused here.
    const std::vector<Case> cases = {
        {{{"multiple", "yes"}}, "invalid args `multiple` for command `open`: invalid type: string, expected a boolean"},
        {{{"filters", "png"}}, prefix + "invalid type: string, expected a sequence"},
        {{{"filters", {{{"extensions", {"png"}}}}}}, prefix + "missing field `name`"},
        {{{"filters", {{{"name", "Images"}}}}}, prefix + "missing field `extensions`"},
        {{{"filters", {{{"name", "Images"}, {"extensions", json::array()}}}}},
         prefix + "the filter `Images` has no extensions"},
        // One extension must stay one pattern of the system's filter.
        {{{"filters", {{{"name", "x"}, {"extensions", {"png;*.exe"}}}}}}, prefix + "unusable extension `png;*.exe`"},
        {{{"filters", {{{"name", "x"}, {"extensions", {"p?g"}}}}}}, prefix + "unusable extension `p?g`"},
        {{{"filters", {{{"name", "x"}, {"extensions", {""}}}}}}, prefix + "unusable extension ``"},
        {{{"defaultPath", 3}}, "invalid args `defaultPath` for command `open`: invalid type: number, expected a string"},
    };
    for (const auto& c : cases) {
        Rig rig;
        expect_answer(rig.call("open", c.args), c.error, c.args.dump());
        EXPECT_FALSE(rig.fake->picked) << c.args.dump();
    }
}

}  // namespace
}  // namespace shell::plugin::dialog
