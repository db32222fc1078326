// The late-binding layer against the fake presentation program in another process: what crosses
// the process boundary (call kinds, the named put argument, argument order, texts) and what does
// not (the server's error information, under Wine).

#include <gtest/gtest.h>

#include <chrono>

#include "desktop/powerpoint/com_error.h"
#include "desktop/powerpoint/dispatch_win.h"
#include "fake_client_win.h"
#include "fake_model_win.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using nlohmann::json;
using presentation_fake::FakeProcess;

// Pumps the apartment until pred holds or two seconds pass: a remote release reaches this process
// as a call of its own.
template <class Pred>
bool pump_until(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!pred() && std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(5);
    }
    // The predicate is asked once more after the loop, so a release handled in the last round
    // before the deadline still counts. It therefore runs at least twice on success and must be
    // free of side effects.
    return pred();
}

// One fake process and its object definitions serve the whole suite, while every test gets its own
// app pointer and an empty call log. Tests can count calls without regard to their order, as long
// as none of them redefines the shared objects.
class Remote : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A single-threaded apartment receives incoming COM calls through its message queue, which
        // is why the tests that wait for a remote release have to pump messages.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        fake = new FakeProcess(L"powerpnt.exe");
        ASSERT_TRUE(fake->ok()) << fake->failure();
        fake->must(json{{"op", "define"}, {"object", "app"}, {"members", {
            {"Name", {{"text", "Microsoft PowerPoint"}}},
            {"Flag", {{"bool", true}}},
            {"NumericText", {{"text", "17"}}},
            {"Number", {{"int", 3}}},
            {"Nothing", json::object()},
            {"Emoji", {{"units", {0xD83D, 0xDE00, 0x41}}}},
            {"Closing", {{"fault", "hresult"}, {"hresult", "0x80004005"}, {"description", "The presentation is closing"}}},
            {"Busy", {{"fault", "hresult"}, {"hresult", "0x8001010A"}}},
            {"Gone", {{"fault", "member_not_found"}}},
            {"Slow", {{"int", 1}, {"delay_ms", 300}}},
            {"SlideShowWindows", {{"object", "windows"}}},
            {"Settings", {{"object", "settings"}}}}}});
        fake->must(json{{"op", "define"}, {"object", "windows"}, {"members", {{"Count", {{"int", 1}}}}}});
        fake->must(json{{"op", "define"}, {"object", "settings"}, {"members", {
            {"ShowType", {{"accepts", 4}}}, {"Pair", {{"accepts", 1}}}, {"Echo", {{"accepts", 1}, {"text", "x"}}}}}});
        fake->must(json{{"op", "register_active"}, {"object", "app"}, {"progid", "PowerPoint.Application"}});
    }
    static void TearDownTestSuite() {
        // The app pointers are fixture members, so they are gone before this runs. COM is
        // uninitialised last, after the process object.
        delete fake;
        fake = nullptr;
        ::CoUninitialize();
    }
    void SetUp() override {
        ASSERT_TRUE(fake && fake->ok());
        base::win::ComPtr<IUnknown> unknown;
        // The lookup goes through the Running Object Table by CLSID, so it finds the object that
        // register_active published and starts no server of its own.
        HRESULT hr = ::GetActiveObject(presentation_fake::progid_clsid("PowerPoint.Application"), nullptr, unknown.put());
        ASSERT_TRUE(SUCCEEDED(hr) && unknown) << std::hex << hr;
        ASSERT_TRUE(SUCCEEDED(unknown->QueryInterface(IID_IDispatch, app.put_void())));
        // Clearing comes last, so the log a test reads starts with the test's own calls.
        fake->must(json{{"op", "clear_log"}});
    }
    // Keeps the order of the log and takes only entries whose op is "invoke". A name look-up is
    // not counted, so an empty result means that no call of the member was logged, even if its
    // name was asked for.
    std::vector<json> invokes(const std::string& member) {
        std::vector<json> out;
        for (const json& call : fake->calls()) {
            if (call["op"] == "invoke" && call["member"] == member) out.push_back(call);
        }
        return out;
    }
    DispatchPtr child(const char* member) {
        auto object = get_object(app.get(), member);
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the caller gets an empty pointer.
        EXPECT_TRUE(object) << object.error();
        return object ? *object : DispatchPtr();
    }

    static FakeProcess* fake;
    DispatchPtr app;
};
FakeProcess* Remote::fake = nullptr;

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test has to come first: with a tail longer than the text, the unsigned subtraction
    // would wrap round to a huge offset and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(Remote, MissingMemberNamesItEndsWithUnknownNameAndCountsAsMissing) {
    // The object "windows" defines Count alone, so Item fails at the name look-up with
    // DISP_E_UNKNOWNNAME. That is why no invoke may appear in the log afterwards.
    DispatchPtr windows = child("SlideShowWindows");
    std::vector<Variant> args;
    args.push_back(Variant::i4(1));
    auto item = dispatch_invoke(windows.get(), "Item", kCallMethod, std::move(args));
    ASSERT_FALSE(item);
    EXPECT_TRUE(item.error().starts_with("Item: ")) << item.error();
    EXPECT_TRUE(ends_with(item.error(), "0x80020006") || ends_with(item.error(), "(0x80020006)")) << item.error();
    EXPECT_TRUE(is_missing_member(item.error()));
    EXPECT_TRUE(invokes("Item").empty());

    // Unlike Item, Gone is a defined member that answers with DISP_E_MEMBERNOTFOUND. Both codes
    // have to count as missing.
    const std::string gone = get_int(app.get(), "Gone").error();
    EXPECT_TRUE(gone.starts_with("Gone: ") && gone.find("0x80020003") != std::string::npos) << gone;
    EXPECT_TRUE(is_missing_member(gone));
}

TEST_F(Remote, PutSendsOnlyThePropertyPutNameAndMethodsGetArgumentsInDeclaredOrder) {
    DispatchPtr settings = child("Settings");
    std::vector<Variant> put;
    put.push_back(Variant::i4(1));
    ASSERT_TRUE(dispatch_invoke(settings.get(), "ShowType", kCallPut, std::move(put)));
    std::vector<Variant> pair;
    pair.push_back(Variant::i4(41));
    // This text is 5 UTF-16 units for "zwei " plus 2 for the emoji, which gives the 7 units
    // expected below.
    pair.push_back(Variant::text("zwei \xF0\x9F\x98\x80"));
    ASSERT_TRUE(dispatch_invoke(settings.get(), "Pair", kCallMethod, std::move(pair)));

    const auto puts = invokes("ShowType");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["flags"], 4);
    // A property put must name its value with DISPID_PROPERTYPUT, which is -3; flag 4 is
    // DISPATCH_PROPERTYPUT. The method call below carries flag 1, DISPATCH_METHOD, and must have
    // no named argument.
    EXPECT_EQ(puts[0]["named"], json::array({-3}));
    EXPECT_EQ(puts[0]["args"], json::parse(R"([{"type":"i4","value":1}])"));
    const auto pairs = invokes("Pair");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]["flags"], 1);
    EXPECT_EQ(pairs[0]["named"], json::array());
    // The surrogate pair arrives as two units, intact.
    EXPECT_EQ(pairs[0]["args"], json::parse(R"([{"type":"i4","value":41},{"type":"bstr","value":"zwei 😀","units":7}])"));
}

TEST_F(Remote, GetObjectOnANumberFailsWithTypeMismatchAloneAndConversionsCross) {
    // An integer, an empty value and a text: each is fetched without a fault but is no object. The
    // error arises from the type of the result, so it must not begin with the member's name as
    // errors of the call itself do.
    for (const char* member : {"Number", "Nothing", "Name"}) {
        auto object = get_object(app.get(), member);
        ASSERT_FALSE(object) << member;
        EXPECT_TRUE(ends_with(object.error(), "0x80028CA0")) << object.error();
        EXPECT_FALSE(object.error().starts_with(member)) << object.error();
    }
    // Automation stores true as VARIANT_TRUE, which is -1, so the integer read gives -1 and not 1.
    // The fallback 0 differs from the expected value, so a failed read cannot pass.
    EXPECT_EQ(get_int(app.get(), "Flag").value_or(0), -1);
    EXPECT_EQ(get_int(app.get(), "NumericText").value_or(0), 17);
    EXPECT_EQ(get_double(app.get(), "NumericText").value_or(0), 17.0);
    EXPECT_EQ(get_string(app.get(), "Name").value_or(""), "Microsoft PowerPoint");
    // The literal is split because A is a hex digit: written together, the escape \x80 would take
    // it in as part of its own number.
    EXPECT_EQ(get_string(app.get(), "Emoji").value_or(""), "\xF0\x9F\x98\x80" "A");
}

TEST_F(Remote, ServerFailuresKeepTheirCodeInTheSameForm) {
    const std::string closing = get_string(app.get(), "Closing").error();
    // The description stays in the server's process under Wine; the form holds either way.
    EXPECT_TRUE(closing.starts_with("Closing: ") &&
                (ends_with(closing, " (0x80004005)") || closing == "Closing: 0x80004005"))
        << closing;
    const std::string busy = get_int(app.get(), "Busy").error();
    EXPECT_TRUE(busy.starts_with("Busy: ") && (ends_with(busy, " (0x8001010A)") || busy == "Busy: 0x8001010A")) << busy;
    // 0x8001010A is RPC_E_SERVERCALL_RETRYLATER: the server is busy and the member exists, so the
    // two conditions must stay distinguishable.
    EXPECT_FALSE(is_missing_member(busy));
    RecordProperty("closing_text", closing);
    std::printf("error text across processes: %s\n", closing.c_str());
}

TEST_F(Remote, ArgumentObjectsBalanceAfterEveryFailure) {
    // The argument object lives in this process, so its reference count can be read directly while
    // the fake holds it only through a proxy.
    presentation_fake::Model local;
    IDispatch* argument = local.dispatch("argument");
    const long baseline = local.refs("argument");
    DispatchPtr settings = child("Settings");
    struct Case {
        IDispatch* target;
        const char* member;
    };
    // The four cases end at different points: Echo succeeds, Missing fails at the name look-up,
    // Gone reports a missing member and Closing fails with a server error.
    const Case cases[] = {{settings.get(), "Echo"}, {settings.get(), "Missing"}, {app.get(), "Gone"}, {app.get(), "Closing"}};
    for (const Case& c : cases) {
        std::vector<Variant> args;
        // Passing the same object twice makes each call hold two references, so releasing just one
        // of them shows up as a difference of 1.
        args.push_back(Variant::object(argument));
        args.push_back(Variant::object(argument));
        (void)dispatch_invoke(c.target, c.member, kCallMethod, std::move(args));
        // The count has to be back at the baseline before the next case starts, so that a leftover
        // reference is reported against the member that caused it.
        EXPECT_TRUE(pump_until([&] { return local.refs("argument") == baseline; }))
            << c.member << ": " << local.refs("argument") - baseline << " references left";
    }
    const auto echoes = invokes("Echo");
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0]["args"], json::parse(R"([{"type":"dispatch"},{"type":"dispatch"}])"));
}

TEST_F(Remote, DelayedMemberAnswersAfterItsDelay) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get_int(app.get(), "Slow").value_or(0), 1);
    // The bound lies 10 ms under the 300 ms delay of Slow, which leaves room for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
