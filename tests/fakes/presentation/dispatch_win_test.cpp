// The late-binding layer against the fake's objects in this process: error texts (the thread's
// error information works here, unlike across processes under Wine), call kinds, argument order,
// conversions and the release of arguments on every path.

#include <gtest/gtest.h>

#include "desktop/powerpoint/com_error.h"
#include "desktop/powerpoint/dispatch_win.h"
#include "desktop/powerpoint/finding_win.h"
#include "fake_model_win.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using nlohmann::json;

// Each test gets a fresh model, so definitions, reference counts and the call log start anew.
// Calls reach the fake's objects directly, with no proxy between, which is why tests can compare
// raw pointers and exact counts.
class Dispatch : public ::testing::Test {
protected:
    // S_FALSE (the thread was already initialized) also passes; each successful call needs its own
    // CoUninitialize, which TearDown makes.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { ::CoUninitialize(); }

    // Goes through handle(), the same entry a control request takes. Defining an object again
    // replaces the members named and keeps its others, so a test can change one member midway.
    void define(const std::string& object, json members) {
        ASSERT_TRUE(model.handle(json{{"op", "define"}, {"object", object}, {"members", members}})["ok"]);
    }
    // The invoke entries of the call log, in order.
    std::vector<json> invokes() {
        // Name look-ups and reference counting are logged too; dropping them makes index 0 the
        // first Invoke, whatever look-ups came before it.
        std::vector<json> out;
        for (const json& call : model.calls()) {
            if (call["op"] == "invoke") out.push_back(call);
        }
        return out;
    }

    presentation_fake::Model model;
};

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test must come first: with a longer tail the unsigned subtraction would wrap to a
    // huge position and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(Dispatch, UnknownNameNamesTheMemberEndsWithItsCodeAndCountsAsMissing) {
    define("app", {{"Name", {{"text", "x"}}}});
    auto result = get_int(model.dispatch("app"), "SlideShowWindowz");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("SlideShowWindowz: ")) << result.error();
    // The code stands in parentheses after a message and bare when there is no message. Either
    // form is accepted, since it depends on whether the system has a text for this code.
    EXPECT_TRUE(ends_with(result.error(), "0x80020006") || ends_with(result.error(), "(0x80020006)")) << result.error();
    EXPECT_TRUE(is_missing_member(result.error()));
    EXPECT_TRUE(invokes().empty()) << "Invoke must not follow a failed name look-up";
}

TEST_F(Dispatch, FailureTextsUseErrorInformationThenSystemMessageThenCode) {
    // One member for each source of the text: a description set as error information, a code the
    // system can describe, a code it cannot, and a member whose name resolves but whose Invoke
    // answers that it does not exist.
    define("app", {{"Closing", {{"fault", "hresult"}, {"hresult", "0x80004005"}, {"description", "The presentation is closing"}}},
                   {"Denied", {{"fault", "hresult"}, {"hresult", "0x80070005"}}},
                   {"Private", {{"fault", "hresult"}, {"hresult", "0x8004A001"}}},
                   {"Gone", {{"fault", "member_not_found"}}}});
    IDispatch* app = model.dispatch("app");
    EXPECT_EQ(get_string(app, "Closing").error(), "Closing: The presentation is closing (0x80004005)");
    // No error information: the system's message, trimmed, in the same form.
    const std::string denied = get_string(app, "Denied").error();
    EXPECT_TRUE(denied.starts_with("Denied: ") && ends_with(denied, " (0x80070005)")) << denied;
    // With an empty system message the text would be exactly "Denied:  (0x80070005)", so a longer
    // one proves that words stand between the name and the code.
    EXPECT_GT(denied.size(), std::string("Denied:  (0x80070005)").size()) << denied;
    // System messages end with a line break, which would otherwise land in the middle of the text.
    EXPECT_EQ(denied.find('\n'), std::string::npos) << denied;
    // A code the system has no text for, and no error information left from the first call.
    EXPECT_EQ(get_string(app, "Private").error(), "Private: 0x8004A001");
    // Here the look-up succeeds and Invoke fails with 0x80020003, the second code that must count
    // as a missing member beside 0x80020006 from the look-up.
    const std::string gone = get_int(app, "Gone").error();
    EXPECT_TRUE(gone.starts_with("Gone: ") && gone.find("0x80020003") != std::string::npos) << gone;
    EXPECT_TRUE(is_missing_member(gone));
    // A member that exists but fails must not count as missing, or callers would take a fallback
    // and hide the real error.
    EXPECT_FALSE(is_missing_member(get_string(app, "Closing").error()));
}

TEST_F(Dispatch, PropertyPutSendsOnlyThePropertyPutNamedArgumentMethodsNone) {
    // "accepts" is a mask of call flags: 1 method, 2 property get, 4 property put. ShowType thus
    // answers a put alone, and a call with the wrong flag would fail as member not found.
    define("settings", {{"ShowType", {{"accepts", 4}}}, {"Pair", {{"accepts", 1}, {"int", 0}}}, {"Run", {{"accepts", 1}}}});
    IDispatch* settings = model.dispatch("settings");
    std::vector<Variant> put;
    put.push_back(Variant::i4(1));
    ASSERT_TRUE(dispatch_invoke(settings, "ShowType", kCallPut, std::move(put)));
    std::vector<Variant> pair;
    pair.push_back(Variant::i4(7));
    pair.push_back(Variant::text("second"));
    ASSERT_TRUE(dispatch_invoke(settings, "Pair", kCallMethod, std::move(pair)));
    ASSERT_TRUE(dispatch_invoke(settings, "Run", kCallMethod));

    const auto calls = invokes();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["flags"], 4);
    // Automation requires the new value of a property put to be passed as the named argument
    // DISPID_PROPERTYPUT; a method call must leave the list empty.
    EXPECT_EQ(calls[0]["named"], json::array({DISPID_PROPERTYPUT}));
    EXPECT_EQ(calls[0]["args"], json::parse(R"([{"type":"i4","value":1}])"));
    EXPECT_EQ(calls[1]["flags"], 1);
    EXPECT_EQ(calls[1]["named"], json::array());
    // Automation passes arguments last first and the fake's log turns them round again. Seeing 7
    // before "second" therefore proves that the layer reversed the vector; unreversed arguments
    // would be logged as "second", 7.
    EXPECT_EQ(calls[1]["args"], json::parse(R"([{"type":"i4","value":7},{"type":"bstr","value":"second","units":6}])"));
    EXPECT_EQ(calls[2]["args"], json::array());
    EXPECT_EQ(calls[2]["named"], json::array());
}

TEST_F(Dispatch, CallKindReachesTheServerUnchanged) {
    // Item takes the method flag alone, as a strict server would, so reading it as a property has
    // to fail.
    define("windows", {{"Item", {{"accepts", 1}, {"object", "window"}}}, {"Count", {{"int", 1}}}});
    IDispatch* windows = model.dispatch("windows");
    std::vector<Variant> one;
    one.push_back(Variant::i4(1));
    auto as_get = dispatch_invoke(windows, "Item", kCallGet, std::move(one));
    ASSERT_FALSE(as_get);
    EXPECT_TRUE(is_missing_member(as_get.error())) << as_get.error();
    // Both kinds contain bit 1: 1 & 1 and 3 & 1 are nonzero, while the get above gives 2 & 1 = 0.
    // The combined kind must arrive as 3, not be split into two calls.
    for (uint16_t kind : {kCallMethod, kCallMethodOrGet}) {
        std::vector<Variant> args;
        args.push_back(Variant::i4(1));
        auto item = dispatch_invoke(windows, "Item", kind, std::move(args));
        ASSERT_TRUE(item) << item.error();
        auto window = to_object(std::move(*item));
        ASSERT_TRUE(window) << window.error();
        EXPECT_EQ(window->get(), model.dispatch("window"));
    }
    const auto calls = invokes();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["flags"], 2);
    EXPECT_EQ(calls[1]["flags"], 1);
    EXPECT_EQ(calls[2]["flags"], 3);
}

TEST_F(Dispatch, GetObjectAcceptsOnlyANonNullDispatchAndFailsWithoutTheMemberName) {
    // The first four members succeed as calls but give an integer, an empty value, an object type
    // holding null, and a boolean. None of them is a usable object, so the getter itself has to
    // refuse them.
    define("app", {{"Number", {{"int", 3}}}, {"Nothing", json::object()}, {"NullObject", {{"null_dispatch", true}}},
                   {"Flag", {{"bool", true}}}, {"Window", {{"object", "window"}}}});
    IDispatch* app = model.dispatch("app");
    for (const char* member : {"Number", "Nothing", "NullObject", "Flag"}) {
        auto result = get_object(app, member);
        ASSERT_FALSE(result) << member;
        // The error is the bare type mismatch text. A caller that wants the member's name in it
        // has to add the name, unlike with errors from the call itself.
        EXPECT_EQ(result.error(), system_com_error_text(static_cast<HRESULT>(kTypeETypeMismatch))) << member;
        EXPECT_TRUE(ends_with(result.error(), "0x80028CA0")) << result.error();
        EXPECT_FALSE(result.error().starts_with(member)) << result.error();
    }
    // Asking for the count creates the object if needed, so this is 1, the model's own reference.
    const long before = model.refs("window");
    {
        auto window = get_object(app, "Window");
        ASSERT_TRUE(window) << window.error();
        EXPECT_EQ(window->get(), model.dispatch("window"));
        // The fake adds one reference for the result it hands out. A count of before + 2 would
        // mean the getter added another without releasing that one; before would mean it kept a
        // pointer it does not own.
        EXPECT_EQ(model.refs("window"), before + 1) << "the getter keeps exactly its own reference";
    }
    EXPECT_EQ(model.refs("window"), before);
}

// What VariantChangeType makes of the types the presentation programs hand out.
TEST_F(Dispatch, ConversionsOfBooleansNumericTextAndFractions) {
    // True becomes -1 because VARIANT_TRUE is -1. Halves round to the even neighbour, so 2.5 gives
    // 2 and 3.5 gives 4. An empty value converts to 0, while null, "abc" and 1e12, which is beyond
    // 32 bits, fail.
    define("v", {{"True", {{"bool", true}}}, {"False", {{"bool", false}}}, {"Text42", {{"text", "42"}}},
                 {"TextFrac", {{"text", "2.5"}}}, {"Word", {{"text", "abc"}}}, {"Half", {{"double", 2.5}}},
                 {"ThreeHalves", {{"double", 3.5}}}, {"Five", {{"int", 5}}}, {"Nothing", json::object()},
                 {"Null", {{"null", true}}}, {"Huge", {{"double", 1e12}}}});
    IDispatch* v = model.dispatch("v");
    struct IntCase {
        const char* member;
        std::optional<int32_t> value;  // none: fails
    };
    const IntCase ints[] = {
        {"True", -1}, {"False", 0}, {"Text42", 42}, {"Five", 5}, {"Half", 2}, {"ThreeHalves", 4},
        {"Nothing", 0}, {"Word", std::nullopt}, {"Null", std::nullopt}, {"Huge", std::nullopt},
    };
    for (const IntCase& c : ints) {
        auto result = get_int(v, c.member);
        if (c.value) {
            ASSERT_TRUE(result) << c.member << ": " << result.error();
            EXPECT_EQ(*result, *c.value) << c.member;
        } else {
            ASSERT_FALSE(result) << c.member << " gave " << *result;
            EXPECT_FALSE(result.error().starts_with(c.member)) << result.error();
        }
    }
    // Each value_or default differs from the expected value, so a failed conversion cannot pass as
    // a right answer; that is why the default is 0 where -1 is expected.
    EXPECT_EQ(get_double(v, "TextFrac").value_or(-1), 2.5);
    EXPECT_EQ(get_double(v, "Five").value_or(-1), 5.0);
    EXPECT_EQ(get_double(v, "True").value_or(0), -1.0);
    EXPECT_FALSE(get_double(v, "Word"));
    EXPECT_EQ(get_string(v, "Five").value_or("?"), "5");
    // Empty converts to an empty text, but null is an error: the two must not be treated alike.
    EXPECT_EQ(get_string(v, "Nothing").value_or("?"), "");
    EXPECT_FALSE(get_string(v, "Null"));
}

TEST_F(Dispatch, TextsDecodeSurrogatePairsAndReplaceLoneSurrogates) {
    // Raw UTF-16 units are used because lone surrogates cannot be written as valid text. 0xD83D
    // 0xDE00 is one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
    define("app", {{"Pair", {{"units", {0x44, 0xD83D, 0xDE00}}}}, {"Lone", {{"units", {0x61, 0xD800, 0x62}}}},
                   {"Tail", {{"units", {0xDC00}}}}, {"Chinese", {{"text", "演示文稿"}}}});
    IDispatch* app = model.dispatch("app");
    EXPECT_EQ(get_string(app, "Pair").value_or(""), "D\xF0\x9F\x98\x80");
    // EF BF BD is the replacement character U+FFFD. The literal is split before "b", since b is a
    // hexadecimal digit and would be read as part of the escape.
    EXPECT_EQ(get_string(app, "Lone").value_or(""), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(get_string(app, "Tail").value_or(""), "\xEF\xBF\xBD");
    EXPECT_EQ(get_string(app, "Chinese").value_or(""), "演示文稿");
}

TEST_F(Dispatch, ArgumentObjectsAreReleasedOnEveryPath) {
    define("app", {{"Take", {{"accepts", 1}}}, {"Refuse", {{"fault", "hresult"}, {"hresult", "0x80004005"}}},
                   {"Absent", {{"fault", "member_not_found"}}}});
    IDispatch* arg = model.dispatch("argument");
    const long baseline = model.refs("argument");
    // The four names end the call at different points: success, a failing Invoke, an Invoke that
    // finds no member, and a failed look-up before any Invoke.
    for (const char* member : {"Take", "Refuse", "Absent", "Unknown"}) {
        std::vector<Variant> args;
        args.push_back(Variant::object(arg));
        args.push_back(Variant::i4(2));
        args.push_back(Variant::object(arg));
        // Each object argument holds its own reference, so the same object passed twice counts
        // twice.
        EXPECT_EQ(model.refs("argument"), baseline + 2);
        (void)dispatch_invoke(model.dispatch("app"), member, kCallMethod, std::move(args));
        EXPECT_EQ(model.refs("argument"), baseline) << member;
    }
    std::vector<Variant> args;
    args.push_back(Variant::object(arg));
    // The vector was moved in, so the callee must release the arguments even when there is no
    // target to call.
    EXPECT_FALSE(dispatch_invoke(nullptr, "Take", kCallMethod, std::move(args)));
    EXPECT_EQ(model.refs("argument"), baseline) << "no object to call";
}

// The object-model steps of finding a show, with the WPS fallbacks, on the fake's objects here.
TEST_F(Dispatch, SlideShowWindowByCountWithTheWpsFallbacks) {
    define("app", {{"SlideShowWindows", {{"object", "windows"}}}, {"ActivePresentation", {{"object", "deck"}}}});
    define("deck", {{"SlideShowWindow", {{"object", "fallback"}}}});
    IDispatch* app = model.dispatch("app");
    // One row of the table: how the windows collection behaves, which program is assumed, and what
    // the search must give.
    struct Case {
        json windows;
        PresentationApp kind;
        std::string outcome;  // "none", an object name, or an error text's start
    };
    // The fallback is for WPS and for a missing Item only. The same missing Item under PowerPoint
    // is an error, and so is an Item that exists but fails or returns a number, even under WPS. A
    // count other than 0 or 1, -1 included, is reported as several shows.
    const Case cases[] = {
        {{{"Count", {{"int", 0}}}}, PresentationApp::PowerPoint, "none"},
        {{{"Count", {{"int", 2}}}}, PresentationApp::PowerPoint, "MULTIPLE_SHOWS"},
        {{{"Count", {{"int", -1}}}}, PresentationApp::Wps, "MULTIPLE_SHOWS"},
        {{{"Count", {{"int", 1}}}, {"Item", {{"accepts", 1}, {"object", "window"}}}}, PresentationApp::PowerPoint, "window"},
        {{{"Count", {{"int", 1}}}, {"Item", {{"accepts", 3}, {"object", "window"}}}}, PresentationApp::Wps, "window"},
        // WPS without Item, or with an Item that will not be called: the active presentation's window.
        {{{"Count", {{"int", 1}}}, {"Item", {{"fault", "unknown_name"}}}}, PresentationApp::Wps, "fallback"},
        {{{"Count", {{"int", 1}}}, {"Item", {{"fault", "member_not_found"}}}}, PresentationApp::Wps, "fallback"},
        {{{"Count", {{"int", 1}}}, {"Item", {{"fault", "unknown_name"}}}}, PresentationApp::PowerPoint, "Item: "},
        {{{"Count", {{"int", 1}}}, {"Item", {{"fault", "hresult"}, {"hresult", "0x80004005"}}}}, PresentationApp::Wps, "Item: "},
        {{{"Count", {{"int", 1}}}, {"Item", {{"int", 4}}}}, PresentationApp::Wps, "0x80028CA0"},
        {{{"Count", {{"fault", "hresult"}, {"hresult", "0x80004005"}}}}, PresentationApp::Wps, "Count: "},
    };
    for (const Case& c : cases) {
        // Definitions merge, so an Item from the previous row would survive in rows that do not
        // set it. It is made unknown first; Count needs no reset because each row defines it.
        model.handle(json{{"op", "define"}, {"object", "windows"}, {"members", {{"Item", {{"fault", "unknown_name"}}}}}});
        define("windows", c.windows);
        auto window = slide_show_window(app, c.kind);
        const std::string label = c.windows.dump();
        if (c.outcome == "none") {
            ASSERT_TRUE(window) << label << ": " << window.error();
            // No show is a success holding nothing, not an error.
            EXPECT_FALSE(*window) << label;
        } else if (c.outcome == "window" || c.outcome == "fallback") {
            ASSERT_TRUE(window && *window) << label << ": " << (window ? "none" : window.error());
            EXPECT_EQ((**window).get(), model.dispatch(c.outcome)) << label;
        } else {
            ASSERT_FALSE(window) << label;
            EXPECT_NE(window.error().find(c.outcome), std::string::npos) << label << ": " << window.error();
        }
    }
}

TEST_F(Dispatch, PresentationStateAndCustomShowWithTheWpsFallbacks) {
    define("app", {{"ActivePresentation", {{"object", "active"}}}});
    // Both ways of being missing are used here: Presentation fails at the name look-up, State only
    // at Invoke. The fallbacks have to recognise either.
    define("window", {{"Presentation", {{"fault", "unknown_name"}}}});
    define("view", {{"State", {{"fault", "member_not_found"}}}, {"IsNamedShow", {{"bool", true}}}});
    IDispatch* app = model.dispatch("app");
    IDispatch* window = model.dispatch("window");
    IDispatch* view = model.dispatch("view");
    // The temporary pointer lives until the end of this statement, so get() may be compared here
    // but not kept.
    EXPECT_EQ(view_presentation(app, window, PresentationApp::Wps).value_or(DispatchPtr()).get(), model.dispatch("active"));
    EXPECT_TRUE(is_missing_member(view_presentation(app, window, PresentationApp::PowerPoint).error()));
    // Under WPS a view without a State counts as running; PowerPoint reports the missing member
    // instead.
    EXPECT_EQ(read_view_state(view, PresentationApp::Wps).value_or(0), kViewStateRunning);
    EXPECT_TRUE(is_missing_member(read_view_state(view, PresentationApp::PowerPoint).error()));

    EXPECT_EQ(check_custom_show(view, model.dispatch("deck"), PresentationApp::PowerPoint).error(), "CUSTOM_SHOW");
    // The type changes as well as the value: an integer 0 must be read as false just like a
    // boolean.
    define("view", {{"IsNamedShow", {{"int", 0}}}});
    EXPECT_TRUE(check_custom_show(view, model.dispatch("deck"), PresentationApp::PowerPoint));
    // WPS: the range type of the show settings; missing members pass.
    EXPECT_TRUE(check_custom_show(view, model.dispatch("deck"), PresentationApp::Wps));
    // Settings now exist but have no RangeType yet. The check before this one lacked the settings
    // themselves, so both levels of absence are shown to pass.
    define("deck", {{"SlideShowSettings", {{"object", "settings"}}}});
    EXPECT_TRUE(check_custom_show(view, model.dispatch("deck"), PresentationApp::Wps));
    define("settings", {{"RangeType", {{"int", 3}}}});
    EXPECT_EQ(check_custom_show(view, model.dispatch("deck"), PresentationApp::Wps).error(), "CUSTOM_SHOW");
    define("settings", {{"RangeType", {{"int", 1}}}});
    EXPECT_TRUE(check_custom_show(view, model.dispatch("deck"), PresentationApp::Wps));
    // A RangeType that exists but fails is an error, not an absence, so the check must not pass.
    define("settings", {{"RangeType", {{"fault", "hresult"}, {"hresult", "0x80004005"}}}});
    EXPECT_TRUE(check_custom_show(view, model.dispatch("deck"), PresentationApp::Wps).error().starts_with("RangeType: "));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
