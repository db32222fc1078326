/*
 * Checks the menu's placement arithmetic, its dealings with the window, and the reading and
 * writing of its payload. The pure functions run over tables of inputs and wanted results. The
 * menu class runs against a fake window and an environment of lambdas that write calls and events
 * into lists; comparing whole lists checks order and absence as well as content. A second fixture
 * brings in a monitor, for the cases where width and screen edges matter. The last tests read JSON
 * through the command layer's record, from text and from an already parsed value.
 */
#include "desktop/window/toolbar/context_menu.h"

#include <gtest/gtest.h>

#include "desktop/command/codec.h"
#include "json/json.h"
#include "json/value_source.h"

namespace {

using namespace tamberlo_desktop_lib::window::context_menu;
using tamberlo_desktop_lib::command::ContextMenuItem;
using tamberlo_desktop_lib::command::ContextMenuPayload;
using tamberlo_desktop_lib::command::ContextMenuPosition;
using Strings = std::vector<std::string>;
using tamberlo_desktop_lib::window::toolbar::Rect;

// The first six rows scale the same point: 1000 + 20 * 1.5 = 1030 and 500 + 10 * 1.5 = 515.
// "top-left" then takes off the height, 114 * 1.5 = 171, leaving 344, and "left-top" the default
// width, 180 * 1.5 = 270, leaving 760. Another letter case or a trailing space makes another name,
// so nothing is shifted.
TEST(ContextMenuPlacement, OnlyTheExactTopLeftAndLeftTopNamesShiftTheMenu) {
    struct Case {
        ContextMenuPosition position;
        double scale;
        Point want;
    } cases[] = {
        {{20, 10, "bottom-left"}, 1.5, {1030, 515}},
        {{20, 10, "right-top"}, 1.5, {1030, 515}},
        {{20, 10, "top-left"}, 1.5, {1030, 344}},
        {{20, 10, "left-top"}, 1.5, {760, 515}},
        {{20, 10, "Top-Left"}, 1.5, {1030, 515}},
        {{20, 10, "left-top "}, 1.5, {1030, 515}},
        {{12.4, 30, "bottom-left"}, 1.0, {1012, 530}},
        {{1e12, -1e12, "bottom-left"}, 1.0, {2147483647, -2147483647 - 1 + 500}},  // saturated, then offset
    };
    // In the last row 1e12 is cut to the int32 limits before the origin is added: 1000 more leaves
    // the upper limit where it is, while 500 moves the lower one up. The minimum is spelled
    // -2147483647 - 1 because 2147483648 does not fit an int.
    for (const auto& c : cases) EXPECT_EQ(menu_origin({1000, 500}, c.scale, c.position), c.want) << c.position.align;
}

TEST(ContextMenuPayloadText, ItemsAreWrittenWithTheirDefaultsInDeclaredKeyOrder) {
    ContextMenuPayload payload;
    // Only the id and the label are given, so the rest of the written item shows the defaults.
    payload.items.push_back({"toolbar_expanded", "Expand"});
    EXPECT_EQ(payload_text(payload),
              R"({"items":[{"id":"toolbar_expanded","label":"Expand","icon":null,"kind":"item","enabled":true,)"
              R"("checked":false}],"position":null})");
    // The whole number 30 comes out as 30.0 because the coordinates are doubles. Only the tail
    // from the position key is compared, as the items were checked above.
    payload.position = ContextMenuPosition{12.5, 30, "top-left"};
    EXPECT_EQ(payload_text(payload).substr(payload_text(payload).find("\"position\"")),
              R"("position":{"x":12.5,"y":30.0,"align":"top-left"}})");
}

// The page's argument as the command layer reads it.
json::Result<ContextMenuPayload> read_payload(const std::string& text) {
    return json::parse_text<ContextMenuPayload>(text, tamberlo_desktop_lib::command::context_menu_payload_record());
}

// Notes each call that changes the window, in order, while the two queries stay out of the list.
// The position is remembered, so a later fit without a new place starts from where the last move
// left the window.
struct FakeMenu final : MenuWindow {
    Strings calls;
    bool show_fails = false;
    Point at{};
    base::Status set_physical_position(Point p) override {
        calls.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
        at = p;
        return {};
    }
    base::Result<Point> physical_position() override { return at; }
    base::Status set_logical_size(double w, double h) override {
        calls.push_back("size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
        return {};
    }
    base::Status show() override {
        calls.push_back("show");
        if (show_fails) return base::fail("ShowWindow refused");
        visible = true;
        return {};
    }
    base::Status focus() override {
        calls.push_back("focus");
        return {};
    }
    bool visible = false;
    base::Status hide() override {
        calls.push_back("hide");
        visible = false;
        return {};
    }
    bool is_visible() override { return visible; }
};

// The lambdas read the flags at the time of the call, so a test can take the window away or make a
// step fail after the menu object was built. No monitor lookup is set, so here the fitting scale
// is 1 and no screen edge moves the menu.
class ContextMenuTest : public ::testing::Test {
protected:
    ContextMenuTest() {
        Env env;
        env.find = [this]() -> std::shared_ptr<MenuWindow> { return exists ? menu : nullptr; };
        env.create = [this]() -> base::Status {
            ++creates;
            if (create_fails) return base::fail("CreateWindowExW failed");
            // With create_makes_window false the build reports success but leaves nothing to find.
            exists = create_makes_window;
            return {};
        };
        // Only the toolbar is a known caller, so a test can name another one to make the placing
        // step fail.
        env.caller_position = [](const std::string& label) -> base::Result<Point> {
            if (label != "toolbar") return base::fail("no window labelled " + label);
            return Point{1000, 500};
        };
        env.caller_scale = [](const std::string&) -> base::Result<double> { return 1.5; };
        env.emit = [this](const std::string& e, const std::string& p) -> base::Status {
            events.push_back("all " + e + " " + p);
            return {};
        };
        env.emit_to = [this](const std::string& label, const std::string& e, const std::string& p) {
            events.push_back(label + " " + e + " " + p);
        };
        context = std::make_unique<ContextMenu>(std::move(env));
    }

    std::shared_ptr<FakeMenu> menu = std::make_shared<FakeMenu>();
    bool exists = true;
    bool create_fails = false;
    bool create_makes_window = true;
    int creates = 0;
    Strings events;
    std::unique_ptr<ContextMenu> context;
};

TEST_F(ContextMenuTest, OpenPlacesSizesShowsFocusesAndTellsEveryPage) {
    EXPECT_FALSE(context->payload());
    auto payload = read_payload(R"({"items":[{"id":"toolbar_invisible","label":"Hide"}],"position":[12.4,30]})");
    ASSERT_TRUE(payload) << payload.error();
    ASSERT_TRUE(context->open("toolbar", *payload));
    // The two-element position leaves the align to its default. 12.4 * 1.5 = 18.6 rounds to 19 and
    // 30 * 1.5 is 45, hence 1019,545; the size is handed over in logical pixels and is not scaled.
    EXPECT_EQ(menu->calls, (Strings{"move 1019,545", "size 180x114", "show", "focus"}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "all floating-ball-context-menu-open " + payload_text(*payload));
    EXPECT_NE(events[0].find(R"("align":"bottom-left")"), std::string::npos);

    // Hidden, the payload stays; the closed event goes to the toolbar only, once per hide.
    context->hide();
    EXPECT_EQ(menu->calls.back(), "hide");
    EXPECT_EQ(events.back(), "toolbar floating-ball-context-menu-closed null");
    EXPECT_EQ(context->payload(), *payload);

    // Focus loss hides a shown menu; the focus it loses by being hidden tells no one again.
    context->open("toolbar", *payload);
    events.clear();
    context->on_focus_lost();
    context->on_focus_lost();
    EXPECT_EQ(events, (Strings{"toolbar floating-ball-context-menu-closed null"}));

    // Without a position the menu stays where it is.
    menu->calls.clear();
    ASSERT_TRUE(context->open("toolbar", ContextMenuPayload{}));
    // With no monitor to push it sideways, the fitted corner equals the current one, so no move is
    // sent.
    EXPECT_EQ(menu->calls, (Strings{"size 180x114", "show", "focus"}));
}

TEST_F(ContextMenuTest, AMissingMenuIsBuiltAgainOnceAndFailuresAreAnswersNotTheEnd) {
    exists = false;
    ASSERT_TRUE(context->open("toolbar", ContextMenuPayload{}));
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(menu->calls, (Strings{"size 180x114", "show", "focus"}));

    // A build that leaves no window answers instead of trying for ever.
    exists = false;
    create_makes_window = false;
    EXPECT_EQ(context->open("toolbar", ContextMenuPayload{}).error(),
              "the context menu window is missing after it was built");
    // Two in total, one for each open so far: the failed open did not try a second build.
    EXPECT_EQ(creates, 2);
    create_fails = true;
    EXPECT_EQ(context->open("toolbar", ContextMenuPayload{}).error(), "CreateWindowExW failed");

    // The first failing step is the answer; the payload is kept all the same.
    exists = true;
    menu->show_fails = true;
    ContextMenuPayload placed;
    placed.position = ContextMenuPosition{1, 1, "bottom-left"};
    EXPECT_EQ(context->open("toolbar", placed).error(), "ShowWindow refused");
    EXPECT_EQ(context->payload(), placed);
    EXPECT_EQ(context->open("settings", placed).error(), "no window labelled settings");
}

// Each row keeps y at 50, since fitting only moves the menu sideways. Past the right edge, 1920 -
// 236 gives 1684. On the scaled monitor 300 logical is 450 physical and the area ends at 4800, so
// the corner goes to 4350; a request of 4000 is cut to 2880 / 1.5 = 1920 logical, which fills the
// area exactly. A right edge of 100 would put a menu 300 wide at -200, so it is moved to 0.
TEST(ContextMenuWidth, TheMeasuredWidthHoldsUntilTheWorkAreaAndTheMenuStaysInside) {
    const MonitorArea fhd{{0, 0, 1920, 1080}, 1.0, Rect{0, 0, 1920, 1040}};
    // The taskbar takes the first 62 pixels, so the work area still ends at 62 + 1858 = 1920.
    const MonitorArea left_bar{{0, 0, 1920, 1080}, 1.0, Rect{62, 0, 1858, 1080}};
    const MonitorArea scaled{{1920, 0, 2880, 1620}, 1.5, Rect{1920, 0, 2880, 1560}};
    // Without a work area the whole monitor counts: a width of 2000 is cut to 1280 and the menu
    // starts at 0.
    const MonitorArea no_work{{0, 0, 1280, 720}, 1.0, std::nullopt};
    struct Case {
        const char* what;
        Point origin;
        std::int32_t width;
        std::optional<MonitorArea> monitor;
        std::optional<std::int32_t> right_edge;
        MenuFit want;
    } cases[] = {
        {"narrower than three items: the minimum", {100, 50}, 120, fhd, {}, {{100, 50}, 180}},
        {"measured and fits: kept as it is", {100, 50}, 236, fhd, {}, {{100, 50}, 236}},
        {"past the right edge: moved left into it", {1800, 50}, 236, fhd, {}, {{1684, 50}, 236}},
        {"before the taskbar on the left: moved right of it", {10, 50}, 236, left_bar, {}, {{62, 50}, 236}},
        {"wider than the work area: capped at it", {300, 50}, 5000, left_bar, {}, {{62, 50}, 1858}},
        {"scaled monitor: its physical pixels bound it", {4700, 50}, 300, scaled, {}, {{4350, 50}, 300}},
        {"scaled and too wide: the whole logical work width", {2000, 50}, 4000, scaled, {}, {{1920, 50}, 1920}},
        {"no work area reported: the monitor bounds it", {1200, 50}, 2000, no_work, {}, {{0, 50}, 1280}},
        {"right edge kept while it fits", {900, 50}, 300, fhd, 1000, {{700, 50}, 300}},
        {"right edge near the left: moved back inside", {900, 50}, 300, fhd, 100, {{0, 50}, 300}},
        {"no monitor: only the kept bound", {-20, 50}, 1 << 30, std::nullopt, {}, {{-20, 50}, kMaxWidth}},
    };
    for (const auto& c : cases) {
        const MenuFit got = fit_menu(c.origin, c.width, c.monitor, c.right_edge);
        EXPECT_EQ(got.origin, c.want.origin) << c.what;
        EXPECT_EQ(got.width, c.want.width) << c.what;
    }
}

// The base constructor has already made a menu from its own environment; this one replaces it with
// an environment whose window can always be found and whose one unscaled monitor has a work area
// 1920 wide. No emit_to is given, so hiding sends no event here.
class ContextMenuWidthTest : public ContextMenuTest {
protected:
    ContextMenuWidthTest() {
        Env env;
        env.find = [this]() -> std::shared_ptr<MenuWindow> { return menu; };
        env.caller_position = [](const std::string&) -> base::Result<Point> { return Point{1000, 500}; };
        env.caller_scale = [](const std::string&) -> base::Result<double> { return 1.0; };
        env.monitor_from_point = [this](Point) -> base::Result<std::optional<MonitorArea>> {
            if (monitor_fails) return base::fail("MonitorFromPoint failed");
            return std::optional<MonitorArea>{MonitorArea{{0, 0, 1920, 1080}, 1.0, Rect{0, 0, 1920, 1040}}};
        };
        env.emit = [](const std::string&, const std::string&) -> base::Status { return {}; };
        context = std::make_unique<ContextMenu>(std::move(env));
    }
    // A y of 0 keeps each menu at 500, the caller's own top.
    ContextMenuPayload at(double x, const char* align) {
        ContextMenuPayload payload;
        payload.position = ContextMenuPosition{x, 0, align};
        return payload;
    }
    bool monitor_fails = false;
};

TEST_F(ContextMenuWidthTest, OnlyTheMenuPageResizesTheShownMenuAndTheNextOpenKeepsItsWidth) {
    // A hidden menu only keeps the width; another page's measure is not heard.
    ASSERT_TRUE(context->refresh_width(kLabel, 260));
    ASSERT_TRUE(context->refresh_width("toolbar", 900));
    EXPECT_EQ(menu->calls, Strings{});
    ASSERT_TRUE(context->open("toolbar", at(20, "bottom-left")));
    // The toolbar's 900 left no trace, and 1020 + 260 ends well inside 1920, so the place is not
    // adjusted.
    EXPECT_EQ(menu->calls, (Strings{"move 1020,500", "size 260x114", "show", "focus"}));

    // Shown near the right edge, a longer label grows it leftwards, inside the work area.
    ASSERT_TRUE(context->open("toolbar", at(800, "bottom-left")));
    menu->calls.clear();
    // The open put it at 1920 - 260 = 1660 rather than 1800; at 300 wide it must start at 1620 to
    // end at 1920.
    ASSERT_TRUE(context->refresh_width(kLabel, 300));
    EXPECT_EQ(menu->calls, (Strings{"move 1620,500", "size 300x114"}));
    // Narrower than three items: the menu keeps the minimum where it stands.
    menu->calls.clear();
    ASSERT_TRUE(context->refresh_width(kLabel, 40));
    // 40 becomes 180, and 1620 + 180 lies inside the area, so no move is sent.
    EXPECT_EQ(menu->calls, (Strings{"size 180x114"}));

    // Hidden again, a measure only waits for the next open.
    context->hide();
    menu->calls.clear();
    ASSERT_TRUE(context->refresh_width(kLabel, 250));
    EXPECT_EQ(menu->calls, Strings{});

    monitor_fails = true;
    EXPECT_EQ(context->open("toolbar", at(20, "bottom-left")).error(), "MonitorFromPoint failed");
}

TEST_F(ContextMenuWidthTest, AMenuPlacedByItsRightEdgeKeepsThatEdgeAsItGrows) {
    ASSERT_TRUE(context->refresh_width(kLabel, 240));
    // "left-top": the right edge at the point, 1000 + 300.
    ASSERT_TRUE(context->open("toolbar", at(300, "left-top")));
    EXPECT_EQ(menu->calls, (Strings{"move 1060,500", "size 240x114", "show", "focus"}));
    menu->calls.clear();
    // The edge is found again as 1060 + 240 = 1300, and 1300 - 280 gives 1020.
    ASSERT_TRUE(context->refresh_width(kLabel, 280));
    EXPECT_EQ(menu->calls, (Strings{"move 1020,500", "size 280x114"}));
    // The next open from the left side puts the left edge at the point again.
    menu->calls.clear();
    ASSERT_TRUE(context->open("toolbar", at(20, "bottom-left")));
    // Growing now only resizes: the last open cleared the right alignment, so the corner stays at
    // 1020.
    ASSERT_TRUE(context->refresh_width(kLabel, 320));
    EXPECT_EQ(menu->calls, (Strings{"move 1020,500", "size 280x114", "show", "focus", "size 320x114"}));
}

TEST(ContextMenuArguments, NullIsRefusedForKindAndAlignButMeansAbsentForIconAndPosition) {
    EXPECT_TRUE(read_payload(R"({"items":[{"id":"a","label":"A","icon":null}],"position":null})"));
    // A null is not a missing key: leaving out the kind gives its default, while a null is an
    // error.
    EXPECT_FALSE(read_payload(R"({"items":[{"id":"a","label":"A","kind":null}]})"));
    EXPECT_FALSE(read_payload(R"({"items":[],"position":{"x":1,"y":2,"align":null}})"));
    // The array form carries no names: the outer array holds the items and then the position, the
    // inner ones the fields of an item or of the position.
    auto array_form = read_payload(R"([[["a","A",null,"check",false,true]],[1,2,"left-top"]])");
    ASSERT_TRUE(array_form) << array_form.error();
    EXPECT_EQ(array_form->items[0].kind, "check");
    EXPECT_EQ(array_form->position->align, "left-top");
}

// A command's argument as the dispatcher reads it: from the parsed JSON value.
json::Result<ContextMenuPayload> read_argument(const std::string& text) {
    // nlohmann's parse throws on malformed text, so the texts given here must be valid JSON with
    // only their shape at fault.
    return json::read_value<ContextMenuPayload>(
        nlohmann::json::parse(text), json::record_reader(tamberlo_desktop_lib::command::context_menu_payload_record()));
}

TEST(ContextMenuArguments, ArrayFormsTakeTheFieldsInTableOrderAndCountTheirElements) {
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    } cases[] = {
        // Trailing fields with a default may be left off; the icon has none, so it is required.
        {R"([[["a","A",null]],[5,6,"top-left"]])", ""},
        {R"([[["a","A","settings","check"]],null])", ""},
        {R"([[["a","A"]],null])", "invalid length 2, expected struct ContextMenuItem with 6 elements"},
        {R"([[]])", "invalid length 1, expected struct ContextMenuPayload with 2 elements"},
        {R"([[],[1,2]])", ""},  // the align has its default
        {R"([[],[1]])", "invalid length 1, expected struct ContextMenuPosition with 3 elements"},
        // More elements than fields.
        {R"([[["a","A",null,"item",true,false,7]],null])", "invalid length 7, expected fewer elements in array"},
        {R"([[],null,3])", "invalid length 3, expected fewer elements in array"},
        // An element is read as the field of its place.
        {R"([[[1,"a",null]],null])", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        auto payload = read_argument(c.text);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(payload) << c.text << ": " << (payload ? std::string() : payload.error());
        } else {
            ASSERT_FALSE(payload) << c.text;
            // The message is searched for rather than compared whole, so the error may carry more
            // text around it.
            EXPECT_NE(payload.error().find(c.error), std::string::npos) << c.text << ": " << payload.error();
        }
    }
    // The first accepted row again, now for its values: kind, enabled and checked are filled in,
    // and the integers 5 and 6 are read as doubles.
    auto short_item = read_argument(R"([[["a","A",null]],[5,6,"top-left"]])");
    ASSERT_TRUE(short_item) << short_item.error();
    EXPECT_EQ(payload_text(*short_item),
              R"({"items":[{"id":"a","label":"A","icon":null,"kind":"item","enabled":true,"checked":false}],)"
              R"("position":{"x":5.0,"y":6.0,"align":"top-left"}})");
}

}  // namespace
