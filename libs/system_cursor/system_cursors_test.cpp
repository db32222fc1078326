/*
 * Drives SystemCursors against a fake desktop, so the rules for replacing, hiding and restoring
 * cursors can be checked without Windows. The tests set failure switches or move the clock on the
 * FakeDesktop, make requests, then compare the recorded state with what the desktop shows and
 * which calls it received. Two ways in are contrasted: requests whose result is returned to the
 * caller, and the repeated sync and restore calls, whose failures are looked for in the log.
 * Destruction is part of the behaviour under test, because it must put the scheme back and leave
 * no live cursor handle.
 */
#include "system_cursor/system_cursors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/log.h"
#include "system_cursor/fake_cursor_api.h"

namespace system_cursor {
namespace {

using cursor_protocol::NativeSkinRequest;
using cursor_protocol::SkinData;
using namespace std::chrono_literals;
using test::FakeCursorApi;
using test::FakeDesktop;

// The fixed size of 256 is not what gets applied: the tests expect the size passed with the
// request, as in "a.png@48" for a 48 px request.
SkinData plain(std::string normal) {
    SkinData s;
    s.normal = std::move(normal);
    s.size = 256;
    return s;
}

// Engages native_pack even for an empty role list, which is what makes the skin a pack.
// pack("old", {"Help"}) maps "Help" to "old/Help.png" and still sets normal to "old/Arrow.png",
// whether or not Arrow is among the roles.
SkinData pack(std::string name, std::vector<std::string> roles) {
    SkinData s;
    s.normal = name + "/Arrow.png";
    s.native_pack.emplace();
    for (auto& r : roles) (*s.native_pack)[r] = name + "/" + r + ".png";
    return s;
}

// Adds 0 or 1 per line: && binds tighter than +=, so a line counts once, and only if it has error
// level and contains the text.
int errors(const base::log::Capture& log, std::string_view text) {
    int n = 0;
    for (auto& l : log.lines())
        n += l.level == base::log::Level::Error && l.message.find(text) != std::string::npos;
    return n;
}

// Member order matters: cursors comes last, so it is built after the desktop its API works on and
// would be destroyed before it. Tests change the desktop in mid-run to make later calls fail.
class SystemCursorsTest : public ::testing::Test {
protected:
    // The reset comes first because the destructor may still reload the scheme and release
    // handles; checking earlier would count handles that are still owned. The streamed *begin() is
    // evaluated only when the expectation fails, that is, when the set has an element.
    void TearDown() override {
        cursors.reset();
        // Every handle was either given to the system or destroyed; none leaked.
        EXPECT_TRUE(desktop.live.empty()) << *desktop.live.begin();
    }
    SystemCursors& c() { return *cursors; }
    // Moves only the fake clock, so settling and retry delays pass without sleeping.
    void tick(std::chrono::milliseconds step) { desktop.clock += step; }

    FakeDesktop desktop;
    base::log::Capture log;
    std::unique_ptr<SystemCursors> cursors =
        std::make_unique<SystemCursors>(std::make_unique<FakeCursorApi>(desktop));
};

// NaN and both infinities give the fallback 167 instead of being clamped. Finite values are
// rounded and held within 24 to 500: 100.5 becomes 101, 24.4 becomes 24, and -3 is raised to 24.
TEST(NormaliseCursorSize, ClampsRoundsAndReplacesNonFinite) {
    const struct {
        double in;
        uint32_t out;
    } cases[] = {{std::nan(""), 167},
                 {std::numeric_limits<double>::infinity(), 167},
                 {-std::numeric_limits<double>::infinity(), 167},
                 {10, 24},
                 {-3, 24},
                 {1000, 500},
                 {100.5, 101},
                 {24.4, 24},
                 {499.5, 500},
                 {48, 48}};
    for (auto& k : cases) EXPECT_EQ(normalise_cursor_size(k.in), k.out) << k.in;
}

// A plain skin covers three roles with one image. The later syncs ask for 48.2, which normalises
// to the applied 48, so it must not count as a size change.
TEST_F(SystemCursorsTest, AppliesOnceAndSyncOfTheSameSkinMakesNoCall) {
    ASSERT_TRUE(c().set_skin(plain("a.png"), 48, true));
    EXPECT_EQ(c().applied(), AppliedCursors::Skinned);
    EXPECT_EQ(c().applied_size(), 48u);
    EXPECT_TRUE(c().scheme_dirty());
    EXPECT_EQ(desktop.shown, (std::map<uint32_t, std::string>{
                                 {32512, "a.png@48"}, {32649, "a.png@48"}, {32650, "a.png@48"}}));
    // The total number of calls is compared, not just the hand-overs, so a needless prepare on an
    // unchanged sync would fail the test too.
    const auto calls = desktop.calls.size();
    for (int i = 0; i < 100; ++i) {
        tick(16ms);
        c().sync(plain("a.png"), 48.2);
    }
    EXPECT_EQ(desktop.calls.size(), calls);
}

// Resizing the skin already shown waits until the wanted size has stood still for 180 ms, so that
// a size still being changed does not rebuild the cursors at each step. The first sync has nothing
// applied yet and takes effect at once.
TEST_F(SystemCursorsTest, SizeChangeOfTheAppliedSkinSettlesAndRestartsWhenItMoves) {
    c().sync(plain("a.png"), 48);
    ASSERT_EQ(c().applied_size(), 48u);
    c().sync(plain("a.png"), 64);  // t = 0
    tick(100ms);
    c().sync(plain("a.png"), 64);
    EXPECT_EQ(c().applied_size(), 48u);
    tick(50ms);
    // The clock is at 150 ms here. Had the wait for 64 carried on, it would have ended at 180 ms;
    // the new size moves the end to 330 ms.
    c().sync(plain("a.png"), 80);  // the wait starts again here
    tick(179ms);
    c().sync(plain("a.png"), 80);
    EXPECT_EQ(c().applied_size(), 48u);
    // One prepare so far, the one for 48: the abandoned size 64 was never built.
    EXPECT_EQ(desktop.count("prepare"), 1);
    // Reaches 330 ms, exactly 180 ms after 80 was first asked for, so the limit itself counts as
    // settled.
    tick(1ms);
    c().sync(plain("a.png"), 80);
    EXPECT_EQ(c().applied_size(), 80u);
    EXPECT_EQ(desktop.shown.at(32512), "a.png@80");
}

// The clock never moves in this test: the settling delay applies to a resize of the same skin, not
// to a change of skin.
TEST_F(SystemCursorsTest, NewSkinAtANewSizeIsAppliedAtOnce) {
    c().sync(plain("a.png"), 48);
    c().sync(plain("b.png"), 64);
    EXPECT_EQ(c().applied_skin()->normal, "b.png");
    EXPECT_EQ(c().applied_size(), 64u);
}

// Replacing cursors touches only the roles the next skin has. A pack with IBeam and Wait followed
// by a plain skin would leave those two showing the pack, so the scheme must be reloaded first.
// Two plain skins, or one pack at two sizes, cover the same roles and need no reload.
TEST_F(SystemCursorsTest, SchemeIsReloadedFirstOnlyWhenRolesCouldBeLeftBehind) {
    const SkinData big = pack("p", {"Arrow", "IBeam", "Wait", "Hand"});
    const struct {
        const char* name;
        std::function<void(SystemCursors&)> before;
        SkinData next;
        bool reload;
    } cases[] = {
        {"pack then plain", [&](SystemCursors& s) { ASSERT_TRUE(s.apply(big, 48)); },
         plain("a.png"), true},
        {"plain then pack", [](SystemCursors& s) { ASSERT_TRUE(s.apply(plain("a.png"), 48)); }, big,
         true},
        {"plain then plain", [](SystemCursors& s) { ASSERT_TRUE(s.apply(plain("a.png"), 48)); },
         plain("b.png"), false},
        {"same pack, new size", [&](SystemCursors& s) { ASSERT_TRUE(s.apply(big, 32)); }, big,
         false},
        {"hidden then plain", [](SystemCursors& s) { s.hide(); }, plain("a.png"), true},
        {"scheme then pack", [](SystemCursors&) {}, big, false},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        FakeDesktop d;
        {
            SystemCursors s(std::make_unique<FakeCursorApi>(d));
            k.before(s);
            // Drops the calls made while setting up, so that the counts below belong to the second
            // apply alone.
            d.calls.clear();
            ASSERT_TRUE(s.apply(k.next, 48));
            EXPECT_EQ(d.count("reload"), k.reload ? 1 : 0);
            // The reload has to precede the first hand-over, since a later one would wipe the
            // cursors just set.
            if (k.reload) {
                EXPECT_LT(std::find(d.calls.begin(), d.calls.end(), "reload"),
                          std::find(d.calls.begin(), d.calls.end(), "set 32512"));
            }
            // After a pack was replaced by a plain skin only the plain skin's three roles are
            // replaced.
            std::set<uint32_t> replaced;
            for (auto& [id, label] : d.shown) replaced.insert(id);
            const std::set<uint32_t> expected = k.next.native_pack
                                                    ? std::set<uint32_t>{32512, 32513, 32514, 32649}
                                                    : std::set<uint32_t>{32512, 32649, 32650};
            if (std::string_view(k.name) != "plain then plain") {
                EXPECT_EQ(replaced, expected);
            }
        }
        // Checked after the inner scope, once SystemCursors is destroyed and has given up its
        // handles; the desktop outlives it.
        EXPECT_TRUE(d.live.empty());
    }
}

// A skin is usable only if replacement is enabled, a skin is present and its normal image is
// named. Each case runs twice, from the untouched scheme and from an applied skin, and ends on the
// scheme, so the next case starts from a known state.
TEST_F(SystemCursorsTest, SetSkinWithoutAUsableSkinRestoresAndSucceeds) {
    const struct {
        const char* name;
        std::optional<SkinData> skin;
        bool enabled;
    } cases[] = {{"disabled", plain("a.png"), false},
                 {"no skin", std::nullopt, true},
                 {"empty normal", plain(""), true}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        desktop.calls.clear();
        EXPECT_TRUE(c().set_skin(k.skin, 48, k.enabled));  // nothing applied: no call at all
        EXPECT_TRUE(desktop.calls.empty());
        ASSERT_TRUE(c().set_skin(plain("x.png"), 48, true));
        EXPECT_TRUE(c().set_skin(k.skin, 48, k.enabled));
        EXPECT_EQ(c().applied(), AppliedCursors::Scheme);
        EXPECT_FALSE(c().scheme_dirty());
        EXPECT_TRUE(desktop.shown.empty());
    }
}

// When a role is refused halfway, the previous skin returns with its own size of 40, and the roles
// only the new pack had, such as AppStarting, are not left behind. The caller still gets the error
// of the new skin.
TEST_F(SystemCursorsTest, FailedHandOverRebuildsThePreviousPack) {
    const SkinData old_pack = pack("old", {"Arrow", "Help", "Wait"});
    ASSERT_TRUE(c().apply(old_pack, 40));
    desktop.fail_set_call = 5;  // the new pack's fifth role
    auto r = c().set_skin(
        pack("new", {"Arrow", "Help", "AppStarting", "Wait", "Crosshair", "IBeam"}), 64, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not apply the system cursor skin: Cursor refused. (0x80070578)");
    EXPECT_EQ(c().applied(), AppliedCursors::Skinned);
    EXPECT_EQ(*c().applied_skin(), old_pack);
    EXPECT_EQ(c().applied_size(), 40u);
    EXPECT_EQ(desktop.shown, (std::map<uint32_t, std::string>{{32512, "old/Arrow.png@40"},
                                                              {32651, "old/Help.png@40"},
                                                              {32514, "old/Wait.png@40"}}));
    // The old pack is prepared a second time because its first handles went to the system and
    // cannot be handed over again.
    EXPECT_EQ(desktop.count("prepare old"), 2);
}

// Here the way back fails as well. The scheme is the last resort: it needs a reload but no
// hand-over, so it works even while every set call is refused. The caller gets an error, and the
// failed way back is logged.
TEST_F(SystemCursorsTest, FailedHandOverWithoutAWayBackEndsOnTheScheme) {
    ASSERT_TRUE(c().apply(plain("old.png"), 40));
    desktop.set_always_fails = true;
    auto r = c().apply(plain("new.png"), 40);
    ASSERT_FALSE(r);
    EXPECT_EQ(errors(log, "Could not restore the previous system cursor skin: Cursor refused."), 1);
    EXPECT_EQ(c().applied(), AppliedCursors::Scheme);
    EXPECT_FALSE(c().scheme_dirty());
    EXPECT_TRUE(desktop.shown.empty());
}

// The state to return to is whatever held before the request, so a failed skin must end with the
// blank cursors back, not with the scheme or with some roles skinned.
TEST_F(SystemCursorsTest, FailedHandOverFromHiddenHidesAgain) {
    c().hide();
    desktop.fail_set_call = 2;
    EXPECT_FALSE(c().apply(plain("a.png"), 48));
    EXPECT_EQ(c().applied(), AppliedCursors::Hidden);
    EXPECT_EQ(desktop.shown, (std::map<uint32_t, std::string>{{32512, "blank"}, {32649, "blank"}}));
}

// Preparing comes before any hand-over, so an unreadable image leaves the current skin in place.
// Sync remembers the failed skin and size and does not try or log them again.
TEST_F(SystemCursorsTest, PrepareFailureChangesNothingAndSyncLogsItOnce) {
    ASSERT_TRUE(c().apply(plain("good.png"), 48));
    desktop.unpreparable.insert("bad.png");
    auto r = c().set_skin(plain("bad.png"), 48, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not prepare the system cursor skin: cannot read bad.png");
    EXPECT_EQ(c().applied_skin()->normal, "good.png");

    // These 50 syncs span 800 ms but lead to a single prepare. The earlier failure in set_skin
    // does not count for sync, which makes its own first attempt; set_skin returned its error
    // without logging it, hence one log line.
    for (int i = 0; i < 50; ++i) {
        tick(16ms);
        c().sync(plain("bad.png"), 48);
    }
    EXPECT_EQ(desktop.count("prepare bad.png"), 2);  // set_skin once, sync once
    EXPECT_EQ(errors(log, "Could not prepare the system cursor skin: cannot read bad.png"), 1);
    c().sync(plain("bad.png"), 64);  // a new size is a new request
    EXPECT_EQ(desktop.count("prepare bad.png"), 3);
    c().restore();  // clears the memory of the failure
    c().sync(plain("bad.png"), 64);
    EXPECT_EQ(desktop.count("prepare bad.png"), 4);
}

// NaN never equals itself, so a plain field-by-field comparison would find this skin different
// from the applied one on every sync and apply it ten times.
TEST_F(SystemCursorsTest, SkinCarryingNaNCountsAsApplied) {
    SkinData s = plain("a.png");
    s.offset_x = std::nan("");
    s.native_hotspots["Arrow"] = {std::nan(""), 0.5};
    for (int i = 0; i < 10; ++i) c().sync(s, 48);
    EXPECT_EQ(desktop.count("prepare"), 1);
}

// While the scheme cannot be reloaded, the skin is still on screen, so the record must keep saying
// Skinned and dirty. Otherwise later restores would believe there was nothing left to do.
TEST_F(SystemCursorsTest, FailingReloadKeepsTheRecordTruthful) {
    ASSERT_TRUE(c().apply(plain("a.png"), 48));
    desktop.reload_fails = true;

    c().restore();
    EXPECT_EQ(c().applied(), AppliedCursors::Skinned);
    EXPECT_TRUE(c().scheme_dirty());

    auto r = c().set_skin(std::nullopt, 48, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kCouldNotReloadScheme);
    EXPECT_FALSE(c().set_windows_cursor_visible(true));

    desktop.calls.clear();
    c().hide();  // cannot get rid of the skin first, so it does not hide
    EXPECT_EQ(c().applied(), AppliedCursors::Skinned);
    EXPECT_EQ(desktop.count("blank"), 0);

    // Going from a plain skin to a pack needs the reload first. As that fails, the request stops
    // before its first hand-over instead of mixing two skins.
    auto to_pack = c().apply(pack("p", {"Arrow"}), 48);
    ASSERT_FALSE(to_pack);
    EXPECT_EQ(to_pack.error(), kCouldNotReloadScheme);
    EXPECT_EQ(desktop.count("set"), 0);
    // Several requests above ran into the same failure, yet it is logged once.
    EXPECT_EQ(
        errors(log, "Could not reload the Windows cursor scheme: Access is denied. (0x80070005)"),
        1);

    desktop.reload_fails = false;
    // Longer than the longest retry delay of one minute, so the next restore really tries again.
    tick(120s);
    c().restore();
    EXPECT_EQ(c().applied(), AppliedCursors::Scheme);
    EXPECT_FALSE(c().scheme_dirty());
    EXPECT_TRUE(log.contains("Windows cursor scheme reloaded after"));
}

// Hiding replaces two roles with a blank cursor. Asking for the state already in force, hidden or
// scheme, succeeds without a call.
TEST_F(SystemCursorsTest, HideAndUnhide) {
    EXPECT_TRUE(c().set_windows_cursor_visible(false));
    EXPECT_EQ(c().applied(), AppliedCursors::Hidden);
    EXPECT_EQ(desktop.shown, (std::map<uint32_t, std::string>{{32512, "blank"}, {32649, "blank"}}));
    desktop.calls.clear();
    c().hide();
    EXPECT_TRUE(c().set_windows_cursor_visible(false));
    EXPECT_TRUE(desktop.calls.empty());

    EXPECT_TRUE(c().set_windows_cursor_visible(true));
    EXPECT_EQ(c().applied(), AppliedCursors::Scheme);
    EXPECT_TRUE(desktop.shown.empty());
    desktop.calls.clear();
    EXPECT_TRUE(c().set_windows_cursor_visible(true));  // already the scheme: no call
    EXPECT_TRUE(desktop.calls.empty());

    ASSERT_TRUE(c().apply(plain("a.png"), 48));
    EXPECT_TRUE(c().set_windows_cursor_visible(false));  // a skin is taken off before hiding
    EXPECT_EQ(desktop.shown, (std::map<uint32_t, std::string>{{32512, "blank"}, {32649, "blank"}}));
}

// The first failure starts the retry delay, which doubles after each further one. Requests inside
// the delay return false without reaching the API.
TEST_F(SystemCursorsTest, FailedHideUndoesItselfAndBacksOff) {
    desktop.fail_set_call = 2;  // Hand refuses the blank cursor after Arrow took it
    EXPECT_FALSE(c().set_windows_cursor_visible(false));
    EXPECT_EQ(c().applied(), AppliedCursors::Scheme);
    EXPECT_FALSE(c().scheme_dirty());
    EXPECT_TRUE(desktop.shown.empty());  // the half-done hide was undone

    desktop.blank_fails = true;
    desktop.calls.clear();
    // The overlay asks on every 1 ms tick for 10 s.
    for (int ms = 0; ms < 10000; ++ms) {
        tick(1ms);
        EXPECT_FALSE(c().set_windows_cursor_visible(false));
    }
    // Retried after 1 s, then 2 s, then 4 s: at about 1, 3 and 7 s.
    EXPECT_EQ(desktop.count("blank"), 3);
    EXPECT_EQ(errors(log, "Could not hide the system cursors: "), 2);  // two different errors
    desktop.blank_fails = false;
    // The clock stands at about 10 s and the next try is due at about 15 s, so 20 s more is
    // enough.
    tick(20s);
    EXPECT_TRUE(c().set_windows_cursor_visible(false));
    // Four failures: the refused hand-over at the start and the three blank cursors that could not
    // be created in the loop.
    EXPECT_TRUE(log.contains("System cursors hidden after 4 failed attempts"));
}

// Restore is called on every tick and has no result to return, so the delay limits the reloads and
// a repeated error is logged only when its text changes.
TEST_F(SystemCursorsTest, RestoreThatKeepsFailingBacksOffAndLogsOnce) {
    ASSERT_TRUE(c().apply(plain("a.png"), 48));
    desktop.reload_fails = true;
    desktop.calls.clear();
    for (int ms = 0; ms < 10000; ++ms) {
        c().restore();
        tick(1ms);
    }
    // At 0, 1, 3 and 7 s.
    EXPECT_EQ(desktop.count("reload"), 4);
    EXPECT_EQ(errors(log, "Could not reload the Windows cursor scheme"), 1);

    desktop.reload_error = "The operation failed. (0x8007001F)";
    // Moves from 10 s to 18 s, past the retry due at 15 s, so this restore reaches the API and
    // meets the new error text.
    tick(8s);
    c().restore();
    EXPECT_EQ(errors(log, "Could not reload the Windows cursor scheme: The operation failed."), 1);

    // The delay stops growing at a minute.
    desktop.calls.clear();
    // At one reload a minute, 600 s holds about ten. Without the limit, delays doubling from 16 s
    // would allow only five, at 16, 48, 112, 240 and 496 s, so the lower bound of 9 proves the
    // limit.
    for (int s = 0; s < 600; ++s) {
        tick(1s);
        c().restore();
    }
    EXPECT_GE(desktop.count("reload"), 9);
    EXPECT_LE(desktop.count("reload"), 11);
    EXPECT_EQ(errors(log, "Could not reload the Windows cursor scheme"), 2);
}

// The failed restore starts a retry delay and the clock then stands still, so set_skin succeeds
// only because it does not wait for that delay.
TEST_F(SystemCursorsTest, AFreshRequestIsNotHeldBackByTheRetryDelay) {
    ASSERT_TRUE(c().apply(plain("a.png"), 48));
    desktop.reload_fails = true;
    c().restore();
    desktop.reload_fails = false;
    // A native-skin request from the user tries at once.
    EXPECT_TRUE(c().set_skin(std::nullopt, 48, true));
    EXPECT_EQ(c().applied(), AppliedCursors::Scheme);
}

// Destruction reloads the scheme exactly when something other than the scheme is in place. The
// last case shows that it also ignores a running retry delay, as there is no later chance to try.
TEST(SystemCursorsExit, DestroyingTheRecordRestoresTheScheme) {
    const struct {
        const char* name;
        std::function<void(SystemCursors&, FakeDesktop&)> state;
        int reloads;
    } cases[] = {
        {"untouched", [](SystemCursors&, FakeDesktop&) {}, 0},
        {"skinned",
         [](SystemCursors& s, FakeDesktop&) { ASSERT_TRUE(s.apply(plain("a.png"), 48)); }, 1},
        {"hidden", [](SystemCursors& s, FakeDesktop&) { s.hide(); }, 1},
        {"restored",
         [](SystemCursors& s, FakeDesktop&) {
             ASSERT_TRUE(s.apply(plain("a.png"), 48));
             s.restore();
         },
         0},
        {"reload backing off",
         [](SystemCursors& s, FakeDesktop& d) {
             ASSERT_TRUE(s.apply(plain("a.png"), 48));
             d.reload_fails = true;
             s.restore();
             d.reload_fails = false;
         },
         1},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        FakeDesktop d;
        {
            SystemCursors s(std::make_unique<FakeCursorApi>(d));
            k.state(s, d);
            // Forgets the calls made to reach the state, so that only the destructor's reloads are
            // counted.
            d.calls.clear();
        }
        EXPECT_EQ(d.count("reload"), k.reloads);
        EXPECT_TRUE(d.shown.empty());
        EXPECT_TRUE(d.live.empty());
    }
}

// The answer has two parts: the result for the requester, and the skin and size to store, present
// only on success. The part the request does not name is filled in from the current values.
TEST_F(SystemCursorsTest, NativeSkinRequestsAnswerAndSayWhatToStore) {
    const SkinData current = plain("cur.png");
    // Overlay mode: refused without touching anything.
    auto inactive = serve_native_skin_request(c(), false, NativeSkinRequest::Skin{plain("a.png")},
                                              current, 48, true);
    ASSERT_FALSE(inactive.result);
    EXPECT_EQ(inactive.result.error(), "The Windows cursor replacement mode is inactive");
    EXPECT_FALSE(inactive.store);
    EXPECT_TRUE(desktop.calls.empty());

    auto by_skin = serve_native_skin_request(c(), true, NativeSkinRequest::Skin{plain("a.png")},
                                             current, 60, true);
    ASSERT_TRUE(by_skin.result);
    EXPECT_EQ(*by_skin.store, (std::pair<SkinData, double>{plain("a.png"), 60}));
    EXPECT_EQ(c().applied_skin()->normal, "a.png");

    // The size is stored as asked, 100.4, while the cursors are built at the normalised 100.
    auto by_size =
        serve_native_skin_request(c(), true, NativeSkinRequest::Size{100.4}, current, 60, true);
    ASSERT_TRUE(by_size.result);
    EXPECT_EQ(*by_size.store, (std::pair<SkinData, double>{current, 100.4}));
    EXPECT_EQ(c().applied_skin()->normal, "cur.png");
    EXPECT_EQ(c().applied_size(), 100u);

    // Hidden by the three-tap: the scheme comes back and the request still succeeds.
    auto hidden = serve_native_skin_request(c(), true, NativeSkinRequest::Skin{plain("b.png")},
                                            current, 60, false);
    ASSERT_TRUE(hidden.result);
    EXPECT_EQ(hidden.store->first, plain("b.png"));
    EXPECT_EQ(c().applied(), AppliedCursors::Scheme);

    // Asking for no skin is a valid choice and not an error: a default SkinData is stored in its
    // place.
    auto none = serve_native_skin_request(c(), true, NativeSkinRequest::Skin{std::nullopt}, current,
                                          60, true);
    ASSERT_TRUE(none.result);
    EXPECT_EQ(none.store->first, SkinData{});

    // A skin that could not be prepared must not be stored, or the broken choice would replace the
    // working one.
    desktop.unpreparable.insert("bad.png");
    auto bad = serve_native_skin_request(c(), true, NativeSkinRequest::Skin{plain("bad.png")},
                                         current, 60, true);
    ASSERT_FALSE(bad.result);
    EXPECT_EQ(bad.result.error(), "Could not prepare the system cursor skin: cannot read bad.png");
    EXPECT_FALSE(bad.store);
}

}  // namespace
}  // namespace system_cursor
