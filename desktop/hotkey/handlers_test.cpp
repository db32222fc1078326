/*
 * Checks hotkeys at three levels. The first tests hand pressed and released events straight to the
 * handlers and compare the calls recorded by the fake targets. One test then sends keys through
 * the fake shortcut system, so registration and dispatch take part. The last ones call the page
 * commands and their port, and look at the returned records, the stored file and the held
 * shortcuts. Fixture tests call start() before they use the app, the runtime or the targets.
 */
#include "desktop/hotkey/handlers.h"

#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.h"

#include "desktop/hotkey/command.h"
#include "desktop/hotkey/test_fixture.h"

namespace {

namespace hk = tamberlo_desktop_lib::hotkey;
using tamberlo_desktop_lib::Hotkey;
using Fixture = hk::testing::HotkeyFixture;
using Strings = std::vector<std::string>;

const shell::ShortcutEvent kPressed{shell::ShortcutState::Pressed};
const shell::ShortcutEvent kReleased{shell::ShortcutState::Released};

TEST(PencilTraceId, ProcessTimeAndSequenceJoinedByDashes) {
    const auto epoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(hk::pencil_trace_id(4242, epoch + std::chrono::milliseconds(1734250000123), 1), "4242-1734250000123-1");
    // Five milliseconds before the epoch is a count of -5. Unclamped it would put a second dash in
    // a row into the id and break the three-part shape matched below.
    EXPECT_EQ(hk::pencil_trace_id(7, epoch - std::chrono::milliseconds(5), 12), "7-0-12") << "before the epoch: 0";

    const std::regex shape(R"((\d+)-(\d+)-(\d+))");
    std::smatch first, second;
    const std::string a = hk::next_pencil_trace_id();
    const std::string b = hk::next_pencil_trace_id();
    ASSERT_TRUE(std::regex_match(a, first, shape)) << a;
    ASSERT_TRUE(std::regex_match(b, second, shape)) << b;
    EXPECT_EQ(first[1], second[1]);
    // The counter is shared by the whole process, so only the step between two ids is checked, not
    // their absolute numbers.
    EXPECT_EQ(std::stoull(second[3]), std::stoull(first[3]) + 1);
    // The bound is a date in late 2023 in milliseconds. A time in seconds, about 1.7 billion,
    // would fall far below it.
    EXPECT_GT(std::stoull(first[2]), 1700000000000ull);
}

// One release of a hotkey under one auto-expand setting, with the full list of calls expected in
// order.
struct ToolCase {
    const char* name;
    bool auto_expand;
    Strings calls;  // "<id>" stands for the trace id
};

TEST_F(Fixture, ToolHandlerRoutesEachNameAndActsOnlyOnTheRelease) {
    start();
    // The rows cover the routes through the handler: the visibility toggle, names sent straight to
    // the page, and the rest, which expand the toolbar first if the setting is on. A name in no
    // list, such as my_own_hotkey, takes the last route. The traced tool adds its two trace calls,
    // and with the setting off only the expand call is missing.
    const ToolCase cases[] = {
        {"hotkey_toolbar_toggle", true, {"toggle_toolbar_visible"}},
        {"hotkey_tool_text", true, {"switch_tool hotkey_tool_text"}},
        {"hotkey_tool_rectangle", true, {"switch_tool hotkey_tool_rectangle"}},
        {"hotkey_tool_magnifier", true, {"switch_tool hotkey_tool_magnifier"}},
        {"hotkey_tool_quick_draw", true, {"switch_tool hotkey_tool_quick_draw"}},
        {"hotkey_color_violet", true, {"switch_tool hotkey_color_violet"}},
        {"hotkey_line_dashed", true, {"switch_tool hotkey_line_dashed"}},
        {"hotkey_tool_arrow", true, {"set_toolbar_expanded true", "switch_tool hotkey_tool_arrow"}},
        {"hotkey_tool_arrow", false, {"switch_tool hotkey_tool_arrow"}},
        {"hotkey_tool_select", true, {"set_toolbar_expanded true", "switch_tool hotkey_tool_select"}},
        {"hotkey_tool_eraser_partial", true, {"set_toolbar_expanded true", "switch_tool hotkey_tool_eraser_partial"}},
        {"my_own_hotkey", true, {"set_toolbar_expanded true", "switch_tool my_own_hotkey"}},
        {"hotkey_tool_darw", true,
         {"trace_brush_cursor <id> hotkey-released", "set_toolbar_expanded true", "begin_cursor_trace <id>",
          "switch_tool hotkey_tool_darw <id>"}},
        {"hotkey_tool_darw", false,
         {"trace_brush_cursor <id> hotkey-released", "begin_cursor_trace <id>", "switch_tool hotkey_tool_darw <id>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.auto_expand ? " auto-expand" : ""));
        // The fake is shared by all rows, so calls left from the row before would be taken for
        // this one's.
        targets->clear();
        targets->auto_expand = c.auto_expand;
        hk::handle_tool_hotkey(*app, c.name, kPressed);
        EXPECT_TRUE(targets->calls().empty()) << "a press does nothing";
        hk::handle_tool_hotkey(*app, c.name, kReleased);
        auto calls = targets->calls();
        // The one trace id of this release, wherever it appears.
        std::smatch id;
        // The id differs on each run, so it is replaced by the placeholder used in the table. It
        // holds only digits and dashes, which mean themselves in a regular expression, so it can
        // serve as the pattern. The match points into call, and its text is copied out before call
        // is overwritten.
        for (auto& call : calls) {
            if (std::regex_search(call, id, std::regex(R"(\d+-\d+-\d+)"))) call = std::regex_replace(call, std::regex(id.str()), "<id>");
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(Fixture, SmartShapeToggleActsOnlyWhileEnabled) {
    start();
    // Relies on the setting being off after start().
    hk::handle_tool_hotkey(*app, "hotkey_smart_shape_toggle", kReleased);
    EXPECT_TRUE(targets->calls().empty()) << "a stale registration must not act";
    // Sets the flag directly, without the command, so the handler's own check is tested apart from
    // registration.
    rt->state.smart_shape_enabled = true;
    hk::handle_tool_hotkey(*app, "hotkey_smart_shape_toggle", kReleased);
    EXPECT_EQ(targets->calls(), Strings{"switch_tool hotkey_smart_shape_toggle"});
}

TEST_F(Fixture, CanvasHandlerActsOnlyWhileTheCanvasTakesInput) {
    start();
    for (auto name : hk::CANVAS_HOTKEYS) hk::handle_canvas_hotkey(*app, std::string(name), kReleased);
    // The handler reads the flag before it looks at the name, so nothing has been spawned either,
    // and checking at once cannot miss a late call.
    EXPECT_TRUE(targets->calls().empty());
    rt->state.canvas_hotkeys_active = true;
    hk::handle_canvas_hotkey(*app, "hotkey_tool_undo", kPressed);
    hk::handle_canvas_hotkey(*app, "hotkey_tool_undo", kReleased);
    hk::handle_canvas_hotkey(*app, "hotkey_tool_clear_keep_text", kReleased);
    // The press of undo adds nothing: two entries for three events.
    EXPECT_EQ(targets->calls(), (Strings{"switch_tool hotkey_tool_undo", "switch_tool hotkey_tool_clear_keep_text"}));
    hk::handle_canvas_hotkey(*app, "hotkey_screenshot_save", kReleased);
    // The two tool switches are already in the list, so the third entry is the screenshot.
    ASSERT_TRUE(targets->wait_for(3)) << "the screenshot runs on the blocking pool";
    EXPECT_EQ(targets->calls()[2], "save_screenshot");
}

TEST_F(Fixture, ScreenZoomHandlerDefersToTheTutorialAndToARunningSession) {
    start();
    targets->tutorial_takes_zoom = true;
    hk::handle_screen_zoom_hotkey(*app, kReleased);
    // The tutorial's yes ends the handler, so no session is asked for.
    EXPECT_EQ(targets->calls(), Strings{"intercept_screen_zoom"});

    targets->clear();
    targets->tutorial_takes_zoom = false;
    targets->next_session = std::nullopt;
    hk::handle_screen_zoom_hotkey(*app, kReleased);
    // A session is asked for but refused, and the handler returns before it spawns anything, so
    // the list is final here.
    EXPECT_EQ(targets->calls(), (Strings{"intercept_screen_zoom", "begin_screenzoom_session"}));

    targets->clear();
    targets->next_session = 41;
    hk::handle_screen_zoom_hotkey(*app, kPressed);
    EXPECT_TRUE(targets->calls().empty());
    hk::handle_screen_zoom_hotkey(*app, kReleased);
    // The first two calls are recorded on this thread before the worker is started, so the opening
    // is the third entry whatever the timing.
    ASSERT_TRUE(targets->wait_for(3)) << "the session opens on a worker";
    EXPECT_EQ(targets->calls()[2], "open_prepared_screenzoom_session 41");
}

TEST_F(Fixture, SkinToggleQueuesTheToggleAndShrugsOffAClosedQueue) {
    start();
    hk::handle_skin_toggle_hotkey(*app, kPressed);
    EXPECT_TRUE(targets->calls().empty());
    hk::handle_skin_toggle_hotkey(*app, kReleased);
    // The handler only logs this error, so the second release is recorded like the first and
    // nothing is raised to the caller.
    targets->toggle_result = base::fail("sending on a closed channel");
    hk::handle_skin_toggle_hotkey(*app, kReleased);
    EXPECT_EQ(targets->calls(), (Strings{"toggle_cursor_visible", "toggle_cursor_visible"}));
}

TEST_F(Fixture, RegisteredShortcutsReachTheirHandlersOncePerRelease) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    // The key is pressed and then reported ten more times without a release. The one toggle in the
    // list below shows that neither the press nor the repeats reach the target.
    fs.press(sc("Ctrl+Alt+z"));
    for (int i = 0; i < 10; ++i) {
        fs.hold_tick();
        fs.facility->on_hotkey(sc("Ctrl+Alt+z").id);
    }
    EXPECT_TRUE(targets->calls().empty()) << "held: nothing yet";
    fs.release(sc("Ctrl+Alt+z"));
    fs.tap(sc("Alt+z"));
    EXPECT_EQ(targets->calls(), (Strings{"toggle_cursor_visible", "toggle_toolbar_visible"}));
    fs.tap(sc("Ctrl+1"));
    // Two calls are recorded already. The zoom key adds the tutorial question, the session start
    // and the opening on a worker, which makes five, with the opening at index 4. The 7 is the
    // fake's default session number.
    ASSERT_TRUE(targets->wait_for(5));
    EXPECT_EQ(targets->calls()[4], "open_prepared_screenzoom_session 7");
}

TEST_F(Fixture, CommandsReadChangeAndResetTheBindings) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    namespace cmd = hk::command;
    // Reading an unknown name gives an unbound record and no error, and the next check shows that
    // the read did not store it.
    EXPECT_EQ(*cmd::hotkey_get(*app, "no_such_hotkey"), (Hotkey{"no_such_hotkey", std::nullopt, false}));
    EXPECT_FALSE(file().contains("no_such_hotkey"));
    EXPECT_EQ(*cmd::hotkey_get(*app, "hotkey_tool_darw"), (Hotkey{"hotkey_tool_darw", "Ctrl+2", false}));
    EXPECT_TRUE(cmd::hotkey_unregister(*app, "hotkey_tool_line")) << "a name without a value";

    // Marks the combination as owned by another program, so the system refuses it. The command
    // still succeeds and returns the wanted value with conflict set.
    fs.state->taken_by_others.insert(sc("Ctrl+Shift+x").id);
    EXPECT_EQ(*cmd::hotkey_register(*app, "hotkey_tool_cloud", "Ctrl+Shift+x"),
              (Hotkey{"hotkey_tool_cloud", "Ctrl+Shift+x", true}));
    auto listed = cmd::hotkey_list(*app);
    ASSERT_TRUE(listed.has_value());
    auto cloud = std::ranges::find(*listed, std::string("hotkey_tool_cloud"), &Hotkey::name);
    ASSERT_NE(cloud, listed->end());
    // The conflict must also show in a later list, not only in the answer to the registration.
    EXPECT_TRUE(cloud->conflict);

    // With no list given, the built-in table is restored. Each of the 38 rows is compared with its
    // default, whatever was stored above.
    auto reset = cmd::hotkey_reset(*app, std::nullopt);
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->size(), 38u);
    for (const auto& hotkey : *reset) {
        const auto& defaults = hk::store::default_table();
        auto def = std::ranges::find(defaults, hotkey.name, &Hotkey::name);
        ASSERT_NE(def, defaults.end());
        EXPECT_EQ(hotkey, *def);
    }
    EXPECT_TRUE(cmd::hotkey_set_smart_shape_enabled(*app, true));
    // Turning the setting on must also register the toggle's shortcut, not just store the flag.
    EXPECT_TRUE(held("Ctrl+`"));

    // The port the command layer calls answers the same.
    auto port = cmd::make_port();
    EXPECT_EQ(*port->get(*app, "hotkey_screenshot"), (Hotkey{"hotkey_screenshot", "Ctrl+1", false}));
}

// What a page sends that could never be used as a binding is refused with the argument readers'
// texts, and neither the file nor the system's shortcuts change.
TEST_F(Fixture, PagesCannotStoreBindingsThatCannotBeUsed) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    base::log::Capture quiet;
    namespace cmd = hk::command;
    // The prefixes tell which argument is blamed. The name is checked first, so a row with both a
    // bad name and an empty value expects the name text.
    const std::string kName = "invalid args `name` for command `hotkey_register`: ";
    const std::string kValue = "invalid args `value` for command `hotkey_register`: ";
    const std::string kAccelerator = R"(, expected an accelerator text (modifiers and one key joined by "+"))";
    const std::string kTableName = ", expected a hotkey name of the built-in table";
    const std::string kControl = ", expected a hotkey name without control characters";
    // A repeated modifier is caught by counting. "Ctrl+Control+q" has three parts but one distinct
    // modifier, and 1 + 1 is not 3; the longer "Ctrl+Ctrl+Ctrl+Alt+Alt+Q" has six parts against 1
    // + 2. Length is checked before content, so 65 letters give the length text and not the
    // accelerator text, and 28 letters fail as too long before the table is searched.
    struct Case {
        // These are strings, not char pointers, because the first value holds a NUL. Its length of
        // 7 is given so the text does not end there, and its literal is split in two so that the 2
        // is not read as part of the octal escape.
        std::string name, value, error;
    } refused[] = {
        {"hotkey_tool_darw", std::string("Ctrl+\0" "2", 7), kValue + R"(invalid value: string "Ctrl+\u{0}2")" + kAccelerator},
        {"hotkey_tool_darw", "Ctrl+\x7f", kValue + R"(invalid value: string "Ctrl+\u{7f}")" + kAccelerator},
        {"hotkey_tool_darw", "", kValue + R"(invalid value: string "")" + kAccelerator},
        {"hotkey_tool_darw", std::string(65, 'v'), kValue + "invalid length 65, expected an accelerator text of at most 64 bytes"},
        {"hotkey_tool_cloud", "Ctrl+Alt+NoSuchKey", kValue + R"(invalid value: string "Ctrl+Alt+NoSuchKey")" + kAccelerator},
        {"hotkey_tool_cloud", "Ctrl+Ctrl+Ctrl+Alt+Alt+Q",
         kValue + R"(invalid value: string "Ctrl+Ctrl+Ctrl+Alt+Alt+Q")" + kAccelerator},
        {"hotkey_tool_cloud", "Ctrl+Control+q", kValue + R"(invalid value: string "Ctrl+Control+q")" + kAccelerator},
        {"hotkey_tool_cloud", "Ctrl+q+w", kValue + R"(invalid value: string "Ctrl+q+w")" + kAccelerator},
        {"hotkey_tool_cloud", "Ctrl+Alt", kValue + R"(invalid value: string "Ctrl+Alt")" + kAccelerator},
        {"hotkey_tool_cloud", "Ctrl++", kValue + R"(invalid value: string "Ctrl++")" + kAccelerator},
        {"hotkey_tool_darw\r\n", "Ctrl+2", kName + R"(invalid value: string "hotkey_tool_darw\r\n")" + kControl},
        {"", "", kName + R"(invalid value: string "")" + kTableName},
        {"", "Ctrl+2", kName + R"(invalid value: string "")" + kTableName},
        {"my_own_hotkey", "Ctrl+Shift+m", kName + R"(invalid value: string "my_own_hotkey")" + kTableName},
        {"hotkey_screenshot_copy", "Ctrl+p", kName + R"(invalid value: string "hotkey_screenshot_copy")" + kTableName},
        {"my_own_hotkey", "", kName + R"(invalid value: string "my_own_hotkey")" + kTableName},
        {std::string(28, 'n'), "x", kName + "invalid length 28, expected a hotkey name of at most 27 bytes"},
    };
    // Both the file and the number of registered shortcuts are taken before the loop, so one
    // refused row that slipped through would show in the checks after it.
    const auto before = file();
    const auto registered = fs.facility->registered().size();
    auto port = cmd::make_port();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        auto r = cmd::hotkey_register(*app, c.name, c.value);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        // The port must give the same text as the direct call, since the command layer reaches the
        // commands through it.
        auto through_port = port->register_hotkey(*app, c.name, c.value);
        ASSERT_FALSE(through_port);
        EXPECT_EQ(through_port.error(), c.error);
    }
    EXPECT_EQ(file(), before) << "nothing stored";
    EXPECT_EQ(fs.facility->registered().size(), registered) << "nothing registered or released";

    // A reset list with one such record is refused whole, before any shortcut is released.
    const std::string kReset = "invalid args `hotkeys` for command `hotkey_reset`: ";
    // A reset has one argument, so bad names and bad values are both reported under `hotkeys`,
    // unlike in the registration above.
    struct ResetCase {
        Hotkey record;
        std::string error;
    } refused_resets[] = {
        {{"hotkey_tool_darw", std::string("a\0", 2), false}, kReset + R"(invalid value: string "a\u{0}")" + kAccelerator},
        {{"hotkey_tool_darw", "", false}, kReset + R"(invalid value: string "")" + kAccelerator},
        {{"hotkey_tool_line\r\n", std::nullopt, false}, kReset + R"(invalid value: string "hotkey_tool_line\r\n")" + kControl},
        {{"hotkey_tool_line", "Alt+Alt+l", false}, kReset + R"(invalid value: string "Alt+Alt+l")" + kAccelerator},
        {{"", std::nullopt, false}, kReset + R"(invalid value: string "")" + kTableName},
        {{"new_a", std::nullopt, false}, kReset + R"(invalid value: string "new_a")" + kTableName},
    };
    for (const auto& c : refused_resets) {
        SCOPED_TRACE(c.error);
        // The usable record comes first on purpose. Every record is checked before reset_all runs,
        // so this one must not be stored either.
        auto r = cmd::hotkey_reset(*app, std::vector<Hotkey>{{"hotkey_tool_cloud", "Ctrl+Shift+c", false}, c.record});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(file(), before) << "not even the good record before the bad one";
    // Ctrl+2 belongs to hotkey_tool_darw, which is also named in refused records, so a release
    // made before the check would show here.
    EXPECT_TRUE(held("Ctrl+2")) << "nothing released";

    // What the hotkey page sends still goes through: a table name with a combination of its own,
    // the Windows key among the modifiers, and a reset record without a value (unbound).
    EXPECT_EQ(*cmd::hotkey_register(*app, "hotkey_tool_line", "Meta+Shift+l"),
              (Hotkey{"hotkey_tool_line", "Meta+Shift+l", false}));
    // "Ctrl+Shift+" is 11 bytes, and 52 spaces and the key make 64, exactly the limit. The text
    // also has to parse with the spaces in it.
    EXPECT_TRUE(cmd::hotkey_register(*app, "hotkey_tool_cloud", "Ctrl+Shift+" + std::string(52, ' ') + "v"))
        << "64 bytes is still a value";
    // This name is 27 bytes, the limit taken from the longest table row, while the 28 letters
    // above are the first length refused.
    EXPECT_TRUE(cmd::hotkey_register(*app, "hotkey_tool_clear_keep_text", "Ctrl+Alt+Numpad3"))
        << "the longest name of the table";

    // The commands that only read or release a name check it the same way, known or not.
    const std::string crlf = "hotkey_tool_darw\r\n";
    // The command name picks the function in the loop and also forms the expected prefix.
    struct NameCase {
        const char* command;
        std::string name, error;
    } names[] = {
        {"hotkey_get", crlf, R"(invalid value: string "hotkey_tool_darw\r\n")" + kControl},
        {"hotkey_unregister", crlf, R"(invalid value: string "hotkey_tool_darw\r\n")" + kControl},
        {"hotkey_get", std::string(10240, 'n'), "invalid length 10240, expected a hotkey name of at most 27 bytes"},
        {"hotkey_unregister", std::string(10240, 'n'),
         "invalid length 10240, expected a hotkey name of at most 27 bytes"},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.command);
        const std::string expected = std::string("invalid args `name` for command `") + c.command + "`: " + c.error;
        if (std::string_view(c.command) == "hotkey_get") {
            EXPECT_EQ(cmd::hotkey_get(*app, c.name).error(), expected);
            EXPECT_EQ(port->get(*app, c.name).error(), expected);
        } else {
            EXPECT_EQ(cmd::hotkey_unregister(*app, c.name).error(), expected);
            EXPECT_EQ(port->unregister(*app, c.name).error(), expected);
        }
    }
    // Reading checks only length and control characters, not the table, so a well-formed unknown
    // name is answered where registration would refuse it.
    EXPECT_EQ(*cmd::hotkey_get(*app, "not_in_the_table"), (Hotkey{"not_in_the_table", std::nullopt, false}));
    EXPECT_TRUE(held("Ctrl+2")) << "nothing released";
    // A record without a value passes the check before any accelerator rule applies, and it
    // unbinds the hotkey.
    auto unbound = cmd::hotkey_reset(*app, std::vector<Hotkey>{{"hotkey_tool_darw", std::nullopt, false}});
    ASSERT_TRUE(unbound) << unbound.error();
    EXPECT_EQ(record("hotkey_tool_darw").value, std::nullopt);
    // The list named a single hotkey, yet the file still has all 38 rows.
    EXPECT_EQ(file().size(), 38u) << "no name outside the table";
}

// An app without the hotkey runtime must get a plain error from the commands, not a crash.
TEST(HotkeyCommands, WithoutTheRuntimeEveryCommandIsRefused) {
    auto loop = std::make_unique<shell::QueueLoop>();
    // Taken before the move below, which hands the loop to the app and leaves the unique_ptr
    // empty.
    auto* queue = loop.get();
    shell::App app(shell::Identity{"P", "1", "id"}, shell::Paths{}, std::move(loop));
    queue->drain();
    namespace cmd = hk::command;
    // The name "x" passes the length and control-character check, which runs first, so the error
    // comes from the missing runtime.
    EXPECT_EQ(cmd::hotkey_get(app, "x").error(), "global hotkeys are not available yet");
    EXPECT_EQ(cmd::hotkey_list(app).error(), "global hotkeys are not available yet");
    // Without a list there are no records to check, so the call goes straight on to the runtime.
    EXPECT_EQ(cmd::hotkey_reset(app, std::nullopt).error(), "global hotkeys are not available yet");
    EXPECT_EQ(cmd::hotkey_set_smart_shape_enabled(app, true).error(), "global hotkeys are not available yet");
}

}  // namespace
