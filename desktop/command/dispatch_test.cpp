// Page calls through the real dispatcher: name lookup, argument texts, reply forms, panics.

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/command/table.h"
#include "desktop/command/test_harness.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::command::testing {
namespace {

using nlohmann::json;

// The names differ from real ones by case, by a blank or newline at either end, by one letter too
// few or by a suffix, so a lookup that trimmed, folded case or matched a prefix would be caught.
// The exact name is sent last, which shows that the refusals come from the spelling and not from
// the harness.
TEST(CommandDispatch, UnknownNamesAreNotFoundExactlyAsSent) {
    Harness h;
    for (const std::string name : {"Set_skin", "set_skin ", "set_ski", "", "abcdefghi",
                                   "powerpoint_clear_annotation_files_x", " set_skin", "set_skin\n"}) {
        // The name is echoed untouched: the empty one gives "Command  not found" with two blanks,
        // and "set_skin\n" keeps its newline inside the text.
        EXPECT_EQ(error_of(h.call(name, json::object())), "Command " + name + " not found") << name;
    }
    // This has to come before the valid call, which itself adds an action; here zero means that no
    // near miss was taken for set_skin.
    EXPECT_EQ(h.cursor->actions.size(), 0u);
    // An empty payload is enough because set_skin's data is optional. The body then sends a
    // ChangeSkin with its default fields, and the page gets null as the reply.
    auto found = h.call("set_skin", json::object());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, json(nullptr));
    ASSERT_EQ(h.cursor->actions.size(), 1u);
    EXPECT_EQ(h.cursor->actions[0], cursor_protocol::Action(cursor_protocol::Action::ChangeSkin{}));
}

// For an unknown name dispatch returns false and leaves the callback alone, so the answer is still
// owed by whoever called it. If dispatch answered as well, such a call could be answered twice.
TEST(CommandDispatch, DispatchReleasesUnknownCallsUnanswered) {
    Harness h;
    bool answered = false;
    shell::InvokeRequest request{"settings", "no_such_command", json::object(), std::nullopt};
    const bool known = dispatch(*h.app, request, [&](base::Result<json>) { answered = true; });
    EXPECT_FALSE(known);
    EXPECT_FALSE(answered);
}

// One refused call. The expected text is compared whole, so quoting, the order in which variants
// or fields are listed, and the number format are all part of what is fixed here.
struct ArgCase {
    const char* cmd;
    json payload;
    const char* expected;
};

// Every text of the argument rules, through dispatch, decoding and the reply.
TEST(CommandDispatch, ArgumentErrorTexts) {
    // Arguments are checked in their declared order and the first failure is reported: x =
    // 2147483648 with y = "bad" names x. That value is 2^31, one above the i32 maximum, just as
    // 4294967296 is one above u32. A whole number written as 1.0 is still refused for a u64. A
    // region given as an array needs 4 or 5 elements, so 3 and 6 fail with different texts. Null
    // counts as absent for an optional argument, but not for the ellipse field inside a region.
    const std::vector<ArgCase> cases = {
        {"open_toolbar_bookmark", json::object(),
         "invalid args `target` for command `open_toolbar_bookmark`: command open_toolbar_bookmark missing required key target"},
        {"open_toolbar_bookmark", {{"Target", "x"}},
         "invalid args `target` for command `open_toolbar_bookmark`: command open_toolbar_bookmark missing required key target"},
        {"open_toolbar_bookmark", json::array({"x"}),
         "invalid args `target` for command `open_toolbar_bookmark`: command open_toolbar_bookmark missing required key target"},
        {"open_toolbar_bookmark", {{"target", nullptr}},
         "invalid args `target` for command `open_toolbar_bookmark`: invalid type: null, expected a string"},
        {"set_toolbar_bookmark_hover", {{"hovered", 1}},
         "invalid args `hovered` for command `set_toolbar_bookmark_hover`: invalid type: integer `1`, expected a boolean"},
        {"set_toolbar_bookmark_hover", {{"hovered", false}, {"mode", 5}},
         "invalid args `mode` for command `set_toolbar_bookmark_hover`: invalid type: integer `5`, expected a string"},
        {"start_toolbar_touch_drag", {{"pointerId", 4294967296ull}, {"dragId", 1}},
         "invalid args `pointerId` for command `start_toolbar_touch_drag`: invalid value: integer `4294967296`, expected u32"},
        {"start_toolbar_touch_drag", {{"pointerId", -1}, {"dragId", 1}},
         "invalid args `pointerId` for command `start_toolbar_touch_drag`: invalid value: integer `-1`, expected u32"},
        {"stop_toolbar_touch_drag", {{"dragId", 1.0}},
         "invalid args `dragId` for command `stop_toolbar_touch_drag`: invalid type: floating point `1.0`, expected u64"},
        {"set_toolbar_drag_position", json::object(),
         "invalid args `x` for command `set_toolbar_drag_position`: command set_toolbar_drag_position missing required key x"},
        {"set_toolbar_drag_position", {{"x", 1}},
         "invalid args `y` for command `set_toolbar_drag_position`: command set_toolbar_drag_position missing required key y"},
        {"set_toolbar_drag_position", {{"x", 2147483648ll}, {"y", "bad"}},
         "invalid args `x` for command `set_toolbar_drag_position`: invalid value: integer `2147483648`, expected i32"},
        {"set_toolbar_drag_position", {{"x", 12.5}, {"y", 0}},
         "invalid args `x` for command `set_toolbar_drag_position`: invalid type: floating point `12.5`, expected i32"},
        {"set_toolbar_drag_position", {{"x", 1}, {"y", 2}, {"dragId", 3}, {"sequence", 1}},
         "invalid args `sentAtMs` for command `set_toolbar_drag_position`: command set_toolbar_drag_position missing required key sentAtMs"},
        {"set_toolbar_hit_regions", {{"regions", json::object()}},
         "invalid args `regions` for command `set_toolbar_hit_regions`: invalid type: map, expected a sequence"},
        {"set_toolbar_hit_regions", {{"regions", json::array({json::array({1, 2, 3})})}},
         "invalid args `regions` for command `set_toolbar_hit_regions`: invalid length 3, expected struct ToolbarHitRegion with 5 elements"},
        {"set_toolbar_hit_regions", {{"regions", json::array({json::array({1, 2, 3, 4, true, 6})})}},
         "invalid args `regions` for command `set_toolbar_hit_regions`: invalid length 6, expected fewer elements in array"},
        {"set_toolbar_hit_regions", {{"regions", json::array({{{"left", 1}, {"top", 2}, {"right", 3}, {"bottom", 4}, {"ellipse", nullptr}}})}},
         "invalid args `regions` for command `set_toolbar_hit_regions`: invalid type: null, expected a boolean"},
        {"set_spotlight_shape", {{"shape", "Circle"}},
         "invalid args `shape` for command `set_spotlight_shape`: unknown variant `Circle`, expected one of `circle`, `square`, `rectangle`"},
        {"set_spotlight_shape", {{"shape", {{"square", nullptr}, {"circle", nullptr}}}},
         "invalid args `shape` for command `set_spotlight_shape`: invalid value: map, expected map with a single key"},
        {"set_spotlight_shape", {{"shape", {{"square", 1}}}},
         "invalid args `shape` for command `set_spotlight_shape`: invalid type: integer `1`, expected unit"},
        {"set_spotlight_shape", {{"shape", 5}},
         "invalid args `shape` for command `set_spotlight_shape`: invalid type: integer `5`, expected string or map"},
        {"set_canvas_visible", {{"visible", true}, {"source", "desktop"}},
         "invalid args `source` for command `set_canvas_visible`: unknown variant `desktop`, expected `desktop-brush-hotkey` or `desktop-escape`"},
        {"set_canvas_visible", {{"source", 3}},
         "invalid args `visible` for command `set_canvas_visible`: command set_canvas_visible missing required key visible"},
        {"open_context_menu", {{"payload", {{"items", json::array({{{"label", "Open"}}})}}}},
         "invalid args `payload` for command `open_context_menu`: missing field `id`"},
        {"open_context_menu", {{"payload", json::object()}},
         "invalid args `payload` for command `open_context_menu`: missing field `items`"},
        {"powerpoint_controls_layout",
         {{"layout", {{"anchor", "left"}, {"width", 24}, {"height", 40}, {"enabled", true}, {"extra", 1}}}},
         "invalid args `layout` for command `powerpoint_controls_layout`: unknown field `extra`, expected one of `anchor`, "
         "`width`, `height`, `enabled`, `excludeFromCapture`, `offset`, `content`"},
        {"powerpoint_controls_layout", {{"layout", {{"anchor", "left"}, {"width", 24}, {"enabled", true}}}},
         "invalid args `layout` for command `powerpoint_controls_layout`: missing field `height`"},
        {"set_skin", {{"data", json::object()}},
         "invalid args `data` for command `set_skin`: missing field `encrypted`"},
        {"set_skin_size", {{"size", 100}, {"waitForNative", "yes"}},
         "invalid args `waitForNative` for command `set_skin_size`: invalid type: string \"yes\", expected a boolean"},
        {"onboarding_page", {{"sessionId", 1}, {"page", 256}},
         "invalid args `page` for command `onboarding_page`: invalid value: integer `256`, expected u8"},
        {"onboarding_end", json::object(),
         "invalid args `sessionId` for command `onboarding_end`: command onboarding_end missing required key sessionId"},
        {"hotkey_set_smart_shape_enabled", {{"enabled", "true"}},
         "invalid args `enabled` for command `hotkey_set_smart_shape_enabled`: invalid type: string \"true\", expected a boolean"},
        {"save_native_cursor_pack", {{"name", "n"}, {"roles", {{"Arrow", 1}}}},
         "invalid args `roles` for command `save_native_cursor_pack`: invalid type: integer `1`, expected a string"},
        {"save_native_cursor_pack", {{"name", "n"}, {"roles", {{"Arrow", "c1"}}}, {"hotspots", {{"Arrow", {{"x", 0.5}}}}}},
         "invalid args `hotspots` for command `save_native_cursor_pack`: missing field `y`"},
        {"hotkey_reset", {{"hotkeys", json::array({{{"name", "a"}, {"value", nullptr}}})}},
         "invalid args `hotkeys` for command `hotkey_reset`: missing field `conflict`"},
        {"powerpoint_page_ready", {{"sessionId", "s"}, {"slideId", 1}, {"pageEpoch", 1}, {"timing", {{"source", "disk"}}}},
         "invalid args `timing` for command `powerpoint_page_ready`: unknown variant `disk`, expected one of `cache`, `file`, `legacy`, `empty`"},
    };
    // One harness can serve all the cases because each is refused before its body runs, so nothing
    // carries over from one to the next.
    Harness h;
    for (const auto& c : cases) {
        // The size is taken anew for each case so that a body which did run is reported under its
        // own command, not at the end of the table.
        const std::size_t before = h.journal.size();
        EXPECT_EQ(error_of(h.call(c.cmd, c.payload)), c.expected) << c.cmd << " " << c.payload.dump();
        EXPECT_EQ(h.journal.size(), before) << "a body ran for " << c.cmd;
    }
    // Cursor actions are kept in a list of their own, so the set_skin and set_skin_size cases need
    // this check besides the journal.
    EXPECT_TRUE(h.cursor->actions.empty());
}

// The last field of the request carries raw bytes, and when it is set a keyed argument cannot be
// read at all. This holds for optional ones too: open_settings_window accepts an empty JSON object
// without a path, yet fails here on path.
TEST(CommandDispatch, BytesPayloadFailsEveryKeyedArgument) {
    Harness h;
    for (const auto& [cmd, key] : std::vector<std::pair<std::string, std::string>>{
             {"open_toolbar_bookmark", "target"}, {"open_settings_window", "path"}}) {
        // std::promise can only be moved, so holding it through a shared_ptr keeps the callback
        // copyable. It also keeps the promise alive until the last copy of the callback is gone,
        // however late the answer comes.
        auto promise = std::make_shared<std::promise<base::Result<json>>>();
        auto future = promise->get_future();
        h.app->invoke_handler()(*h.app, shell::InvokeRequest{"settings", cmd, json::object(), std::string("\x01\x02")},
                                [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
        EXPECT_EQ(error_of(h.wait(future)), "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd +
                                                " expected a value for key " + key + " but the IPC call used a bytes payload");
    }
    // A command that reads nothing of the payload still runs.
    auto promise = std::make_shared<std::promise<base::Result<json>>>();
    auto future = promise->get_future();
    // The same route with a command that declares no keyed argument: the bytes are never looked
    // at, and the body answers with the toolbar's state, false here.
    h.app->invoke_handler()(*h.app, shell::InvokeRequest{"toolbar", "get_toolbar_expanded", json::object(), std::string("x")},
                            [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
    auto answer = h.wait(future);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(false));
}

// Each call must succeed, and the journal compared at the end shows what the body received, so a
// value that is accepted but decoded wrongly also fails. The order of the calls is the order of
// the expected entries.
TEST(CommandDispatch, AbsentOptionalsAndAcceptedEdgeValues) {
    Harness h;
    // Missing, null and extra keys.
    EXPECT_TRUE(h.call("set_toolbar_bookmark_hover", {{"hovered", false}}));
    // A null mode reaches the body as none, just like the absent one in the call above, and the
    // unknown key is ignored. Unknown keys are tolerated at this level, whereas the layout record
    // of powerpoint_controls_layout refuses them.
    EXPECT_TRUE(h.call("set_toolbar_bookmark_hover", {{"hovered", true}, {"mode", nullptr}, {"extra", 1}}));
    EXPECT_TRUE(h.call("open_settings_window", json::object()));
    EXPECT_TRUE(h.call("open_settings_window", {{"path", "hotkey"}}));
    EXPECT_TRUE(h.call("set_canvas_visible", {{"visible", true}, {"cursorTraceId", ""}, {"source", "desktop-escape"}}));
    // The style is passed on as free JSON, so an array is as good as an object and is journaled as
    // [1]; the null in the next call becomes none.
    EXPECT_TRUE(h.call("onboarding_toolbar_tool", {{"sessionId", 1}, {"tool", "draw"}, {"style", json::array({1})}}, "toolbar"));
    EXPECT_TRUE(h.call("onboarding_toolbar_tool", {{"sessionId", 1}, {"tool", "close"}, {"style", nullptr}}, "toolbar"));
    // Range edges and number kinds.
    EXPECT_TRUE(h.call("set_toolbar_drag_position",
                       {{"x", -2147483648ll}, {"y", 0}, {"dragId", 18446744073709551615ull}, {"sequence", 1}, {"sentAtMs", 5}}));
    // sentAtMs takes both 1.5 here and the integer 5 in the call before, unlike the integer
    // arguments, which refuse a floating point value. That earlier call also holds the lowest i32
    // for x and the highest u64, 2^64 - 1, for dragId.
    EXPECT_TRUE(h.call("set_toolbar_drag_position", {{"x", 0}, {"y", 0}, {"dragId", 1}, {"sequence", 2}, {"sentAtMs", 1.5}}));
    // An empty list is a valid set of regions and not a missing argument; it is journaled as a
    // bare "hit_regions".
    EXPECT_TRUE(h.call("set_toolbar_hit_regions", {{"regions", json::array()}}));
    // The fifth array element is the optional ellipse flag. The journal gives each region's left
    // edge and adds an e for an ellipse, so these two read "10 20e".
    EXPECT_TRUE(h.call("set_toolbar_hit_regions",
                       {{"regions", json::array({json::array({10, 2, 3, 4}), json::array({20, 2, 3, 4, true})})}}));
    // A variant may also be written as a map with one key and a null value, which decodes to the
    // same shape as the plain string "square".
    EXPECT_TRUE(h.call("set_spotlight_shape", {{"shape", {{"square", nullptr}}}}));
    EXPECT_TRUE(h.call("read_native_cursor_pack", {{"paths", json::array()}}));
    // A hotspot may be a pair or an object with x and y, and whole numbers are accepted for its
    // coordinates. Hand has a hotspot but no role, which is allowed here: the entry counts one
    // role and two hotspots.
    EXPECT_TRUE(h.call("save_native_cursor_pack",
                       {{"name", "n"}, {"roles", {{"Arrow", "c"}}}, {"hotspots", {{"Arrow", json::array({0.5, 0.25})}, {"Hand", {{"x", 1}, {"y", 0}}}}}}));
    // Fourteen calls give thirteen entries, since reading a pack from an empty list of paths
    // leaves none. The two blanks in "canvas_visible true  escape" belong to the text and must
    // stay: that call sent an empty cursorTraceId.
    const std::vector<std::string> expected = {
        "bookmark_hover false none",
        "bookmark_hover true none",
        "open_settings none",
        "open_settings hotkey",
        "canvas_visible true  escape",
        "toolbar_tool draw [1]",
        "toolbar_tool close none",
        "drag -2147483648 0 1",
        "drag 0 0 2",
        "hit_regions",
        "hit_regions 10 20e",
        "spotlight_shape square",
        "save n roles=1 hotspots=2",
    };
    EXPECT_EQ(h.journal.entries(), expected);
}

// The values and error texts here come from the harness's fake ports: this proves how a body's
// value, record, list, none or error becomes the page's reply, not what the real bodies answer
// (their own tests do that).
TEST(CommandDispatch, RepliesEncodeWhatTheFakePortsReturnAsValuesOrErrorTexts) {
    Harness h;
    // The background is left as nullopt on purpose: in the reply it has to appear as a null key
    // and not be dropped, while the style object must come through unchanged.
    h.onboarding->guide = GuideState{9, TrialRequest{9, 2, "geo", "ellipse", std::nullopt, json{{"color", "red"}}}};
    // The label is the window the call comes from, which can change the answer for the same
    // command and payload. The expected value is a whole Result, so successes and error texts fit
    // in one table.
    struct Case {
        const char* cmd;
        json payload;
        std::string label;
        base::Result<json> expected;
    };
    // Several rows sit on both sides of a limit: size 54 is refused and 55 accepted; a brush
    // session needs exactly 32 hex digits, so 31, 33 and a final g all fail. Page 255 still fits a
    // u8, so it passes decoding and is refused later with another text than 256 gets in
    // ArgumentErrorTexts. A hotkey conflict is part of a successful reply, not an error.
    const std::vector<Case> cases = {
        {"onboarding_begin", json::object(), "settings", json(7)},
        {"onboarding_begin", json::object(), "toolbar", base::fail("Tutorial actions require the settings window")},
        {"onboarding_page", {{"sessionId", 1}, {"page", 255}}, "settings", base::fail("Invalid tutorial page")},
        {"onboarding_stop_tool", json::object(), "canvas", json(false)},
        {"onboarding_guide_state", json::object(), "toolbar",
         json{{"sessionId", 9},
              {"trial", {{"sessionId", 9}, {"requestId", 2}, {"tool", "geo"}, {"geo", "ellipse"}, {"background", nullptr},
                         {"style", {{"color", "red"}}}}}}},
        {"onboarding_trial_state", json::object(), "toolbar", json(nullptr)},
        {"hotkey_get", {{"name", "hotkey_x"}}, "settings", json{{"name", "hotkey_x"}, {"value", nullptr}, {"conflict", false}}},
        {"hotkey_register", {{"name", "hotkey_x"}, {"value", "Ctrl+Taken"}}, "settings",
         json{{"name", "hotkey_x"}, {"value", "Ctrl+Taken"}, {"conflict", true}}},
        {"hotkey_list", json::object(), "settings",
         json::array({{{"name", "hotkey_tool_darw"}, {"value", "Alt+1"}, {"conflict", false}},
                      {{"name", "hotkey_screenshot"}, {"value", nullptr}, {"conflict", true}}})},
        {"hotkey_reset", {{"hotkeys", nullptr}}, "settings", json::array()},
        {"screenzoom_canvas_state", json::object(), "canvas",
         json{{"sessionId", 3}, {"revision", 4}, {"clearInk", false},
              {"view", {{"scale", 2.0}, {"sourceX", 1.0}, {"sourceY", 1.0}, {"canvasX", 0.0}, {"canvasY", 0.0},
                        {"monitorX", 0.0}, {"monitorY", 0.0}, {"pixelRatio", 1.5}}}}},
        {"screenshot_directory", json::object(), "settings", json("/tmp/shots")},
        {"screenshot_save", json::object(), "toolbar", base::fail("Could not find the screen under the pointer")},
        {"screenshot_choose_directory", json::object(), "settings", json(nullptr)},
        {"prepare_update", json::object(), "settings",
         base::fail("Update preparation must be requested by the update window")},
        {"prepare_update", json::object(), "update", json(nullptr)},
        {"open_toolbar_bookmark", {{"target", "bad:x"}}, "toolbar", base::fail("failed to open target: bad:x")},
        {"get_local_file_icon", {{"path", "c"}}, "settings", json("data:image/png;base64,c")},
        {"show_floating_ball_hover_guide", json::object(), "settings", json(false)},
        {"show_floating_ball_hover_guide", json::object(), "toolbar", json(true)},
        {"get_context_menu_payload", json::object(), "floating_ball_context_menu", json(nullptr)},
        {"set_toolbar_ball_size", {{"size", 54}}, "settings", base::fail("invalid toolbar size percentage")},
        {"set_toolbar_ball_size", {{"size", 55}}, "settings", json(nullptr)},
        {"brush_diagnostics_resources", {{"session", "0123456789abcdefABCDEF0123456789"}}, "canvas", json(nullptr)},
        {"brush_diagnostics_resources", {{"session", "0123456789abcdefABCDEF012345678"}}, "canvas",
         base::fail("Invalid brush session")},
        {"brush_diagnostics_resources", {{"session", "0123456789abcdefABCDEF01234567890"}}, "canvas",
         base::fail("Invalid brush session")},
        {"brush_diagnostics_resources", {{"session", "0123456789abcdefABCDEF012345678g"}}, "canvas",
         base::fail("Invalid brush session")},
        {"set_skin_size", {{"size", 167}, {"waitForNative", true}}, "settings",
         base::fail("The Windows cursor replacement mode is inactive")},
        {"save_native_cursor_pack", {{"name", "n"}, {"roles", json::object()}}, "settings",
         base::fail("A normal cursor is required")},
        {"save_native_cursor_pack", {{"name", "n"}, {"roles", {{"Arrow", "c"}}}}, "settings",
         json{{"id", "p1"}, {"name", "n"}, {"thumbnail", ""}, {"builtin", false},
              {"skin", {{"encrypted", false}, {"normal", ""}, {"left", ""}, {"right", ""}, {"offset_x", 0.0},
                        {"offset_y", 0.0}, {"size", 0.0}, {"native_pack", nullptr}, {"native_hotspots", json::object()}}}}},
    };
    // The rows share one harness, so a row that changes a fake's state is seen by the rows below
    // it. Keep that in mind when adding or moving rows.
    for (const auto& c : cases) {
        auto answer = h.call(c.cmd, c.payload, c.label);
        EXPECT_EQ(answer, c.expected) << c.cmd << " from " << c.label << ": " << error_of(answer);
    }
}

// Importing and saving read files from page-supplied paths, so only the settings window may ask.
TEST(CommandDispatch, PackImportsAndSavesAreRefusedToEveryWindowButSettings) {
    Harness h;
    // Both payloads are well formed, so the refusals in the loop can only be due to the label. The
    // save payload is sent again from settings afterwards and succeeds.
    const json import_args = {{"paths", {"C:/picked/arrow.cur"}}};
    const json save_args = {{"name", "n"}, {"roles", {{"Arrow", "c"}}}};
    // The empty label stands for a caller without a name, which must be refused like any named
    // window other than settings.
    for (const char* label : {"toolbar", "canvas", "cursor", "whiteboard", ""}) {
        for (const auto& [cmd, args] :
             {std::pair{"read_native_cursor_pack", import_args}, std::pair{"save_native_cursor_pack", save_args}}) {
            const std::size_t before = h.journal.size();
            EXPECT_EQ(error_of(h.call(cmd, args, label)), "Cursor pack imports and saves require the settings window")
                << cmd << " from " << label;
            // The error text alone would not show that the files were left untouched; an unchanged
            // journal shows that the refusal came before the packs were asked.
            EXPECT_EQ(h.journal.size(), before) << cmd << " reached the packs from " << label;
        }
    }
    EXPECT_TRUE(h.call("save_native_cursor_pack", save_args, "settings"));
    // Listing and discarding name no files and stay open to every page.
    EXPECT_TRUE(h.call("list_native_cursor_packs", json::object(), "toolbar"));
    // A refusal by window would fail this line, so tightening the rule to cover every pack command
    // breaks the test.
    EXPECT_TRUE(h.call("discard_native_cursor_draft", {{"draftId", "d1"}}, "toolbar"));
}

// Other windows get null here, the same reply as success, and not an error as with the pack
// commands. The reply therefore cannot show whether the call had an effect, and the journal has
// to.
TEST(CommandDispatch, TheZoomLinksAcknowledgementAndWheelActOnlyForTheCanvas) {
    Harness h;
    const json ready = {{"sessionId", 1}, {"revision", 1}, {"active", true}};
    const json wheel = {{"sessionId", 1}, {"steps", 3}};
    // "canvas_x" is in the list to prove that the whole label is compared and not just its
    // beginning.
    for (const char* label : {"settings", "toolbar", "whiteboard", "canvas_x", ""}) {
        const std::size_t before = h.journal.size();
        const auto r = h.call("screenzoom_canvas_ready", ready, label);
        const auto w = h.call("screenzoom_canvas_wheel", wheel, label);
        ASSERT_TRUE(r && w) << label;
        EXPECT_EQ(*r, json(nullptr)) << label;
        EXPECT_EQ(*w, json(nullptr)) << label;
        EXPECT_EQ(h.journal.size(), before) << "the zoom link was reached from " << label;
    }
    // The same payloads from the canvas do reach the zoom link, which rules out that the silence
    // above came from the arguments. The wheel entry holds the session and the steps, 1 and 3.
    EXPECT_TRUE(h.call("screenzoom_canvas_ready", ready, "canvas"));
    EXPECT_TRUE(h.call("screenzoom_canvas_wheel", wheel, "canvas"));
    EXPECT_TRUE(h.journal.contains("canvas_ready true"));
    EXPECT_TRUE(h.journal.contains("wheel 1 3"));
}

TEST(CommandDispatch, PathsThatAreNotUnicodeCannotBeSent) {
    Harness h;
    // The byte 0xff cannot occur in UTF-8, while a POSIX path may hold it. The reply is JSON text,
    // so the command has to fail rather than send a damaged path.
    h.screenshots->directory = std::filesystem::path(std::string("/tmp/shots-\xff"));
    EXPECT_EQ(error_of(h.call("screenshot_directory")), "path contains invalid UTF-8 characters");
    // Valid multi-byte UTF-8 must come back byte for byte, so the check above is about validity
    // and not about staying within ASCII.
    h.screenshots->directory = std::filesystem::path(std::string("/tmp/\xe6\x88\xaa\xe5\x9b\xbe"));
    EXPECT_EQ(h.call("screenshot_directory"), base::Result<json>(json("/tmp/\xe6\x88\xaa\xe5\x9b\xbe")));
}

// Nothing waits or runs a loop between dispatch and the check, so the answer must have come on the
// same call stack. The last case lacks its required sessionId, which shows that an argument error
// is answered just as promptly as a body's result.
TEST(CommandDispatch, SyncCommandAnswersBeforeDispatchReturns) {
    Harness h;
    for (const auto& [cmd, payload] : std::vector<std::pair<std::string, json>>{
             {"onboarding_begin", json::object()}, {"onboarding_page", {{"sessionId", 1}, {"page", 9}}},
             {"onboarding_end", json::object()}}) {
        bool answered = false;
        // The callback writes to a local of this loop by reference. That is sound only while these
        // commands answer before dispatch returns; a command that answers later needs a callback
        // that owns its state.
        dispatch(*h.app, shell::InvokeRequest{"settings", cmd, payload, std::nullopt},
                 [&](base::Result<json>) { answered = true; });
        EXPECT_TRUE(answered) << cmd;
    }
}

// A call answers once wherever it moves: the call moved from answers nothing; a task that carries
// it and is dropped unrun still answers, with the text the call was given for that; a copy of such
// a task takes the call over, so that of the two only one runs it or answers for it.
TEST(CommandDispatch, ACallAnswersOnceWhereverItMovesAndOneDroppedUnrunStillAnswers) {
    Harness h;
    std::vector<std::string> answers;
    // Every Call made here reports into the shared list, successes as JSON text and failures with
    // an "error: " prefix. The list is captured by reference and must outlive the calls, which is
    // why each part below runs in its own block: the destructors have run by the time the list is
    // checked.
    const auto make = [&] {
        return Call(*h.app, shell::InvokeRequest{"settings", "x", json::object(), std::nullopt},
                    [&answers](base::Result<shell::ReplyValue> r) { answers.push_back(r ? r->dump() : "error: " + r.error()); });
    };
    int runs = 0;
    // Counting the runs apart from the answers tells a body that ran twice from one whose second
    // answer was swallowed.
    const auto answer_ran = [&runs](Call& call) {
        ++runs;
        call.respond(json("ran"));
    };
    using Answers = std::vector<std::string>;
    {
        Call first = make();
        Call second(std::move(first));
        // The first answer settles the call, so the 2 that follows is discarded. Neither the
        // moved-from call nor the answered one adds anything when destroyed, which leaves just
        // "1".
        second.respond(json(1));
        second.respond(json(2));
    }
    EXPECT_EQ(answers, Answers{"1"});
    answers.clear();
    { auto task = call_task(make(), answer_ran); }
    // Destroying the task destroys the unanswered call inside it, and that is what sends this
    // default text.
    EXPECT_EQ(answers, Answers{"error: the command ended without an answer"});
    answers.clear();
    {
        Call call = make();
        // The text is set before the move and has to travel with the call into the task, replacing
        // the default one.
        call.if_dropped("the main loop has ended");
        auto task = call_task(std::move(call), answer_ran);
    }
    EXPECT_EQ(answers, Answers{"error: the main loop has ended"});
    answers.clear();
    {
        auto task = call_task(make(), answer_ran);
        // Copying moves the call out of the source, so from here on only the copy can run or
        // answer it. Code that copies a task must therefore run the copy, not the original.
        auto copy = task;
        task();
        EXPECT_TRUE(answers.empty()) << "the task copied from still ran the call";
        copy();
        // The second run finds the call already used and does nothing: there is one answer and one
        // run, however often the task is invoked.
        copy();
    }
    EXPECT_EQ(answers, Answers{"\"ran\""});
    EXPECT_EQ(runs, 1);
    answers.clear();
    {
        auto task = call_task(make(), answer_ran);
        // Both tasks are destroyed without running. Since only the copy still holds the call, one
        // dropped text is expected and not two.
        auto copy = task;
    }
    EXPECT_EQ(answers, Answers{"error: the command ended without an answer"});
}

// A main-thread call sent from another thread waits in the main loop's queue: refused by a loop
// that has ended, or still queued when it ends, it is answered all the same, and never run.
TEST(CommandDispatch, AMainThreadCallThatNeverRunsIsStillAnswered) {
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued when the loop ends" : "refused by a loop that has ended");
        Harness h;
        // Quitting before running makes run return and leaves a loop that has already ended, so
        // the call sent below is turned away instead of queued.
        if (!queued) {
            h.loop().quit(0);
            h.loop().run();
        }
        std::future<base::Result<json>> answer;
        // The call has to come from another thread, since on the main thread onboarding_begin is
        // answered before dispatch returns. Joining at once ensures the call has been sent before
        // anything is checked, while its answer can still be outstanding.
        std::thread([&] { answer = h.send("onboarding_begin", json::object()); }).join();
        if (queued) {
            EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
            // Destroying the app ends the loop with the call still in its queue. Dropping the
            // queued task is what produces the answer, so no one has to walk the queue and reply.
            h.app.reset();
        }
        // This is an ASSERT with a zero wait so that an unanswered call fails the test here; get()
        // on the next line would otherwise block for good.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(error_of(answer.get()), "the main loop has ended");
        EXPECT_EQ(h.journal.size(), 0u);
    }
}

// With false the harness installs no ports, though its fakes still exist and can be set later.
// Each command must then answer with the text of the port it lacks, never with null, which a page
// would take for success.
TEST(CommandDispatch, MissingPortsAnswerClearlyNeverSuccess) {
    Harness h(false);
    struct Case {
        const char* cmd;
        json payload;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"set_skin", json::object(), kCursorMissing},
        {"set_spotlight_size", {{"size", 100}}, kOverlayMissing},
        {"hotkey_list", json::object(), kHotkeysMissing},
        {"powerpoint_status", json::object(), kPresentationMissing},
        {"powerpoint_list_annotations", {{"documentId", "x"}}, kAnnotationsMissing},
        {"get_toolbar_expanded", json::object(), kToolbarMissing},
        {"onboarding_guide_state", json::object(), kOnboardingMissing},
        {"open_update_window", json::object(), kShellWindowsMissing},
        {"list_native_cursor_packs", json::object(), kCursorPacksMissing},
        {"screenshot_save", json::object(), kScreenshotsMissing},
        {"screenshot_directory", json::object(), kScreenshotsMissing},
        {"screenshot_choose_directory", json::object(), kScreenshotsMissing},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(h.call(c.cmd, c.payload)), c.expected) << c.cmd;
    // The injected state is looked up before the arguments: a missing one decides first.
    EXPECT_EQ(error_of(h.call("set_skin_opacity", {{"opacity", "x"}})), kCursorMissing);

    // Without the cursor side's path rule no path passes, and nothing is sent or read.
    ports(*h.app).set(std::shared_ptr<CursorPort>(h.cursor));
    ports(*h.app).set(std::shared_ptr<CursorPackPort>(h.packs));
    // All required fields are there, so decoding succeeds and the calls get as far as the path
    // rule. The empty names do not exempt the skin from it.
    const json skin = {{"encrypted", false}, {"normal", ""}, {"left", ""}, {"right", ""},
                       {"offset_x", 0}, {"offset_y", 0}, {"size", 64}};
    EXPECT_EQ(error_of(h.call("set_skin", {{"data", skin}})), kCursorPathsMissing);
    // Turning the native mode off still sends the given skin on, so its paths are checked in that
    // case as well.
    EXPECT_EQ(error_of(h.call("set_native_cursor_mode", {{"enabled", false}, {"data", skin}, {"size", 64}})),
              kCursorPathsMissing);
    EXPECT_EQ(error_of(h.call("read_native_cursor_pack", {{"paths", {"C:/picked/arrow.cur"}}})), kCursorPathsMissing);
    EXPECT_TRUE(h.cursor->actions.empty());
    EXPECT_TRUE(h.cursor->native.empty());
    EXPECT_TRUE(h.journal.entries().empty());
}

TEST(CommandDispatch, BodyThatThrowsStillAnswersAndReportsAPanic) {
    // Only list throws; the other methods stay those of the fake, so hotkey_get can show
    // afterwards that the dispatcher still works.
    struct Throwing : FakeHotkeys {
        using FakeHotkeys::FakeHotkeys;
        Result<std::vector<Hotkey>> list(App&) override { throw std::runtime_error("store exploded"); }
    };
    Harness h;
    ports(*h.app).set(std::shared_ptr<HotkeyPort>(std::make_shared<Throwing>(h.journal)));
    // The hook runs on whichever thread the body fails, so the list of reports is guarded.
    std::mutex mutex;
    std::vector<std::string> reports;
    shell::set_panic_hook([&](const shell::PanicInfo& info) {
        std::lock_guard lock(mutex);
        reports.push_back(info.message.value_or(""));
    });
    // The page gets a fixed text, while the command name and the exception's message go to the
    // panic report. EXPECT is used so that a failure here does not skip the reset of the hook
    // below.
    EXPECT_EQ(error_of(h.call("hotkey_list")), kBodyFailed);
    // The hook refers to locals of this test, so it must be removed before they go out of scope; a
    // later panic would otherwise write through dangling references.
    shell::set_panic_hook(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("hotkey_list"), std::string::npos);
    EXPECT_NE(reports[0].find("store exploded"), std::string::npos);
    // The dispatcher goes on.
    EXPECT_TRUE(h.call("hotkey_get", {{"name", "a"}}));
}

TEST(CommandDispatch, MenuItemsDispatchByIdAfterHidingTheMenu) {
    struct Case {
        const char* id;
        std::vector<std::string> journal;
    };
    // Every choice hides the menu first and then acts. An id that matches nothing, including one
    // that differs only in case, hides the menu and does no more, yet still answers null.
    const std::vector<Case> cases = {
        {"toolbar_expanded", {"hide_menu", "expanded true"}},
        {"toolbar_unexpanded", {"hide_menu", "expanded false"}},
        {"toolbar_invisible", {"hide_menu", "visible false"}},
        {"context_menu_settings", {"hide_menu", "open_settings none"}},
        {"Toolbar_expanded", {"hide_menu"}},
        {"", {"hide_menu"}},
    };
    for (const auto& c : cases) {
        // A fresh harness for each id lets the journal be compared whole, so the order of hiding
        // and acting is checked and nothing from the last case remains.
        Harness h;
        auto answer = h.call("select_context_menu_item", {{"id", c.id}}, "floating_ball_context_menu");
        EXPECT_EQ(answer, base::Result<json>(json(nullptr))) << c.id;
        EXPECT_EQ(h.journal.entries(), c.journal) << c.id;
    }
}

TEST(CommandDispatch, ContextMenuPayloadRoundTripsWithDefaults) {
    Harness h;
    // The payload holds one item with no optional fields and an unknown key, one with an explicit
    // null icon, and a position without align, so the defaults have gaps to fill.
    json payload = {{"items", json::array({{{"id", "a"}, {"label", "A"}, {"unknown", 1}},
                                           {{"id", "s"}, {"label", ""}, {"kind", "separator"}, {"icon", nullptr}}})},
                    {"position", {{"x", 10}, {"y", 2.5}}}};
    ASSERT_TRUE(h.call("open_context_menu", {{"payload", payload}}, "toolbar"));
    EXPECT_TRUE(h.journal.contains("open_menu toolbar 2"));
    // The payload is kept between two calls from different windows: the toolbar opens the menu and
    // the menu's own page reads the items back, with every default written out and the unknown key
    // gone.
    auto read = h.call("get_context_menu_payload", json::object(), "floating_ball_context_menu");
    ASSERT_TRUE(read) << read.error();
    const json expected = {
        {"items", json::array({{{"id", "a"}, {"label", "A"}, {"icon", nullptr}, {"kind", "item"}, {"enabled", true}, {"checked", false}},
                               {{"id", "s"}, {"label", ""}, {"icon", nullptr}, {"kind", "separator"}, {"enabled", true}, {"checked", false}}})},
        {"position", {{"x", 10.0}, {"y", 2.5}, {"align", "bottom-left"}}}};
    EXPECT_EQ(*read, expected);
}

// The width must be a number: "236px" and an absent width are both refused before the menu is
// reached, which is why the journal still holds one entry at the end.
TEST(CommandDispatch, TheMenuPagesMeasuredWidthReachesTheMenuWithItsCaller) {
    Harness h;
    EXPECT_EQ(h.call("refresh_context_menu", {{"width", 236}}, "floating_ball_context_menu"),
              base::Result<json>(json(nullptr)));
    EXPECT_EQ(h.journal.entries(), (std::vector<std::string>{"refresh_menu floating_ball_context_menu 236"}));
    EXPECT_FALSE(h.call("refresh_context_menu", {{"width", "236px"}}, "floating_ball_context_menu"));
    EXPECT_FALSE(h.call("refresh_context_menu", json::object(), "floating_ball_context_menu"));
    EXPECT_EQ(h.journal.entries().size(), 1u);
}

TEST(CommandDispatch, CloseWindowsFromTheUpdateWindowSparesItAndLogsRefusalsAndIsRefusedToOthers) {
    // A window that either records that it was closed or refuses with an error, so the two
    // outcomes can be told apart without real windows.
    struct FakeWindow : shell::Window {
        FakeWindow(std::string l, bool refuse) : name(std::move(l)), refuses(refuse) {}
        std::string name;
        bool refuses;
        bool closed = false;
        std::string label() const override { return name; }
        bool is_webview() const override { return true; }
        base::Status close() override {
            if (refuses) return base::fail("access denied");
            closed = true;
            return {};
        }
        base::Status show() override { return {}; }
        base::Status hide() override { return {}; }
        base::Status unminimize() override { return {}; }
        base::Status set_focus() override { return {}; }
        bool is_visible() const override { return true; }
    };
    Harness h;
    auto update = std::make_shared<FakeWindow>("update", false);
    auto settings = std::make_shared<FakeWindow>("settings", true);
    auto toolbar = std::make_shared<FakeWindow>("toolbar", false);
    h.app->add_window(update);
    h.app->add_window(settings);
    h.app->add_window(toolbar);
    // The capture has to exist before the call, since the refusal appears in the log and nowhere
    // in the reply.
    base::log::Capture capture;
    // The reply is null although settings refuses to close: one stubborn window neither fails the
    // command nor keeps toolbar from being closed.
    EXPECT_EQ(h.call("close_windows", json::object(), "update"), base::Result<json>(json(nullptr)));
    EXPECT_FALSE(update->closed);
    EXPECT_TRUE(toolbar->closed);
    EXPECT_TRUE(capture.contains("update could not close window settings: access denied"));

    // The flag is still set from the successful call, so without this reset the last check could
    // not tell whether a refused call had closed the window.
    toolbar->closed = false;
    for (const char* caller : {"settings", "toolbar", "canvas", ""}) {
        EXPECT_EQ(error_of(h.call("close_windows", json::object(), caller)), "close_windows is only for the update window")
            << caller;
    }
    EXPECT_FALSE(toolbar->closed) << "a refused call closes nothing";
}

TEST(CommandDispatch, ATemporarySkinSourceIsTheCallingWindowsAndKeepsItsBlanks) {
    Harness h;
    ASSERT_TRUE(h.call("set_skin_temporary_always_visible", {{"source", " canvas "}, {"visible", true}}, "canvas"));
    ASSERT_TRUE(h.call("set_skin_temporary_always_visible", {{"source", "whiteboard"}, {"visible", false}}, "whiteboard"));
    // An entry is the calling window, a colon, the source and the flag. " canvas " keeps a blank
    // on both sides, hence two blanks before true; trimming it would make it another source than
    // the one the page named.
    EXPECT_EQ(h.journal.entries(), (std::vector<std::string>{"temporary canvas: canvas  true", "temporary whiteboard:whiteboard false"}));
}

TEST(CommandDispatch, NativeCursorModeAnswersTheSkinItQueued) {
    Harness h;
    // The two paths lie in folders the harness's path rule accepts: one under the user's skins,
    // the other among the bundled resources, where the name "builtin-arrow" is expected to lead.
    const std::string cat = (h.folder / "roaming" / "skins" / "cat.png").string();
    const std::string arrow = (h.folder / "res" / "resources/native-cursors/builtin-arrow/arrow.cur").string();
    const json overlay_skin = {{"encrypted", true}, {"normal", cat}, {"left", ""}, {"right", ""},
                               {"offset_x", 0}, {"offset_y", 0}, {"size", 64}};
    json builtin = overlay_skin;
    builtin["normal"] = "builtin-arrow";
    builtin["encrypted"] = false;

    // With the mode off the given skin is used as it is, so the reply repeats its path. Without
    // data there is no skin to report and the reply is null.
    auto off = h.call("set_native_cursor_mode", {{"enabled", false}, {"data", overlay_skin}, {"size", 64}});
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ((*off)["normal"], cat);
    auto none = h.call("set_native_cursor_mode", {{"enabled", false}, {"size", 64}});
    EXPECT_EQ(none, base::Result<json>(json(nullptr)));
    // The mode is on but this encrypted overlay skin has no native counterpart, so null is the
    // answer and not an error. The built-in name in the call after it is resolved to a cursor
    // file.
    auto unknown = h.call("set_native_cursor_mode", {{"enabled", true}, {"data", overlay_skin}, {"size", 64}});
    EXPECT_EQ(unknown, base::Result<json>(json(nullptr)));
    auto mapped = h.call("set_native_cursor_mode", {{"enabled", true}, {"data", builtin}, {"size", 64}});
    ASSERT_TRUE(mapped) << mapped.error();
    EXPECT_EQ((*mapped)["normal"], arrow);
    // All four calls queued an action, including the two that answered null. The last one must
    // carry the same resolved path as its reply, so the page and the cursor side agree on the
    // skin.
    ASSERT_EQ(h.cursor->actions.size(), 4u);
    const auto& last = std::get<cursor_protocol::Action::ChangeNativeCursorMode>(h.cursor->actions[3].value);
    EXPECT_TRUE(last.native);
    ASSERT_TRUE(last.skin);
    EXPECT_EQ(last.skin->normal, arrow);

    h.cursor->closed = true;
    // When the action cannot be sent, the page must see the send error; a null here would look
    // like the earlier successful call without data.
    EXPECT_EQ(error_of(h.call("set_native_cursor_mode", {{"enabled", false}, {"size", 64}})), "sending on a closed channel");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::command::testing
