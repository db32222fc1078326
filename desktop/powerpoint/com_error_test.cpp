/*
 * Pins the error text format together with the functions that search it, so a change to how codes
 * are printed shows up here before it silently breaks the classification. The log escaping is
 * checked on its own.
 */
#include "desktop/powerpoint/com_error.h"

#include <gtest/gtest.h>

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Covers codes with and without a message. The 0x0000ABCD row fixes the padding to eight digits,
// and 0x8001010A the upper-case letters that is_busy_error searches for.
TEST(ComErrorText, MessageThenCodeInParenthesesOrTheCodeAlone) {
    struct Case {
        int32_t code;
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {kDispEUnknownName, "Unknown name.", "Unknown name. (0x80020006)"},
        {kDispEUnknownName, "", "0x80020006"},
        {kTypeETypeMismatch, "", "0x80028CA0"},
        {static_cast<int32_t>(0x80004005u), "Unspecified error", "Unspecified error (0x80004005)"},
        {0x0000ABCD, "low code", "low code (0x0000ABCD)"},
        {static_cast<int32_t>(0x8001010Au), "The message filter indicated that the application is busy.",
         "The message filter indicated that the application is busy. (0x8001010A)"},
    };
    for (const Case& c : cases) EXPECT_EQ(com_error_text(c.code, c.message), c.text) << c.text;
}

// The last case differs from the usual spelling on purpose: the member name must come out with its
// case unchanged.
TEST(ComErrorText, FailedMemberCallNamesTheMemberAsPassed) {
    EXPECT_EQ(member_error_text("Item", com_error_text(kDispEUnknownName, "Unknown name.")),
              "Item: Unknown name. (0x80020006)");
    EXPECT_EQ(member_error_text("SlideShowWindows", com_error_text(kDispEMemberNotFound, "")),
              "SlideShowWindows: 0x80020003");
    EXPECT_EQ(member_error_text("slideShowWINDOWS", "0x80004005"), "slideShowWINDOWS: 0x80004005");
}

// 0x80020005 lies between the two accepted codes and must still be refused, as must texts that
// carry no code.
TEST(IsMissingMember, OnlyMemberNotFoundAndUnknownName) {
    struct Case {
        const char* text;
        bool missing;
    };
    const Case cases[] = {
        {"Item: Unknown name. (0x80020006)", true},
        {"Item: 0x80020006", true},
        {"State: Member not found. (0x80020003)", true},
        {"0x80020003", true},
        {"State: Type mismatch. (0x80020005)", false},
        {"0x80028CA0", false},
        {"Name: Unspecified error (0x80004005)", false},
        {"MULTIPLE_SHOWS", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_missing_member(c.text), c.missing) << c.text;
}

// 0x80010105 is close to 0x8001010A in spelling but means something else, so a search for a
// shorter prefix would fail here.
TEST(IsBusyError, OnlyTheTwoRefusalsOfABusyProgram) {
    struct Case {
        const char* text;
        bool busy;
    };
    const Case cases[] = {
        {"Count: Call was rejected by callee. (0x80010001)", true},
        {"Item: 0x8001010A", true},
        {"View: The message filter indicated that the application is busy. (0x8001010A)", true},
        {"Count: 0x80010105", false},  // RPC_E_SERVERFAULT: the call ran and failed
        {"HWND: 0x800706BA", false},   // the server is gone
        {"Item: Unknown name. (0x80020006)", false},
        {"BUSY", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_busy_error(c.text), c.busy) << c.text;
}

TEST(LogSafe, ControlCharactersFromOtherProcessesAreEscaped) {
    EXPECT_EQ(log_safe("deck.pptx"), "deck.pptx");
    EXPECT_EQ(log_safe("a\nINFO forged"), "a\\nINFO forged");
    EXPECT_EQ(log_safe("a\r\tb\\c"), "a\\r\\tb\\\\c");
    // The explicit length 5 is needed because the text contains a NUL, at which a plain C string
    // would end after the x.
    EXPECT_EQ(log_safe(std::string("x\0y\x1b\x7f", 5)), "x\\x00y\\x1B\\x7F");
    // Each byte of these characters is 0x80 or above, so none of them may be taken for a control
    // character.
    EXPECT_EQ(log_safe("幻灯片放映"), "幻灯片放映");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
