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
    for (const auto& c : cases) EXPECT_EQ(menu_origin({1000, 500}, c.scale, c.position), c.want) << c.position.align;
}

TEST(ContextMenuPayloadText, ItemsAreWrittenWithTheirDefaultsInDeclaredKeyOrder) {
    ContextMenuPayload payload;
    payload.items.push_back({"toolbar_expanded", "Expand"});
    EXPECT_EQ(payload_text(payload),
              R"({"items":[{"id":"toolbar_expanded","label":"Expand","icon":null,"kind":"item","enabled":true,)"
              R"("checked":false}],"position":null})");
    payload.position = ContextMenuPosition{12.5, 30, "top-left"};
    EXPECT_EQ(payload_text(payload).substr(payload_text(payload).find("\"position\"")),
              R"("position":{"x":12.5,"y":30.0,"align":"top-left"}})");
}

// The page's argument as the command layer reads it.
json::Result<ContextMenuPayload> read_payload(const std::string& text) {
    return json::parse_text<ContextMenuPayload>(text, tamberlo_desktop_lib::command::context_menu_payload_record());
}

struct FakeMenu final : MenuWindow {
    Strings calls;
    bool show_fails = false;
    base::Status set_physical_position(Point p) override {
        calls.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
        return {};
    }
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

class ContextMenuTest : public ::testing::Test {
protected:
    ContextMenuTest() {
        Env env;
        env.find = [this]() -> std::shared_ptr<MenuWindow> { return exists ? menu : nullptr; };
        env.create = [this]() -> base::Status {
            ++creates;
            if (create_fails) return base::fail("CreateWindowExW failed");
            exists = create_makes_window;
            return {};
        };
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

TEST(ContextMenuArguments, NullIsRefusedForKindAndAlignButMeansAbsentForIconAndPosition) {
    EXPECT_TRUE(read_payload(R"({"items":[{"id":"a","label":"A","icon":null}],"position":null})"));
    EXPECT_FALSE(read_payload(R"({"items":[{"id":"a","label":"A","kind":null}]})"));
    EXPECT_FALSE(read_payload(R"({"items":[],"position":{"x":1,"y":2,"align":null}})"));
    auto array_form = read_payload(R"([[["a","A",null,"check",false,true]],[1,2,"left-top"]])");
    ASSERT_TRUE(array_form) << array_form.error();
    EXPECT_EQ(array_form->items[0].kind, "check");
    EXPECT_EQ(array_form->position->align, "left-top");
}

// A command's argument as the dispatcher reads it: from the parsed JSON value.
json::Result<ContextMenuPayload> read_argument(const std::string& text) {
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
            EXPECT_NE(payload.error().find(c.error), std::string::npos) << c.text << ": " << payload.error();
        }
    }
    auto short_item = read_argument(R"([[["a","A",null]],[5,6,"top-left"]])");
    ASSERT_TRUE(short_item) << short_item.error();
    EXPECT_EQ(payload_text(*short_item),
              R"({"items":[{"id":"a","label":"A","icon":null,"kind":"item","enabled":true,"checked":false}],)"
              R"("position":{"x":5.0,"y":6.0,"align":"top-left"}})");
}

}  // namespace
