/*
 * Pins the exact text of an error with and without a message, the zero padding of small codes, and
 * the mapping from Win32 codes to HRESULTs.
 */
#include "d2d/error.h"

#include <gtest/gtest.h>

namespace d2d {
namespace {

TEST(WindowsError, TextIsMessageThenCodeOrTheCodeAlone) {
    EXPECT_EQ((WindowsError{e_fail, "skin file could not be decrypted"}).text(),
              "skin file could not be decrypted (0x80004005)");
    EXPECT_EQ((WindowsError{e_fail, ""}).text(), "0x80004005");
    EXPECT_EQ(empty_error().text(), "0x00000000");
    EXPECT_EQ((WindowsError{0x0000ABCD, "x"}).text(), "x (0x0000ABCD)");
}

TEST(WindowsError, Win32CodesBecomeHresults) {
    EXPECT_EQ(WindowsError::hresult_from_win32(2), static_cast<int32_t>(0x80070002u));
    // 1400 is 0x578, which lands in the low four digits.
    EXPECT_EQ(WindowsError::hresult_from_win32(1400), static_cast<int32_t>(0x80070578u));
    // Success stays 0 and gains no failure bits.
    EXPECT_EQ(WindowsError::hresult_from_win32(0), 0);
    EXPECT_EQ(hresult_hex(WindowsError::hresult_from_win32(87)), "0x80070057");
}

}  // namespace
}  // namespace d2d
