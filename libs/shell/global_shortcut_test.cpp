/*
 * Checks the accelerator grammar through tables of texts and expected results, and the
 * GlobalShortcuts facility through the scripted system in FakeShortcuts. A facility test registers
 * a shortcut with a handler from Recorder, plays presses, polls and releases by hand, then
 * compares the recorded events in order. Time plays no part: a release is reported only when a
 * test drives on_poll. It all runs on the test's own thread, so the fake's state is read and
 * changed without taking its mutex.
 */
#include "shell/global_shortcut.h"

#include <gtest/gtest.h>

#include "shell/global_shortcut_fake.h"

namespace {

using namespace shell;

struct Case {
    const char* text;
    std::uint32_t modifiers;
    std::uint32_t key;
};

// Letters and digits use their upper-case character code as the key code, function keys count up
// from 0x70 (F24 is 0x70 + 23 = 0x87) and numpad digits from 0x60 (Numpad5 is 0x65). CmdOrCtrl
// means kModCtrl while a plain Cmd means kModSuper, and two words for the same modifier merge into
// one bit.
TEST(AcceleratorGrammar, ParsesModifierWordsAndKeyNamesWithoutRegardToCase) {
    const Case cases[] = {
        {"Ctrl+Alt+z", kModCtrl | kModAlt, 'Z'},
        {" ctrl + ALT + Z ", kModCtrl | kModAlt, 'Z'},
        {"Control+Shift+KeyQ", kModCtrl | kModShift, 'Q'},
        {"CmdOrCtrl+1", kModCtrl, '1'},
        {"CommandOrControl+Digit9", kModCtrl, '9'},
        {"cmdorcontrol+commandorctrl+a", kModCtrl, 'A'},
        {"Option+F1", kModAlt, 0x70},
        {"Alt+F24", kModAlt, 0x87},
        {"Super+Space", kModSuper, 0x20},
        {"Cmd+Enter", kModSuper, 0x0D},
        {"Command+Tab", kModSuper, 0x09},
        {"Meta+Ctrl+a", kModSuper | kModCtrl, 'A'},  // the hotkey page's name for the Windows key
        {"z+Ctrl", kModCtrl, 'Z'},                   // the key may stand anywhere
        {"Ctrl+`", kModCtrl, 0xC0},
        {"Ctrl+Backquote", kModCtrl, 0xC0},
        {"Ctrl+-", kModCtrl, 0xBD},
        {"Ctrl+=", kModCtrl, 0xBB},
        {"Ctrl+[", kModCtrl, 0xDB},
        {"Ctrl+]", kModCtrl, 0xDD},
        {"Ctrl+\\", kModCtrl, 0xDC},
        {"Ctrl+;", kModCtrl, 0xBA},
        {"Ctrl+'", kModCtrl, 0xDE},
        {"Ctrl+,", kModCtrl, 0xBC},
        {"Ctrl+.", kModCtrl, 0xBE},
        {"Ctrl+/", kModCtrl, 0xBF},
        {"Ctrl+Numpad1", kModCtrl, 0x61},
        {"Ctrl+num1", kModCtrl, 0x61},
        {"Alt+NUMPAD0", kModAlt, 0x60},
        {"Ctrl+ArrowUp", kModCtrl, 0x26},
        {"Ctrl+Up", kModCtrl, 0x26},
        {"Ctrl+Esc", kModCtrl, 0x1B},
        {"Ctrl+PauseBreak", kModCtrl, 0x13},
        {"Ctrl+PrintScreen", kModCtrl, 0x2C},
        {"Ctrl+NumPlus", kModCtrl, 0x6B},
        {"Ctrl+NumpadEqual", kModCtrl, 0x92},
        {"Ctrl+NumpadEnter", kModCtrl, 0x0D},
        {"Ctrl+MediaTrackPrev", kModCtrl, 0xB1},
        {"Ctrl+AudioVolumeMute", kModCtrl, 0xAD},
        {"r", 0, 'R'},  // one token: a key alone
        {"Numpad5", 0, 0x65},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        // Stops the test at the first text that fails, because the next line reads the parsed
        // value.
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, make_shortcut(c.modifiers, c.key)) << c.text;
    }
}

// Each row pairs a text with a fragment its error must contain. The plus sign is purely a
// separator, so "Ctrl++a" has an empty middle part and cannot mean the plus key. Function key
// numbers run from 1 to 24 without a leading zero, which rules out F0, F01 and F25.
TEST(AcceleratorGrammar, RefusesEmptyPartsMissingOrExtraKeysAndUnknownNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty accelerator"},
        {"   ", "empty accelerator"},
        {"Ctrl+", "empty part"},
        {"Ctrl++a", "empty part"},
        {"+a", "empty part"},
        {"Ctrl+Alt", "no key"},
        {"Ctrl", "unknown key"},  // one token is a key, and Ctrl is none
        {"Ctrl+a+b", "more than one key"},
        {"Ctrl+Hyper+a", "unknown key \"Hyper\""},
        {"Ctrl+F25", "unknown key"},
        {"Ctrl+F0", "unknown key"},
        {"Ctrl+F01", "unknown key"},
        {"Ctrl+Numpad10", "unknown key"},
        {"Ctrl+KeyAB", "unknown key"},
        {"Ctrl+ä", "unknown key"},
    };
    for (const auto& [text, error] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        // Searches for a fragment since the message may say more than the table does, such as the
        // offending name.
        EXPECT_NE(parsed.error().find(error), std::string::npos) << text << ": " << parsed.error();
    }
}

TEST(AcceleratorGrammar, EveryListedKeyNameHasAKey) {
    const char* names[] = {
        "a", "Z", "0", "9", "KeyA", "KeyZ", "Digit0", "Digit9", "F1", "F12", "F24", "Up", "Down", "Left", "Right",
        "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Numpad0", "Numpad9", "Num0", "Num9", "Space", "Enter",
        "Tab", "Esc", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "CapsLock",
        "NumLock", "ScrollLock", "PrintScreen", "Pause", "PauseBreak", "Backquote", "Minus", "Equal", "BracketLeft",
        "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period", "Slash", "NumpadAdd", "NumpadSubtract",
        "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter", "NumpadEqual", "NumAdd", "NumSubtract",
        "NumMultiply", "NumDivide", "NumDecimal", "NumEnter", "NumEqual", "NumPlus", "NumpadPlus", "MediaPlay",
        "MediaPause", "MediaPlayPause", "MediaStop", "MediaTrackNext", "MediaTrackPrev", "MediaTrackPrevious",
        "VolumeUp", "VolumeDown", "VolumeMute", "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute",
    };
    // EXPECT lets the loop go on, so one run reports each name that has no key.
    for (const char* name : names) EXPECT_TRUE(key_code(name).has_value()) << name;
    // Different names of one key make equal shortcuts; different keys do not.
    EXPECT_EQ(*parse_accelerator("Ctrl+Numpad1"), *parse_accelerator("Ctrl+Num1"));
    EXPECT_EQ(*parse_accelerator("Ctrl+KeyA"), *parse_accelerator("ctrl+a"));
    EXPECT_EQ(*parse_accelerator("Alt+VolumeUp"), *parse_accelerator("Alt+AudioVolumeUp"));
    // With Num Lock off the same physical key sends End, yet the two names must keep separate
    // codes.
    EXPECT_NE(*parse_accelerator("Ctrl+Numpad1"), *parse_accelerator("Ctrl+End"));
    EXPECT_NE(*parse_accelerator("Ctrl+1"), *parse_accelerator("Ctrl+Numpad1"));
    EXPECT_NE(*parse_accelerator("Ctrl+Shift+a"), *parse_accelerator("Ctrl+a"));
}

TEST(AcceleratorGrammar, IdsAreDistinctForEveryModifierSetAndKey) {
    std::set<std::uint32_t> ids;
    // Sixteen values cover each combination of the four modifier bits; keys start at 1 because 0
    // is no virtual-key code. The largest id is (15 << 8) | 255 = 4095, well below the limit.
    for (std::uint32_t mods = 0; mods < 16; ++mods) {
        for (std::uint32_t key = 1; key < 256; ++key) {
            const auto id = shortcut_id(mods, key);
            EXPECT_LE(id, 0xBFFFu);
            ids.insert(id);
        }
    }
    // The set drops duplicates, so it reaches 4080 entries only if no two pairs share an id.
    EXPECT_EQ(ids.size(), 16u * 255u);
    // Ctrl is printed before Alt although the text has them the other way round. The id is (3 <<
    // 8) | 0x5A = 768 + 90 = 858.
    EXPECT_EQ(debug_text(*parse_accelerator("Alt+Ctrl+z")), "Shortcut { modifiers: Ctrl | Alt, key: KeyZ, id: 858 }");
    EXPECT_EQ(debug_text(*parse_accelerator("Ctrl+Num1")), "Shortcut { modifiers: Ctrl, key: Numpad1, id: 609 }");
}

// Collects what the handlers are told as "name pressed" or "name released". Each handler points
// back to its Recorder, which has to stay at the same address for as long as a handler can be
// called; the name is copied into the handler.
struct Recorder {
    std::vector<std::string> events;
    ShortcutHandler handler(std::string name) {
        return [this, name](const Shortcut&, const ShortcutEvent& e) {
            events.push_back(name + (e.state == ShortcutState::Pressed ? " pressed" : " released"));
        };
    }
};

TEST(GlobalShortcutFacility, OnePressAndOneReleasePerPushHoweverLongTheKeyIsHeld) {
    fake::FakeShortcuts fs;
    Recorder rec;
    const auto ctrl_k = *parse_accelerator("Ctrl+k");
    ASSERT_TRUE(fs.facility->register_shortcut(ctrl_k, rec.handler("k")));
    fs.press(ctrl_k);
    EXPECT_TRUE(fs.state->polling);
    // Each round plays both things a held key can cause: a poll that finds the key down and a
    // repeated hotkey message. Neither may add an event.
    for (int i = 0; i < 5; ++i) {
        fs.hold_tick();
        fs.facility->on_hotkey(ctrl_k.id);  // auto-repeat reaching us despite MOD_NOREPEAT
    }
    EXPECT_EQ(rec.events, (std::vector<std::string>{"k pressed"}));
    fs.release(ctrl_k);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"k pressed", "k released"}));
    EXPECT_FALSE(fs.state->polling) << "nothing held, nothing to poll";
    // A new push after the release must count again, which fails if the held mark outlives the
    // release: two events so far plus two make four.
    fs.tap(ctrl_k);
    EXPECT_EQ(rec.events.size(), 4u);
    // A combination this program does not hold is ignored.
    fs.facility->on_hotkey(parse_accelerator("Ctrl+j")->id);
    EXPECT_EQ(rec.events.size(), 4u);
}

TEST(GlobalShortcutFacility, ReleasingWhileHeldDropsTheReleaseEvent) {
    fake::FakeShortcuts fs;
    Recorder rec;
    const auto alt_x = *parse_accelerator("Alt+x");
    ASSERT_TRUE(fs.facility->register_shortcut(alt_x, rec.handler("x")));
    fs.press(alt_x);
    // Unregistering also has to clear the held mark, otherwise polling would stay on for a key
    // nobody waits for.
    ASSERT_TRUE(fs.facility->unregister(alt_x));
    EXPECT_FALSE(fs.state->polling);
    fs.release(alt_x);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"x pressed"}));
}

TEST(GlobalShortcutFacility, KeepsItsOwnBookkeepingAndRefusesWhatItMustNotRegister) {
    fake::FakeShortcuts fs;
    Recorder rec;
    const auto ctrl_1 = *parse_accelerator("Ctrl+1");
    const auto ctrl_2 = *parse_accelerator("Ctrl+2");
    EXPECT_FALSE(fs.facility->is_registered(ctrl_1));
    ASSERT_TRUE(fs.facility->register_shortcut(ctrl_1, rec.handler("1")));
    EXPECT_TRUE(fs.facility->is_registered(ctrl_1));
    EXPECT_TRUE(fs.system_holds(ctrl_1));

    auto again = fs.facility->register_shortcut(ctrl_1, rec.handler("1b"));
    ASSERT_FALSE(again.has_value());
    EXPECT_NE(again.error().find("already holds"), std::string::npos);

    // Another program holds Ctrl+2: the system's refusal comes back as the error.
    fs.state->taken_by_others.insert(ctrl_2.id);
    auto taken = fs.facility->register_shortcut(ctrl_2, rec.handler("2"));
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), "Hot key is already registered.");
    EXPECT_FALSE(fs.facility->is_registered(ctrl_2));

    // A bare key would be taken from every program.
    const int calls = fs.state->register_calls;
    // Parsing accepts a key alone, with modifiers 0; the refusal belongs to register_shortcut.
    auto bare = fs.facility->register_shortcut(*parse_accelerator("Numpad8"), rec.handler("8"));
    ASSERT_FALSE(bare.has_value());
    EXPECT_NE(bare.error().find("without a modifier"), std::string::npos);
    EXPECT_EQ(fs.state->register_calls, calls) << "never reaches the system";

    auto not_held = fs.facility->unregister(ctrl_2);
    EXPECT_FALSE(not_held.has_value());
    ASSERT_TRUE(fs.facility->unregister(ctrl_1));
    EXPECT_FALSE(fs.facility->is_registered(ctrl_1));
    EXPECT_FALSE(fs.system_holds(ctrl_1));
}

TEST(GlobalShortcutFacility, UnregisterAllKeepsWhatTheSystemWouldNotRelease) {
    fake::FakeShortcuts fs;
    Recorder rec;
    const auto a = *parse_accelerator("Ctrl+a");
    const auto b = *parse_accelerator("Ctrl+b");
    const auto c = *parse_accelerator("Ctrl+c");
    for (const auto& s : {a, b, c}) ASSERT_TRUE(fs.facility->register_shortcut(s, rec.handler("x")));
    fs.state->refuse_release.insert(b.id);
    auto all = fs.facility->unregister_all();
    ASSERT_FALSE(all.has_value());
    // The ids are 577, 578 and 579, which puts the refused b in the middle: finding only b left
    // shows that one failure does not keep the others from being released.
    EXPECT_EQ(fs.facility->registered(), (std::vector<Shortcut>{b}));
    fs.state->refuse_release.clear();
    // The entry kept for b is what makes this second attempt possible.
    EXPECT_TRUE(fs.facility->unregister_all());
    EXPECT_TRUE(fs.facility->registered().empty());
    EXPECT_TRUE(fs.state->registered.empty());
}

}  // namespace
