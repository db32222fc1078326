/*
 * Drives the hotkey registration code against a fake shortcut facility and compares three views of
 * the outcome: the shortcuts the facility holds, the registry rows kept under a name, and the
 * stored record with its conflict flag. Fixture tests call start() first, and nearly all of them
 * run register_all before changing one thing. The fake's taken_by_others set makes a registration
 * fail and refuse_release makes a release fail. Work called from another thread reaches the main
 * thread only when the test drains the queue.
 */
#include "desktop/hotkey/registration.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/hotkey/test_fixture.h"
#include "shell/logging.h"

namespace {

namespace hk = tamberlo_desktop_lib::hotkey;
using tamberlo_desktop_lib::Hotkey;
using Fixture = hk::testing::HotkeyFixture;
using Strings = std::vector<std::string>;

TEST(ExpandAccelerator, KeypadDigitsWithModifiersGainTheirOtherSpellingAndNumLockOffKey) {
    // The first result is the given text with only its outer blanks trimmed; built aliases follow
    // without inner spaces. An alias equal to the text is not repeated: Ctrl+Num0 gains Numpad0
    // and Insert, but no second Num0. Alt+num5 differs from Alt+Num5 by case, so it gets both
    // spellings, and digit 5 has no NumLock-off key to add. Exactly one digit must follow the
    // prefix, so Numpad12 and Numpadx stay as they are.
    const std::pair<const char*, Strings> cases[] = {
        {"Ctrl+Numpad1", {"Ctrl+Numpad1", "Ctrl+Num1", "Ctrl+End"}},
        {"Alt+num5", {"Alt+num5", "Alt+Numpad5", "Alt+Num5"}},
        {"Ctrl+Num0", {"Ctrl+Num0", "Ctrl+Numpad0", "Ctrl+Insert"}},
        {" Ctrl + Shift + NUMPAD8 ", {"Ctrl + Shift + NUMPAD8", "Ctrl+Shift+Numpad8", "Ctrl+Shift+Num8", "Ctrl+Shift+Up"}},
        {"Ctrl+Numpad9", {"Ctrl+Numpad9", "Ctrl+Num9", "Ctrl+PageUp"}},
        {"Ctrl+2", {"Ctrl+2"}},
        {"Ctrl+NumpadAdd", {"Ctrl+NumpadAdd"}},
        {"Ctrl+Numpad12", {"Ctrl+Numpad12"}},
        {"Ctrl+Numpadx", {"Ctrl+Numpadx"}},
        // A keypad digit alone is never registered system-wide: no aliases (keypad 8 must not take Up).
        {"Numpad8", {"Numpad8"}},
        {"num3", {"num3"}},
        {"+Numpad1", {"+Numpad1"}},
        {"   ", {}},
        {"", {}},
        {"+", {"+"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(hk::expand_accelerator(text), expected) << '"' << text << '"';
}

TEST(HotkeyGroups, EveryNameFallsIntoItsGroup) {
    // The 2 stands for the names outside the three lists, hotkey_screenshot and
    // hotkey_skin_visible_toggle, which have groups of their own. The sum has to match the 38 rows
    // of the default table, so a new default name also needs a place in a group.
    EXPECT_EQ(hk::TOOL_HOTKEYS.size() + hk::CANVAS_HOTKEYS.size() + hk::PAGE_HOTKEYS.size() + 2, 38u);
    for (const auto& hotkey : hk::store::default_table()) EXPECT_NE(hk::group_of(hotkey.name), hk::Group::Other) << hotkey.name;
    // Three names that start with hotkey_screenshot land in three different groups, so a prefix
    // match would not do. hotkey_screenshot_copy is known to group_of although the default table
    // has no row for it.
    EXPECT_EQ(hk::group_of("hotkey_screenshot"), hk::Group::ScreenZoom);
    EXPECT_EQ(hk::group_of("hotkey_skin_visible_toggle"), hk::Group::SkinToggle);
    EXPECT_EQ(hk::group_of("hotkey_tool_eraser_partial"), hk::Group::Tool);
    EXPECT_EQ(hk::group_of("hotkey_screenshot_save"), hk::Group::Canvas);
    EXPECT_EQ(hk::group_of("hotkey_color_violet"), hk::Group::Page);
    EXPECT_EQ(hk::group_of("hotkey_screenshot_copy"), hk::Group::StoredOnly);
    EXPECT_EQ(hk::group_of("my_own"), hk::Group::Other);
}

TEST_F(Fixture, DefaultTableRegistersTheTwelveAlwaysOnAccelerators) {
    start();
    base::log::Capture log;
    auto all = hk::register_all(*app);
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_TRUE(*all);
    const Strings expected = {"Ctrl+1", "Ctrl+Alt+z", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5",
                              "Ctrl+6", "Ctrl+7",     "Ctrl+8", "Ctrl+9", "Ctrl+0", "Alt+z"};
    // The size check together with the loop below shows that these twelve are held and nothing
    // else is. Of the 38 default rows, 11 have no value, 10 are page keys without a modifier, 4
    // wait for the canvas and 1 for the smart-shape setting.
    EXPECT_EQ(fs.facility->registered().size(), expected.size());
    for (const auto& text : expected) EXPECT_TRUE(held(text)) << text;
    EXPECT_EQ(names_of("Ctrl+2"), Strings{"hotkey_tool_darw"});
    EXPECT_EQ(names_of("Alt+z"), Strings{"hotkey_toolbar_toggle"});
    EXPECT_FALSE(held("Ctrl+`")) << "the smart-shape toggle waits for the toolbar page";
    EXPECT_FALSE(held("Ctrl+z")) << "canvas hotkeys wait for the canvas";
    const auto listed = *hk::store::list(*stores);
    // A conflict marks a binding that was wanted and not obtained. The 26 rows that register
    // nothing at this point must therefore keep a false flag.
    for (const auto& hotkey : listed) EXPECT_FALSE(hotkey.conflict) << hotkey.name;
    EXPECT_TRUE(log.contains("快捷键注册成功 hotkey_tool_darw Ctrl+2"));
}

struct RegisterAllCase {
    const char* what;
    // An absent value and an empty text are both accepted as unbound, and the last case uses one
    // of each.
    std::vector<std::pair<const char*, std::optional<std::string>>> values;  // stored values
    Strings taken;                                                          // held by another program
    // The overall answer of register_all: one binding that fails makes it false, yet the call
    // still succeeds as a result and the other rows are still registered.
    bool expect_all;
    std::vector<std::pair<const char*, bool>> conflicts;
    Strings logged;      // messages that must appear
    Strings not_logged;  // messages that must not
};

TEST_F(Fixture, RegisterAllWritesEachOutcomeAsTheConflictFlag) {
    // Only the first text of a binding decides its flag. With Ctrl+End taken, Ctrl+Numpad1 is
    // still granted, so hotkey_tool_note has no conflict and the answer stays true, while the
    // refused alias is merely logged. A text that cannot be parsed or that lacks a modifier is a
    // conflict, just like one the system refuses.
    const RegisterAllCase cases[] = {
        {"another program holds the zoom key", {}, {"Ctrl+1"}, false,
         {{"hotkey_screenshot", true}, {"hotkey_tool_darw", false}},
         {"快捷键注册失败 hotkey_screenshot Ctrl+1: Hot key is already registered."}, {}},
        {"two tool hotkeys share a text: the first in table order holds it",
         {{"hotkey_tool_rectangle", "Ctrl+2"}}, {}, false,
         {{"hotkey_tool_darw", false}, {"hotkey_tool_rectangle", true}}, {},
         {"快捷键注册失败 hotkey_tool_rectangle"}},
        {"an unknown key name is invalid", {{"hotkey_tool_line", "Ctrl+Hyper"}}, {}, false,
         {{"hotkey_tool_line", true}}, {"无效的快捷键 hotkey_tool_line Ctrl+Hyper"}, {}},
        {"Meta is the Windows key", {{"hotkey_tool_laser", "Meta+Alt+l"}}, {}, true,
         {{"hotkey_tool_laser", false}}, {"快捷键注册成功 hotkey_tool_laser Meta+Alt+l"}, {}},
        {"a failing alias does not decide", {{"hotkey_tool_note", "Ctrl+Numpad1"}}, {"Ctrl+End"}, true,
         {{"hotkey_tool_note", false}}, {"快捷键注册失败 hotkey_tool_note Ctrl+End"}, {}},
        {"a bare key is never registered system-wide", {{"hotkey_tool_select", "F9"}}, {}, false,
         {{"hotkey_tool_select", true}}, {"without a modifier"}, {}},
        {"unbound hotkeys count as held", {{"hotkey_screenshot", std::nullopt}, {"hotkey_tool_darw", ""}}, {}, true,
         {{"hotkey_screenshot", false}, {"hotkey_tool_darw", false}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the fixture and replaces the fake before start(), so that no held
        // shortcut, refusal or stored value carries over from the case before.
        TearDown();
        SetUp();
        fs = shell::fake::FakeShortcuts{};
        start();
        // The values go into the store before register_all runs, because that call takes its
        // bindings from the stored table.
        for (const auto& [name, value] : c.values) set_value(name, value);
        // A stale flag from an earlier run is corrected too.
        ASSERT_TRUE(hk::store::set(*stores, Hotkey{"hotkey_tool_arrow", "Ctrl+4", true}));
        for (const auto& text : c.taken) fs.state->taken_by_others.insert(sc(text).id);
        base::log::Capture log;
        auto all = hk::register_all(*app);
        ASSERT_TRUE(all.has_value());
        EXPECT_EQ(*all, c.expect_all);
        for (const auto& [name, conflict] : c.conflicts) {
            EXPECT_EQ(record(name).conflict, conflict) << name;
            // Looking into the JSON file as well shows that the flag was saved and not just
            // changed in memory.
            EXPECT_EQ(file()[name]["conflict"], conflict) << name << " in hotkeys.json";
        }
        EXPECT_FALSE(record("hotkey_tool_arrow").conflict);
        for (const auto& text : c.logged) EXPECT_TRUE(log.contains(text)) << text;
        for (const auto& text : c.not_logged) EXPECT_FALSE(log.contains(text)) << text;
    }
}

TEST_F(Fixture, AKeypadDigitAlsoFiresThroughItsNumLockOffKey) {
    start();
    set_value("hotkey_tool_text", "Ctrl+Numpad1");
    ASSERT_TRUE(*hk::register_all(*app));
    // The value expands to three texts but only two shortcuts: Numpad1 and Num1 parse to the same
    // key, and End is the key the digit sends with NumLock off. Both shortcuts must lead to the
    // same name, which the two taps below confirm.
    EXPECT_TRUE(held("Ctrl+Numpad1"));
    EXPECT_TRUE(held("Ctrl+End"));
    EXPECT_EQ(names_of("Ctrl+Num1"), Strings{"hotkey_tool_text"}) << "Num1 is the same shortcut, one row";
    fs.tap(sc("Ctrl+End"));
    fs.tap(sc("Ctrl+Numpad1"));
    EXPECT_EQ(targets->calls(), (Strings{"switch_tool hotkey_tool_text", "switch_tool hotkey_tool_text"}));
}

struct RegisterCase {
    const char* name;
    const char* value;
    bool canvas_active;
    // False together with an empty list below means the value was stored on purpose without
    // registering it. True with a non-empty list means the new value was refused and the earlier
    // binding still works.
    bool conflict;
    Strings registered;  // shortcuts the name holds afterwards
};

TEST_F(Fixture, RegisterFollowsTheRulesOfEachGroup) {
    // Page keys register only with a modifier and count as fine without one, since the page
    // handles them itself. Canvas keys register only while the canvas is active, but a hidden
    // canvas still gets a conflict for a text that another hotkey stores or holds, or that has no
    // modifier. Tool and screen-zoom keys register at once, and so does a name outside the known
    // groups. hotkey_screenshot_copy is stored and nothing more.
    const RegisterCase cases[] = {
        {"hotkey_color_red", "r", false, false, {}},
        {"hotkey_color_red", "Ctrl+r", false, false, {"Ctrl+r"}},
        {"hotkey_color_red", "Numpad1", false, false, {}},  // bare keypad digit: the page's own, no End alias
        {"hotkey_color_blue", "F7", false, false, {}},
        {"hotkey_tool_undo", "Alt+r", false, true, {}},  // the stored value of hotkey_tool_clear
        {"hotkey_tool_undo", "Ctrl+2", false, true, {}},  // held by the pencil
        {"hotkey_tool_undo", "Ctrl+q", false, false, {}},  // free, but the canvas is hidden
        {"hotkey_tool_undo", "q", false, true, {}},       // could never be registered
        {"hotkey_tool_undo", "Ctrl+q", true, false, {"Ctrl+q"}},
        {"hotkey_tool_undo", "", true, true, {"Ctrl+z"}},  // a failed change keeps the old binding
        {"hotkey_tool_undo", "Alt+r", true, true, {"Ctrl+z"}},  // Alt+r went to hotkey_tool_clear first
        {"hotkey_tool_line", "", false, false, {}},
        {"hotkey_tool_line", "Meta+Shift+l", false, false, {"Meta+Shift+l"}},
        {"hotkey_tool_line", "F9", false, true, {}},
        {"hotkey_tool_line", "Ctrl+Numpad4", false, false, {"Ctrl+Numpad4", "Ctrl+Left"}},
        {"hotkey_screenshot", "Ctrl+Shift+1", false, false, {"Ctrl+Shift+1"}},
        {"hotkey_screenshot_copy", "Ctrl+p", false, false, {}},
        {"my_own_hotkey", "Ctrl+Shift+m", false, false, {"Ctrl+Shift+m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = \"" + c.value + "\"" + (c.canvas_active ? " (canvas active)" : ""));
        TearDown();
        SetUp();
        fs = shell::fake::FakeShortcuts{};
        start();
        ASSERT_TRUE(*hk::register_all(*app));
        if (c.canvas_active) {
            // The flag has to be set before the call: the switch goes by this stored flag when it
            // runs, and an argument of true does not override a flag that says false.
            rt->state.canvas_hotkeys_active = true;
            hk::set_canvas_hotkeys_enabled(*app, true);
        }
        const auto before = fs.facility->registered().size();
        auto stored = hk::register_hotkey(*app, c.name, c.value);
        ASSERT_TRUE(stored.has_value()) << stored.error();
        // The record takes the requested value even when it is refused. After undo is set to an
        // empty text on an active canvas, the record holds that empty text with a conflict, while
        // the registry below still shows Ctrl+z.
        EXPECT_EQ(*stored, (Hotkey{c.name, c.value, c.conflict}));
        EXPECT_EQ(record(c.name), *stored);
        Strings holds;
        for (const auto& s : rt->registry.shortcuts_of(c.name)) holds.push_back(shell::debug_text(s));
        Strings expected;
        // Expected texts go through the same parser and printer as the registry's shortcuts, so
        // different spellings of one key compare equal. Order counts too: the main shortcut comes
        // first, its NumLock-off key second.
        for (const auto& text : c.registered) expected.push_back(shell::debug_text(sc(text)));
        EXPECT_EQ(holds, expected);
        for (const auto& text : c.registered) EXPECT_TRUE(held(text)) << text;
        // In these cases the name held nothing beforehand. A changed count could therefore only
        // come from a stray registration or from releasing a shortcut that belongs to another
        // name.
        if (c.registered.empty()) {
            EXPECT_EQ(fs.facility->registered().size(), before) << "nothing else registered or released";
        }
    }
}

TEST_F(Fixture, APageHotkeyBoundGloballyActsThroughTheToolHandlerUntilTheNextReset) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    ASSERT_FALSE(hk::register_hotkey(*app, "hotkey_color_red", "Ctrl+r")->conflict);
    fs.tap(sc("Ctrl+r"));
    EXPECT_EQ(targets->calls(), Strings{"switch_tool hotkey_color_red"});
    ASSERT_TRUE(hk::reset_all(*app, std::nullopt).has_value());
    // The default value r has no modifier, so the registration that follows the reset leaves it to
    // the page and nothing takes the place of Ctrl+r.
    EXPECT_FALSE(held("Ctrl+r"));
    EXPECT_EQ(record("hotkey_color_red").value, "r");
}

TEST_F(Fixture, AFailedChangeKeepsTheWorkingBindingAndMarksTheConflict) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    fs.state->taken_by_others.insert(sc("Ctrl+k").id);

    auto failed = hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+k");
    ASSERT_TRUE(failed.has_value());
    // From here on record and system differ: the store keeps the refused Ctrl+k with its conflict,
    // while Ctrl+2 remains registered and still fires the tool.
    EXPECT_EQ(*failed, (Hotkey{"hotkey_tool_darw", "Ctrl+k", true}));
    EXPECT_TRUE(held("Ctrl+2")) << "the old binding still works";
    EXPECT_EQ(names_of("Ctrl+2"), Strings{"hotkey_tool_darw"});
    fs.tap(sc("Ctrl+2"));
    ASSERT_EQ(targets->calls().size(), 4u);  // trace, expand, begin trace, switch
    // Only the start of the call is compared; the text after the name is left open.
    EXPECT_TRUE(targets->calls()[3].starts_with("switch_tool hotkey_tool_darw "));

    // The first text refused, an alias granted: the alias is taken back, the old binding stays.
    fs.state->taken_by_others.insert(sc("Ctrl+Numpad3").id);
    // Ctrl+Numpad3 also expands to Ctrl+PageDown, which is free. Keeping that alias alone would
    // leave the tool on a key the user did not ask for, so a refused first text undoes the whole
    // change.
    EXPECT_TRUE(hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+Numpad3")->conflict);
    EXPECT_FALSE(held("Ctrl+PageDown"));
    EXPECT_TRUE(held("Ctrl+2"));

    // A change that holds releases the old binding.
    EXPECT_FALSE(hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+j")->conflict);
    EXPECT_TRUE(held("Ctrl+j"));
    EXPECT_FALSE(held("Ctrl+2"));

    // Overlapping values: the shared shortcut is kept without a gap, the rest released.
    ASSERT_FALSE(hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+Numpad1")->conflict);
    // The counters are read after Ctrl+Numpad1 is in place, which already includes Ctrl+End.
    // Moving to Ctrl+End then needs no registration and exactly one release. Releasing first and
    // registering again would add to both counters and leave a moment in which another program
    // could take the key.
    const int releases = fs.state->unregister_calls;
    const int registrations = fs.state->register_calls;
    ASSERT_FALSE(hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+End")->conflict);
    EXPECT_EQ(fs.state->unregister_calls, releases + 1) << "only Ctrl+Numpad1 goes";
    EXPECT_EQ(fs.state->register_calls, registrations) << "Ctrl+End was held already";
    EXPECT_TRUE(held("Ctrl+End"));
    EXPECT_FALSE(held("Ctrl+Numpad1"));
    EXPECT_FALSE(held("Ctrl+j"));
}

TEST_F(Fixture, UnregisterCommandClearsABindingAndLeavesAnUnboundOneAlone) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    // hotkey_tool_line has no default value, so clearing it must succeed without a single call to
    // release anything.
    const int releases = fs.state->unregister_calls;
    ASSERT_TRUE(hk::unregister_command(*app, "hotkey_tool_line"));
    EXPECT_EQ(fs.state->unregister_calls, releases);
    EXPECT_EQ(record("hotkey_tool_line"), (Hotkey{"hotkey_tool_line", std::nullopt, false}));

    // The store is given a conflict flag while the registry still holds Ctrl+6. Clearing goes by
    // what the registry holds, so the shortcut is released despite the flag, and the flag is reset
    // along with the value.
    ASSERT_TRUE(hk::store::set(*stores, Hotkey{"hotkey_tool_note", "Ctrl+6", true}));
    ASSERT_TRUE(hk::unregister_command(*app, "hotkey_tool_note"));
    EXPECT_FALSE(held("Ctrl+6"));
    EXPECT_TRUE(rt->registry.shortcuts_of("hotkey_tool_note").empty());
    EXPECT_EQ(record("hotkey_tool_note"), (Hotkey{"hotkey_tool_note", std::nullopt, false}));
    EXPECT_TRUE(file()["hotkey_tool_note"]["value"].is_null());
}

TEST_F(Fixture, AShortcutTheSystemWillNotReleaseKeepsItsRow) {
    start();
    set_value("hotkey_tool_line", "Ctrl+Numpad2");
    ASSERT_TRUE(*hk::register_all(*app));
    // Ctrl+Numpad2 holds two shortcuts, and only the digit itself is refused its release. The
    // arrow key must still be let go: one failure does not stop the rest.
    fs.state->refuse_release.insert(sc("Ctrl+Numpad2").id);
    base::log::Capture log;
    ASSERT_TRUE(hk::unregister(*app, "hotkey_tool_line"));
    EXPECT_TRUE(log.contains("快捷键注销失败 hotkey_tool_line Shortcut { modifiers: Ctrl, key: Numpad2"));
    EXPECT_TRUE(log.contains("快捷键注销成功 hotkey_tool_line Shortcut { modifiers: Ctrl, key: ArrowDown"));
    // The row has to stay because the system still delivers this shortcut. Without it, nothing
    // would tie the key to its name, and a later registration would meet it as foreign. The call
    // itself still reports success; the failure shows in the log and in this row.
    EXPECT_EQ(rt->registry.shortcuts_of("hotkey_tool_line"), std::vector<shell::Shortcut>{sc("Ctrl+Numpad2")});
}

TEST_F(Fixture, SmartShapeToggleFollowsTheToolbarSetting) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    EXPECT_FALSE(held("Ctrl+`"));
    ASSERT_TRUE(hk::set_smart_shape_enabled(*app, true));
    EXPECT_TRUE(held("Ctrl+`"));
    EXPECT_EQ(names_of("Ctrl+`"), Strings{"hotkey_smart_shape_toggle"});

    // Refused by the system while enabled: conflict; disabling clears it and releases nothing more.
    ASSERT_TRUE(hk::set_smart_shape_enabled(*app, false));
    EXPECT_FALSE(held("Ctrl+`"));
    // The text can be marked as taken now because disabling has just released it. Enabling again
    // then has to go through the facility and is refused, yet the call succeeds and the failure
    // ends up in the record.
    fs.state->taken_by_others.insert(sc("Ctrl+`").id);
    ASSERT_TRUE(hk::set_smart_shape_enabled(*app, true));
    EXPECT_TRUE(record("hotkey_smart_shape_toggle").conflict);
    ASSERT_TRUE(hk::set_smart_shape_enabled(*app, false));
    EXPECT_FALSE(record("hotkey_smart_shape_toggle").conflict);

    // While disabled, binding the toggle stores it without registering and without conflict.
    fs.state->taken_by_others.clear();
    EXPECT_FALSE(hk::register_hotkey(*app, "hotkey_smart_shape_toggle", "Ctrl+Shift+s")->conflict);
    EXPECT_FALSE(held("Ctrl+Shift+s"));
}

TEST_F(Fixture, CanvasHotkeysComeAndGoWithTheCanvasAndAfterAReset) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    // Written to the store only, with nothing registered yet. Showing the canvas reads the stored
    // values afresh, so this binding joins the four default ones.
    set_value("hotkey_tool_clear_keep_text", "Ctrl+Shift+k");
    rt->state.canvas_hotkeys_active = true;
    hk::set_canvas_hotkeys_enabled(*app, true);
    for (auto text : {"Ctrl+z", "Alt+r", "Ctrl+Space", "Ctrl+s", "Ctrl+Shift+k"}) EXPECT_TRUE(held(text)) << text;
    hk::set_canvas_hotkeys_enabled(*app, true);  // again: already held, still no conflict
    for (auto name : hk::CANVAS_HOTKEYS) EXPECT_FALSE(record(name).conflict) << name;

    // The reset releases the canvas shortcuts too, and the active flag is what makes it register
    // them again. The restored table has no value for hotkey_tool_clear_keep_text, so Ctrl+Shift+k
    // does not return.
    ASSERT_TRUE(hk::reset_all(*app, std::nullopt).has_value());
    for (auto text : {"Ctrl+z", "Alt+r", "Ctrl+Space", "Ctrl+s"}) EXPECT_TRUE(held(text)) << text << " after reset";
    EXPECT_FALSE(held("Ctrl+Shift+k")) << "reset brought back the unbound default";

    rt->state.canvas_hotkeys_active = false;
    hk::set_canvas_hotkeys_enabled(*app, false);
    for (auto text : {"Ctrl+z", "Alt+r", "Ctrl+Space", "Ctrl+s"}) EXPECT_FALSE(held(text)) << text;
    EXPECT_TRUE(held("Ctrl+2")) << "the always-on hotkeys stay";
}

TEST_F(Fixture, InterleavedCanvasSwitchesEndInTheStateOfTheLastStoredFlag) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    // Two callers on other threads: one shows the canvas, the other hides it right after. Their
    // calls reach the main thread in the opposite order of their flags.
    std::thread([&] {
        rt->state.canvas_hotkeys_active = true;
        rt->state.canvas_hotkeys_active = false;
        // The last argument is true while the stored flag is already false. Each queued switch
        // must look at the flag when it runs; following its own argument would leave the canvas
        // keys registered on a hidden canvas.
        hk::set_canvas_hotkeys_enabled(*app, false);
        hk::set_canvas_hotkeys_enabled(*app, true);
    }).join();
    // The thread is joined before anything is drained, so these switches must not wait for the
    // main thread: it is blocked in join() and could not serve them. Only this drain lets the
    // queued work run.
    drain();
    for (auto text : {"Ctrl+z", "Alt+r", "Ctrl+Space", "Ctrl+s"}) EXPECT_FALSE(held(text)) << text;

    // The mirrored order is needed as a counterpart: the first half ends with nothing held, which
    // would also be the result if neither switch did anything.
    std::thread([&] {
        rt->state.canvas_hotkeys_active = false;
        rt->state.canvas_hotkeys_active = true;
        hk::set_canvas_hotkeys_enabled(*app, true);
        hk::set_canvas_hotkeys_enabled(*app, false);
    }).join();
    drain();
    for (auto text : {"Ctrl+z", "Alt+r", "Ctrl+Space", "Ctrl+s"}) EXPECT_TRUE(held(text)) << text;
}

TEST_F(Fixture, ResetReleasesEverythingAndRegistersTheRestoredTable) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    ASSERT_FALSE(hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+Shift+d")->conflict);
    // This name is not among the defaults. The list of 38 further down shows that a reset without
    // records drops such names.
    ASSERT_TRUE(hk::store::set(*stores, Hotkey{"extra_key", "Ctrl+e", false}));
    // Ctrl+9 is held by this app at this moment, so the refusal takes effect only when the reset
    // has released it and tries to register it again.
    fs.state->taken_by_others.insert(sc("Ctrl+9").id);
    base::log::Capture log;
    auto listed = hk::reset_all(*app, std::nullopt);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(listed->size(), 38u);
    // The returned list carries the flags of the registration that followed the reset, not the
    // plain false of the default table. One refused accelerator is enough for the overall failure
    // message checked below, but the reset still returns its list.
    for (const auto& hotkey : *listed) EXPECT_EQ(hotkey.conflict, hotkey.name == "hotkey_tool_whiteboard") << hotkey.name;
    EXPECT_TRUE(held("Ctrl+2"));
    EXPECT_FALSE(held("Ctrl+Shift+d"));
    EXPECT_TRUE(log.contains("快捷键全部注销成功"));
    EXPECT_TRUE(log.contains("快捷键全部注册失败"));

    // With records: those are written, the rest stays.
    auto given = hk::reset_all(*app, std::vector<Hotkey>{{"hotkey_tool_darw", "Alt+2", false}});
    ASSERT_TRUE(given.has_value());
    EXPECT_TRUE(held("Alt+2"));
    EXPECT_FALSE(held("Ctrl+2"));
    EXPECT_TRUE(held("Ctrl+3"));
}

TEST_F(Fixture, AResetWhoseReleaseFailsFindsTheOldShortcutsStillHeldUnderTheirNames) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    // Ctrl+3 cannot be released, so its row survives the release step. The registration that
    // follows must recognise it as already held by hotkey_tool_rectangle; asking the system again
    // would be refused and leave a false conflict.
    fs.state->refuse_release.insert(sc("Ctrl+3").id);
    base::log::Capture log;
    auto listed = hk::reset_all(*app, std::nullopt);
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(log.contains("快捷键全部注销失败"));
    EXPECT_TRUE(log.contains("快捷键全部注册成功"));
    EXPECT_EQ(names_of("Ctrl+3"), Strings{"hotkey_tool_rectangle"});
    EXPECT_FALSE(record("hotkey_tool_rectangle").conflict);
    EXPECT_EQ(rt->registry.rows().size(), 12u) << "one row per registered accelerator";
}

TEST_F(Fixture, EveryFacilityCallRunsOnTheMainThreadUnderTheHotkeyLockWithTheRegistryFree) {
    start();
    std::atomic<int> calls{0}, bad{0};
    fs.state->on_call = [&] {
        ++calls;
        // Three conditions are judged inside each facility call: it runs on the main thread, that
        // thread has the hotkey lock, and it does not have the registry lock. The counters are
        // atomic because the hook runs on whichever thread makes the call.
        if (!app->on_main_thread() || !rt->state.held_by_this_thread() || rt->registry.held_by_this_thread()) ++bad;
    };
    ASSERT_TRUE(*hk::register_all(*app));
    // Command tasks call from workers: the work is handed to the main thread.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(hk::register_hotkey(*app, "hotkey_tool_darw", "Ctrl+Shift+2")->conflict);
        EXPECT_TRUE(hk::set_smart_shape_enabled(*app, true));
        rt->state.canvas_hotkeys_active = true;
        hk::set_canvas_hotkeys_enabled(*app, true);
        EXPECT_TRUE(hk::unregister_command(*app, "hotkey_tool_note"));
        EXPECT_TRUE(hk::reset_all(*app, std::nullopt).has_value());
        EXPECT_TRUE(hk::unregister_all(*app));
        done = true;
    });
    // Unlike the canvas switch, calls that return a result make the worker wait for the main
    // thread. Joining at once would block both threads for good, so this one keeps draining until
    // the worker is done.
    while (!done) {
        drain();
        std::this_thread::yield();
    }
    worker.join();
    // A lower bound shows that the hook really ran; otherwise zero bad calls would prove nothing.
    // The first register_all alone accounts for twelve registrations.
    EXPECT_GT(calls.load(), 30);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(fs.facility->registered().empty());
}

TEST_F(Fixture, TakingTheHotkeyLockUnderTheRegistryLockIsRefused) {
    start();
    ASSERT_TRUE(*hk::register_all(*app));
    // The order is hotkey lock first, registry lock second. retain runs its predicate under the
    // registry lock, so taking the hotkey lock there reverses the order and could deadlock with a
    // thread doing it the right way round. The code throws instead of waiting.
    EXPECT_THROW(rt->registry.retain([&](const hk::Registry::Row&) {
        auto guard = rt->state.lock(rt->registry);
        return true;
    }),
                 std::logic_error);
    // Both locks are usable afterwards, in the right order.
    auto guard = rt->state.lock(rt->registry);
    // Twelve rows show that the exception left the registry unlocked and did not remove a row
    // halfway through.
    EXPECT_EQ(rt->registry.rows().size(), 12u);
    EXPECT_THROW(rt->state.lock(rt->registry), std::logic_error) << "not re-entrant";
}

TEST(HotkeyOperations, AnAppWithoutHotkeysAnswersWithAnError) {
    auto loop = std::make_unique<shell::QueueLoop>();
    auto* queue = loop.get();
    // This app is built by hand without the fixture's start(), so no hotkey state is attached to
    // it. The operations have to answer with an error, which is something other than a record with
    // a conflict.
    shell::App app(shell::Identity{"P", "1", "id"}, shell::Paths{}, std::move(loop));
    queue->drain();
    auto all = hk::register_all(app);
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error(), "global hotkeys are not available yet");
    EXPECT_FALSE(hk::register_hotkey(app, "hotkey_tool_darw", "Ctrl+2").has_value());
    hk::set_canvas_hotkeys_enabled(app, true);  // nothing to do, no crash
}

TEST_F(Fixture, PageBindingsAreBoundedAndEachBoundAnswersItsText) {
    start();
    base::log::Capture quiet;
    const std::string name64(64, 'n'), value64(64, 'v');
    // The limits include 64 itself. These two checks ask only whether a record came back and do
    // not look at its conflict flag.
    EXPECT_TRUE(hk::register_hotkey(*app, name64, "x")) << "64 bytes is still a name";
    EXPECT_TRUE(hk::register_hotkey(*app, "hotkey_extra_value", value64));
    struct Case {
        // These are strings with a length because one value contains a NUL. Its literal is split
        // after the NUL so that the digit 2 does not become part of the octal escape, and the
        // length 7 covers Ctrl+, the NUL and the 2.
        std::string name, value, error;
    } refused[] = {
        {std::string(65, 'n'), "x", "hotkey name is longer than 64 bytes"},
        {"hotkey_tool_darw", std::string(65, 'v'), "hotkey value is longer than 64 bytes"},
        {"", "Ctrl+2", "hotkey name is empty"},
        {"hotkey_tool_darw\r\n", "Ctrl+2", "hotkey name holds a control character"},
        {"hotkey_tool_darw", std::string("Ctrl+\0" "2", 7), "hotkey value holds a control character"},
        {"hotkey_tool_darw", "Ctrl+\x7f", "hotkey value holds a control character"},
    };
    for (const auto& c : refused) {
        auto r = hk::register_hotkey(*app, c.name, c.value);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_FALSE(file().contains(std::string(65, 'n')));
    EXPECT_FALSE(file().contains("")) << "no record without a name";
    EXPECT_FALSE(file().contains("hotkey_tool_darw\r\n"));
    EXPECT_EQ(record("hotkey_tool_darw").value, "Ctrl+2") << "a refused value changes nothing";

    // The store holds 38 defaults and the two above: 88 more names fit, the 89th does not.
    for (int i = 0; i < 88; ++i) ASSERT_TRUE(hk::register_hotkey(*app, "extra_" + std::to_string(i), "q")) << i;
    auto full = hk::register_hotkey(*app, "one_too_many", "q");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "too many hotkeys: at most 128 can be stored");
    EXPECT_EQ(file().size(), 128u);
    // The limit counts names, so writing to a stored name passes even with all 128 places used.
    EXPECT_TRUE(hk::register_hotkey(*app, "extra_0", "w")) << "a stored name can still change";

    // A reset list is held to the same bounds, before anything is released.
    auto too_long = hk::reset_all(*app, std::vector<Hotkey>{{std::string(65, 'n'), std::nullopt, false}});
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "hotkey name is longer than 64 bytes");
    // The store is full, so a single new name would make 129. The list is refused as a whole
    // before anything is written.
    auto too_many = hk::reset_all(*app, std::vector<Hotkey>{{"new_a", std::nullopt, false}});
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "too many hotkeys: at most 128 can be stored");
    EXPECT_FALSE(file().contains("new_a")) << "a refused reset writes nothing";
    auto nul = hk::reset_all(*app, std::vector<Hotkey>{{"hotkey_tool_darw", std::string("a\0", 2), false}});
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "hotkey value holds a control character");
    EXPECT_TRUE(hk::reset_all(*app, std::vector<Hotkey>{{"hotkey_tool_darw", std::nullopt, false}}))
        << "no value is no binding";
    // The accepted reset changed hotkey_tool_darw, which was stored already, so the number of
    // records is the same as before.
    EXPECT_EQ(file().size(), 128u);
}

TEST_F(Fixture, ControlCharactersInAPagesNameOrValueAreRefusedAndForgeNoLogLine) {
    start();
    const auto folder = dir / "logs";
    shell::logging::Options options;
    options.folder = folder;
    options.product_name = "P";
    options.to_stdout = false;
    options.clock = [] { return shell::logging::LocalTime{2025, 3, 1, 9, 5, 7}; };
    // A real logging facility writes to a file here, because the test is about the lines that end
    // up on disk. Installing it returns the sink in use until now, which is kept so that it can be
    // put back.
    auto facility = std::make_shared<shell::logging::Facility>(std::move(options));
    auto previous = shell::logging::Facility::install(facility);
    const std::string forged = "\r\n[2025-03-01][INFO][x] fake";
    auto by_name = hk::register_hotkey(*app, "hotkey_tool_line" + forged, "Ctrl+2");
    auto by_value = hk::register_hotkey(*app, "hotkey_tool_line", "Ctrl+\x01" + forged);
    // The old sink goes back before the first ASSERT: a failing ASSERT returns from the test at
    // once and would leave this facility installed for the tests that follow.
    base::log::set_sink(std::move(previous));
    ASSERT_FALSE(by_name);
    EXPECT_EQ(by_name.error(), "hotkey name holds a control character");
    ASSERT_FALSE(by_value);
    EXPECT_EQ(by_value.error(), "hotkey value holds a control character");
    std::ifstream in(folder / "P.log", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // The search is for a word inside the forged text, so it would also catch a log line that
    // merely quotes the refused name or value.
    EXPECT_EQ(text.find("fake"), std::string::npos) << text;
    EXPECT_FALSE(file().contains("hotkey_tool_line" + forged));
    EXPECT_EQ(record("hotkey_tool_line").value, std::nullopt) << "a refused value changes nothing";
}

}  // namespace
