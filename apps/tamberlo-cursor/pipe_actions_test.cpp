// What each pipe message does to the shared cells and the log, and the native-skin hand-over.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "cursor_protocol/wire.h"
#include "pipe_actions.h"

namespace tamberlo_cursor {
namespace {

using cursor_protocol::Action;
using cursor_protocol::SkinData;

// Several fields differ from the defaults, so a comparison can tell this skin from the empty
// SkinData{} that stands for no skin.
SkinData plain_skin() {
    SkinData skin;
    skin.normal = "C:\\skins\\a.png";
    skin.left = "C:\\skins\\l.png";
    skin.size = 256;
    skin.offset_x = 12.5;
    return skin;
}

// Keeps the text alone; tests that care about level or target read the capture itself.
std::vector<std::string> messages(const base::log::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& line : capture.lines()) out.push_back(line.message);
    return out;
}

// Builds new cells for each call, so dirty starts false and nothing written in one case reaches
// the next.
PipeContext context_for(ProgramIdentity identity = kCursorProgram) {
    PipeContext context;
    context.identity = identity;
    return context;
}

// `before` may be null when the default state will do. `check` is called without a test, so each
// row has to supply it.
struct ActionCase {
    const char* name;
    Action action;
    std::vector<std::string> log;
    bool sets_dirty;
    std::function<void(Cells&)> before;  // state the action starts from
    std::function<void(Cells&)> check;   // the cell it writes
};

TEST(PipeActions, EachActionWritesItsCellsLogsAndDirtyRule) {
    // The expected texts show two number forms: the skin's debug form keeps a decimal, as in
    // "size: 256.0", while the plain lines print 167.0 as "167". The debug form also escapes
    // backslashes, so one in the path is two in the log and four in this source.
    const std::vector<ActionCase> cases = {
        {"ChangeSkin with a skin", Action::ChangeSkin{plain_skin()},
         {"ChangeSkin: Some(SkinData { encrypted: false, normal: \"C:\\\\skins\\\\a.png\", left: "
          "\"C:\\\\skins\\\\l.png\", right: \"\", offset_x: 12.5, offset_y: 0.0, size: 256.0, native_pack: None, "
          "native_hotspots: {} })"},
         false, nullptr, [](Cells& c) { EXPECT_EQ(c.skin->get(), plain_skin()); }},
        {"ChangeSkin without a skin stores the empty skin", Action::ChangeSkin{std::nullopt}, {"ChangeSkin: None"},
         false, [](Cells& c) { c.skin->set(plain_skin()); },
         [](Cells& c) { EXPECT_EQ(c.skin->get(), SkinData{}); }},
        {"ChangeSize", Action::ChangeSize{167.0}, {"ChangeSize: 167"}, false, nullptr,
         [](Cells& c) { EXPECT_EQ(c.size->get(), 167.0); }},
        {"ChangeSize negative is stored as it comes", Action::ChangeSize{-3.25}, {"ChangeSize: -3.25"}, false,
         nullptr, [](Cells& c) { EXPECT_EQ(c.size->get(), -3.25); }},
        {"SetOpacity", Action::SetOpacity{0.9}, {"SetOpacity: 0.9"}, true, nullptr,
         [](Cells& c) { EXPECT_EQ(c.opacity->get(), 0.9); }},
        {"SetPosition unchecked", Action::SetPosition{"Top-Right"}, {"SetPosition: Top-Right"}, true, nullptr,
         [](Cells& c) { EXPECT_EQ(c.position->get(), "Top-Right"); }},
        {"SetAlwaysVisible true", Action::SetAlwaysVisible{true}, {"SetAlwaysVisible: true"}, true, nullptr,
         [](Cells& c) { EXPECT_TRUE(c.always_visible->get()); }},
        {"SetAlwaysVisible false", Action::SetAlwaysVisible{false}, {"SetAlwaysVisible: false"}, false,
         [](Cells& c) { c.always_visible->set(true); }, [](Cells& c) { EXPECT_FALSE(c.always_visible->get()); }},
        {"SetThreeTap resets the count", Action::SetThreeTap{true}, {"SetThreeTap: true"}, false,
         [](Cells& c) { c.three_tap_count->set(2); },
         [](Cells& c) {
             // The row starts with a count of 2, so the zero below can come only from the action.
             EXPECT_TRUE(c.three_tap->get());
             EXPECT_EQ(c.three_tap_count->get(), 0);
         }},
        {"SetSystemCursorVisible", Action::SetSystemCursorVisible{true}, {"SetSystemCursorVisible: true"}, false,
         nullptr, [](Cells& c) { EXPECT_TRUE(c.system_cursor_visible->get()); }},
        {"SetClickEffect", Action::SetClickEffect{true}, {"SetClickEffect: true"}, true, nullptr,
         [](Cells& c) { EXPECT_TRUE(c.click_effect->get()); }},
        {"ToggleVisible hides a visible overlay", Action::ToggleVisible{}, {"ToggleVisible: false"}, false,
         [](Cells& c) { c.visible->set(true); }, [](Cells& c) { EXPECT_FALSE(c.visible->get()); }},
        {"ToggleVisible shows a hidden one", Action::ToggleVisible{}, {"ToggleVisible: true"}, true,
         [](Cells& c) { c.visible->set(false); }, [](Cells& c) { EXPECT_TRUE(c.visible->get()); }},
        {"ChangeNativeCursorMode", Action::ChangeNativeCursorMode{true, std::nullopt, 167.0},
         {"ChangeNativeCursorMode: native=true, skin=false, size=167"}, true,
         [](Cells& c) {
             // Starts from a filled skin and a count of 2, so that the missing skin and the reset
             // both leave a visible change.
             c.skin->set(plain_skin());
             c.three_tap_count->set(2);
         },
         [](Cells& c) {
             // Compared as an optional, so an empty cell would not pass for a stored value.
             EXPECT_EQ(c.native_cursor_mode->get(), std::optional<bool>(true));
             EXPECT_EQ(c.skin->get(), SkinData{});
             EXPECT_EQ(c.size->get(), 167.0);
             EXPECT_EQ(c.three_tap_count->get(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = context_for();
        // The starting state is set before the capture begins, so anything it might log stays out
        // of the comparison.
        if (c.before) c.before(context.cells);
        base::log::Capture capture;
        // None of these actions has an answer to write back; a native-skin request does and has
        // its own tests.
        EXPECT_FALSE(apply_action(context, c.action).has_value());
        EXPECT_EQ(messages(capture), c.log);
        // Checked in both directions: a row fails if its action forgets to ask for a redraw and
        // also if it asks for one it should not.
        EXPECT_EQ(context.cells.dirty->get(), c.sets_dirty);
        // Nothing but Init and ChangeNativeCursorMode leaves the waiting state.
        if (c.action.index() != 11) {
            // Index 11 is the ChangeNativeCursorMode row, whose own check expects a value. For the
            // other rows the cell must still be empty, since a value would tell the overlay that
            // its settings have arrived.
            EXPECT_FALSE(context.cells.native_cursor_mode->get().has_value());
        }
        c.check(context.cells);
    }
}

TEST(PipeActions, InitWritesEveryCellAndLeavesTheWaitingState) {
    auto context = context_for();
    context.cells.position->set("bottom-left");  // settings that came before Init are overwritten
    base::log::Capture capture;
    // The four switches are true and the last argument, native mode, is false, so a mix-up between
    // that argument and a neighbouring switch would show.
    apply_action(context, Action::Init{plain_skin(), 48.0, 0.75, "top-right", true, true, true, true, false});
    const Cells& c = context.cells;
    EXPECT_EQ(c.skin->get(), plain_skin());
    EXPECT_EQ(c.size->get(), 48.0);
    EXPECT_EQ(c.opacity->get(), 0.75);
    EXPECT_EQ(c.position->get(), "top-right");
    EXPECT_TRUE(c.always_visible->get());
    EXPECT_TRUE(c.three_tap->get());
    EXPECT_TRUE(c.system_cursor_visible->get());
    EXPECT_TRUE(c.click_effect->get());
    EXPECT_TRUE(c.dirty->get());
    // A stored false is not the same as an empty cell: false means ordinary drawing was chosen,
    // empty means that nothing has been chosen yet.
    EXPECT_EQ(c.native_cursor_mode->get(), std::optional<bool>(false));
    EXPECT_TRUE(messages(capture).empty()) << "the ordinary program logs nothing for Init";
}

TEST(PipeActions, TopmostProgramLogsReceivedBytesAndInitDetails) {
    struct Case {
        const char* name;
        Action action;
        std::vector<std::string> after_received;
    };
    // A copy that differs in one field, so the "encrypted=true" in the expected log line can come
    // only from that flag.
    SkinData encrypted = plain_skin();
    encrypted.encrypted = true;
    // The SkinData line prints the path as it is, with single backslashes, unlike the escaped
    // debug form that ChangeSkin logs.
    const std::vector<Case> cases = {
        {"Init without a skin", Action::Init{std::nullopt, 167.0, 0.9, "top-left", false, false, false, false, false},
         {"Init: skin=false, size=167, opacity=0.9", "SkinData: None"}},
        {"Init with an encrypted skin",
         Action::Init{encrypted, 64.0, 1.0, "top-left", false, false, false, false, false},
         {"Init: skin=true, size=64, opacity=1", "SkinData: encrypted=true, normal=C:\\skins\\a.png"}},
        {"ChangeSkin logs no SkinData line", Action::ChangeSkin{std::nullopt}, {"ChangeSkin: None"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = context_for(kTopCursorProgram);
        // Goes through real encoding and handle_message, because the "Received" line is logged
        // there and not in apply_action.
        const auto bytes = cursor_protocol::encode_action_bytes(c.action);
        base::log::Capture capture;
        EXPECT_FALSE(handle_message(context, bytes).end);
        // The count is taken from the encoded bytes, so the test does not depend on how long the
        // encoding is. This line must come before those of the action.
        std::vector<std::string> expected = {"Received " + std::to_string(bytes.size()) + " bytes from pipe"};
        expected.insert(expected.end(), c.after_received.begin(), c.after_received.end());
        EXPECT_EQ(messages(capture), expected);
        for (const auto& line : capture.lines()) EXPECT_EQ(line.target, "tamberlo_topcursor");
    }
}

TEST(PipeActions, MessagesThatDoNotDecodeEndTheConversation) {
    struct Case {
        const char* name;
        cursor_protocol::Bytes bytes;
        std::string error;
    };
    // A message starts with a four-byte little-endian index. With 13 actions, numbered 0 to 12,
    // the value 13 is the first one out of range. In the last row index 5 is valid, but the byte
    // after it should be a bool and 2 is neither 0 nor 1. The empty message fails while the index
    // is being read.
    const std::vector<Case> cases = {
        {"empty", {}, "io error: unexpected end of file"},
        {"index 13", {13, 0, 0, 0}, "invalid value: integer `13`, expected variant index 0 <= i < 13"},
        {"bad bool", {5, 0, 0, 0, 2}, "invalid u8 while decoding bool, expected 0 or 1, found 2"},
    };
    for (const auto& identity : {kCursorProgram, kTopCursorProgram}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(identity.name) + ": " + c.name);
            auto context = context_for(identity);
            base::log::Capture capture;
            const auto outcome = handle_message(context, c.bytes);
            EXPECT_TRUE(outcome.end);
            EXPECT_FALSE(outcome.reply);
            const auto lines = capture.lines();
            // Stops the test here if nothing was logged, since back() on an empty list is
            // undefined.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().level, base::log::Level::Error);
            EXPECT_EQ(lines.back().message, "Invalid cursor message: " + c.error);
            // The topmost program logs the byte count before it decodes, so it has that line and
            // the error; the ordinary one has the error alone.
            EXPECT_EQ(lines.size(), identity.topmost ? 2u : 1u);
        }
    }
}

// The decoder stops once the action is complete, so three extra bytes change neither the result
// nor the conversation.
TEST(PipeActions, TrailingBytesAfterAMessageAreIgnored) {
    auto context = context_for();
    auto bytes = cursor_protocol::encode_action_bytes(Action::SetAlwaysVisible{true});
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0x07});
    EXPECT_FALSE(handle_message(context, bytes).end);
    EXPECT_TRUE(context.cells.always_visible->get());
}

TEST(PipeActions, ContentProtectionGoesToTheWindow) {
    auto context = context_for();
    std::vector<bool> calls;
    // Records the calls in order, so the test sees both the values and that each action makes
    // exactly one call.
    context.set_content_protected = [&](bool on) { calls.push_back(on); };
    apply_action(context, Action::SetContentProtected{true});
    apply_action(context, Action::SetContentProtected{false});
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    // The setting goes to the window through the callback and does not ask for a redraw.
    EXPECT_FALSE(context.cells.dirty->get());
}

// The tick's side of the hand-over: wait for a parked request and answer it.
std::thread serve_once(Cells cells, base::Status outcome, std::chrono::milliseconds after) {
    // The thread gets its own copy of Cells, but the copy refers to the same cells, so it sees the
    // request the test parks.
    return std::thread([cells, outcome, after] {
        for (;;) {
            // Takes the request and empties the slot under a single lock, so no one else can take
            // or withdraw it afterwards. The lock ends with this statement, before the sleep and
            // the answer.
            auto taken = std::exchange(*cells.pending_native_request->lock(), std::nullopt);
            if (taken) {
                std::this_thread::sleep_for(after);
                taken->reply.send(outcome);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

TEST(PipeActions, NativeSkinRequestIsParkedAndAnsweredWithTheTicksOutcome) {
    struct Case {
        const char* name;
        base::Status outcome;
        cursor_protocol::NativeSkinResult expected;
    };
    // The same text goes in and is expected back, so a failure must reach the main program word
    // for word. The 7 is the request's id.
    const std::vector<Case> cases = {
        {"success", {}, {7, {}}},
        {"failure", base::fail("The Windows cursor replacement mode is inactive"),
         {7, base::fail("The Windows cursor replacement mode is inactive")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = context_for();
        // Has to be running before apply_action is called, because that call blocks this thread
        // until an answer comes.
        auto server = serve_once(context.cells, c.outcome, std::chrono::milliseconds(5));
        const auto reply = apply_action(context, Action::NativeSkin{7, cursor_protocol::NativeSkinRequest::Size{96.0}});
        // Joined before the ASSERT below, which may leave the test early: destroying a thread that
        // is still joinable ends the whole program.
        server.join();
        ASSERT_TRUE(reply);
        EXPECT_EQ(cursor_protocol::decode_native_skin_result(*reply), c.expected);
        EXPECT_FALSE(context.cells.pending_native_request->lock()->has_value());
    }
}

TEST(PipeActions, UnservedNativeSkinRequestTimesOutAndIsWithdrawn) {
    auto context = context_for();
    // Short enough for a quick test. No thread plays the tick here, so the full wait has to pass.
    context.native_wait = std::chrono::milliseconds(50);
    const auto started = Clock::now();
    const auto reply = apply_action(context, Action::NativeSkin{5, cursor_protocol::NativeSkinRequest::Skin{}});
    // Shows that the answer came from the wait running out and not from an early return.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(50));
    ASSERT_TRUE(reply);
    EXPECT_EQ(cursor_protocol::decode_native_skin_result(*reply),
              (cursor_protocol::NativeSkinResult{5, base::fail(kNativeSkinTimedOut)}));
    EXPECT_FALSE(context.cells.pending_native_request->lock()->has_value()) << "a late tick must not find it";
}

TEST(PipeActions, DroppedReplyAnswersTimeoutAtOnce) {
    auto context = context_for();
    // A wait no run outlasts: the answer can only come from the drop.
    context.native_wait = std::chrono::hours(24);
    // Plays a tick that takes the request and then abandons it, as an early return in the real one
    // would.
    std::thread tick([cells = context.cells] {
        for (;;) {
            // Returning destroys the taken request with its unsent reply, and that is what wakes
            // the waiter.
            if (auto taken = std::exchange(*cells.pending_native_request->lock(), std::nullopt)) return;  // dropped
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto reply = apply_action(context, Action::NativeSkin{9, cursor_protocol::NativeSkinRequest::Size{1.0}});
    tick.join();
    // The main program gets the same text as for a real timeout, so it has no separate case to
    // handle.
    EXPECT_EQ(cursor_protocol::decode_native_skin_result(*reply),
              (cursor_protocol::NativeSkinResult{9, base::fail(kNativeSkinTimedOut)}));
}

TEST(ReplyChannel, OutcomeAfterTheWaiterLeftIsDropped) {
    auto [sender, receiver] = make_reply_channel();
    {
        // Moves the receiving end into the inner scope, where it is destroyed, just as a waiter
        // that has given up would leave it.
        auto gone = std::move(receiver);
    }
    // False tells the sender that nobody received the outcome; a late answer is lost without an
    // error or a block.
    EXPECT_FALSE(sender.send({}));
}

}  // namespace
}  // namespace tamberlo_cursor
