// The Win32 side of SystemCursors: SetSystemCursor, CreateCursor and SPI_SETCURSORS.

#include <windows.h>

#include <array>

#include "system_cursor/system_cursors.h"
#include "system_cursor/win_error.h"

namespace system_cursor {

namespace {

// Deleter for the handles OwnedCursor still owns; a released handle never reaches it.
void destroy_cursor(OwnedCursor::Handle handle) noexcept {
    ::DestroyCursor(reinterpret_cast<HCURSOR>(handle));
}

class Win32CursorApi final : public CursorApi {
public:
    // The qualified call is needed: inside the class the bare name finds this member, which would
    // call itself without end.
    base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin,
                                               uint32_t size) override {
        return system_cursor::prepare_cursor_set(skin, size);
    }

    base::Status set_system_cursor(OwnedCursor cursor, uint32_t id) override {
        // The system takes the handle over; it is never touched again, even when the call fails.
        auto handle = reinterpret_cast<HCURSOR>(cursor.release());
        ::SetLastError(0);
        // The last error is cleared before the call, so a failure that sets none is reported as
        // E_FAIL and not with a stale code.
        if (!::SetSystemCursor(handle, id)) return base::fail(last_error_text());
        return {};
    }

    // Each mask has one bit per pixel: 32 x 32 / 8 = 128 bytes. AND bits of 1 keep the screen and
    // XOR bits of 0 change nothing, so the cursor is fully transparent.
    base::Result<OwnedCursor> create_blank_cursor() override {
        static constexpr auto kAnd = [] {
            std::array<BYTE, 128> bytes{};
            bytes.fill(0xFF);
            return bytes;
        }();
        static constexpr std::array<BYTE, 128> kXor{};
        ::SetLastError(0);
        HCURSOR cursor = ::CreateCursor(nullptr, 0, 0, 32, 32, kAnd.data(), kXor.data());
        if (cursor == nullptr) return base::fail(last_error_text());
        return OwnedCursor(reinterpret_cast<OwnedCursor::Handle>(cursor), destroy_cursor);
    }

    // SPI_SETCURSORS makes Windows load the user's cursors again, which undoes every
    // SetSystemCursor replacement at once.
    base::Status reload_cursor_scheme() override {
        ::SetLastError(0);
        if (!::SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, 0))
            return base::fail(last_error_text());
        return {};
    }

    Clock::time_point now() override { return Clock::now(); }
};

}  // namespace

std::unique_ptr<CursorApi> win32_cursor_api() {
    return std::make_unique<Win32CursorApi>();
}

SystemCursors::SystemCursors() : SystemCursors(win32_cursor_api()) {}

}  // namespace system_cursor
