/*
 * Checks the step order of both whiteboard commands against a fake environment that opens no
 * windows. Steps that change something append a line to a journal, while the questions just return
 * preset answers and leave no trace. Each table row sets the answers, runs one command and
 * compares the whole journal, so an extra, missing or swapped step fails the row.
 */
#include "desktop/window/whiteboard/whiteboard_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace wb = tamberlo_desktop_lib::window::whiteboard;

// Records every step in order; the answers are the case's.
struct Env final : wb::WhiteboardCommandEnv {
    // The defaults describe a quiet desktop: no show, no visible canvas, no try-out. A case sets
    // only what it needs.
    bool show = false, canvas = false, ignores_cursor = false, trial_running = false;
    // A default-constructed status is a success, which is why the cases without an error pass {}.
    base::Status leave;
    std::vector<std::string> journal;

    void end_trial() override { journal.push_back("end trial"); }
    bool whiteboard_trial_running() override { return trial_running; }
    bool slide_show() override { return show; }
    base::Status leave_session() override {
        journal.push_back("leave session");
        return leave;
    }
    bool canvas_visible() override { return canvas; }
    bool canvas_ignores_cursor() override { return ignores_cursor; }
    void raise_canvas(bool topmost) override {
        journal.push_back(topmost ? "canvas on top, focused" : "canvas below");
    }
    void set_canvas_hotkeys(bool enabled) override {
        journal.push_back(enabled ? "hotkeys on" : "hotkeys off");
    }
    void open_whiteboard() override { journal.push_back("open"); }
    void close_whiteboard() override { journal.push_back("close"); }
};

using Journal = std::vector<std::string>;

// The two failing rows differ in the canvas but expect the same short journal: after a refused
// leave, neither the hotkeys nor the canvas may be touched, and the error text must come back
// unchanged.
TEST(OpenWhiteboardWindow, EndsATryOutLeavesAShowFirstTurnsTheHotkeysOnAndLowersAVisibleCanvas) {
    struct Case {
        const char* what;
        bool show, canvas;
        base::Status leave;
        Journal journal;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"no show, canvas hidden: the hotkeys still turn on",
         false,
         false,
         {},
         {"end trial", "hotkeys on", "open"},
         std::nullopt},
        {"no show, canvas shown",
         false,
         true,
         {},
         {"end trial", "hotkeys on", "canvas below", "open"},
         std::nullopt},
        {"a show is left first",
         true,
         true,
         {},
         {"end trial", "leave session", "hotkeys on", "canvas below", "open"},
         std::nullopt},
        {"another leave runs: BUSY and nothing opens",
         true,
         true,
         base::fail("BUSY"),
         {"end trial", "leave session"},
         "BUSY"},
        {"the bridge lost the show",
         true,
         false,
         base::fail("NOT_CONNECTED"),
         {"end trial", "leave session"},
         "NOT_CONNECTED"},
    };
    for (const auto& c : cases) {
        // A new environment for each row, since the journal only grows and would carry steps over.
        Env env;
        env.show = c.show;
        env.canvas = c.canvas;
        env.leave = c.leave;
        const auto reply = wb::open_whiteboard_window(env);
        EXPECT_EQ(env.journal, c.journal) << c.what;
        if (c.error) {
            // Stops the test here on an unexpected success, because the next line reads an error
            // that would not exist.
            ASSERT_FALSE(reply) << c.what;
            EXPECT_EQ(reply.error(), *c.error) << c.what;
        } else {
            EXPECT_TRUE(reply) << c.what;
        }
    }
}

// The cursor mode counts only for a visible canvas. In the last row the canvas is hidden and the
// hotkeys end up off without the mode deciding it; the two rows with a visible canvas differ in
// nothing but the mode, and the hotkeys follow its opposite.
TEST(CloseWhiteboardWindow, SetsTheHotkeysFromTheCanvasAndRaisesItOnlyWhenVisible) {
    struct Case {
        const char* what;
        bool trial_running, canvas, ignores_cursor;
        Journal journal;
    };
    const Case cases[] = {
        {"canvas in mouse mode: hotkeys off",
         false,
         true,
         true,
         {"close", "canvas on top, focused", "hotkeys off"}},
        {"canvas in drawing mode: raised, focused, hotkeys on",
         false,
         true,
         false,
         {"close", "canvas on top, focused", "hotkeys on"}},
        {"no visible canvas (or no whiteboard): hotkeys off",
         false,
         false,
         false,
         {"close", "hotkeys off"}},
        {"a whiteboard try-out ends first",
         true,
         false,
         true,
         {"end trial", "close", "hotkeys off"}},
    };
    for (const auto& c : cases) {
        Env env;
        env.trial_running = c.trial_running;
        env.canvas = c.canvas;
        env.ignores_cursor = c.ignores_cursor;
        EXPECT_TRUE(wb::close_whiteboard_window(env)) << c.what;
        EXPECT_EQ(env.journal, c.journal) << c.what;
    }
}

}  // namespace
