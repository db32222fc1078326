// The cursor set of a skin built with the real cursor functions, and SystemCursors driving
// SetSystemCursor and SPI_SETCURSORS. Wine accepts SetSystemCursor without changing anything and
// refuses SPI_SETCURSORS, so the refused reload is what the restore path meets here.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "base/utf.h"
#include "system_cursor/cursor_handle.h"
#include "system_cursor/cursor_set.h"
#include "system_cursor/image.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/system_cursors.h"
#include "system_cursor/test_window_win.h"
#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

namespace fs = std::filesystem;
using cursor_protocol::NativeSkinRequest;
using cursor_protocol::SkinData;
using test::Bytes;

fs::path scratch() {
    fs::path dir = fs::temp_directory_path() / "tamberlo-native-cursor";
    fs::create_directories(dir);
    return dir;
}

std::string write(const std::string& name, const Bytes& bytes) {
    fs::path p = scratch() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()),
                                                    name.size()));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

SkinData plain_skin(const std::string& path, double side, double ox, double oy) {
    SkinData s;
    s.normal = path;
    s.size = side;
    s.offset_x = ox;
    s.offset_y = oy;
    return s;
}

base::Result<native_bitmap::CursorBitmap> bitmap_of(const OwnedCursor& c) {
    return native_bitmap::read_cursor_bitmap(reinterpret_cast<HCURSOR>(c.get()));
}

size_t errors_containing(const base::log::Capture& log, std::string_view text) {
    size_t n = 0;
    for (auto& l : log.lines())
        n += l.level == base::log::Level::Error && l.message.find(text) != std::string::npos;
    return n;
}

TEST(CursorSetWin, PlainSkinKeepsItsPixelsThroughWindows) {
    const RgbaImage img = test::arrow(64, 0x3366CC);
    // Non-ASCII name: the path crosses to Windows as UTF-16.
    const std::string path = write("zeiger-\xc3\xa4.png", *encode_png(img));
    auto set = prepare_cursor_set(plain_skin(path, 64, 32, 16), 48);
    ASSERT_TRUE(set) << set.error();
    ASSERT_EQ(set->size(), 3u);
    EXPECT_EQ(set->at(0).id, 32512u);
    EXPECT_EQ(set->at(1).id, 32649u);
    EXPECT_EQ(set->at(2).id, 32650u);

    auto expected = cursor_pixels_from_rgba(img, 32, 16, 64, 48);
    ASSERT_TRUE(expected);
    for (auto& entry : *set) {
        auto b = bitmap_of(entry.cursor);
        ASSERT_TRUE(b) << b.error();
        EXPECT_EQ(b->width, 257u);
        EXPECT_EQ(b->height, 257u);
        EXPECT_EQ(b->bits_per_pixel, 32);
        EXPECT_EQ(b->hotspot_x, 24u);
        EXPECT_EQ(b->hotspot_y, 12u);
        EXPECT_EQ(b->colour, expected->bgra);
        // Windows does not keep the padding bits at the end of each mask row.
        ASSERT_EQ(b->mask.size(), expected->mask.size());
        size_t differing = 0;
        for (uint32_t y = 0; y < 257; ++y)
            for (uint32_t x = 0; x < 257; ++x) {
                const size_t at = size_t(y) * expected->mask_stride + x / 8;
                const uint8_t bit = uint8_t(0x80 >> (x % 8));
                differing += (b->mask[at] & bit) != (expected->mask[at] & bit);
            }
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_NE(set->at(0).cursor.get(), set->at(1).cursor.get());
}

TEST(CursorSetWin, PackFromPngCurAndAni) {
    const std::string arrow = write("pack-arrow.png", *encode_png(test::arrow(32, 0xFF0000)));
    const std::string beam =
        write("pack-beam.CUR", test::cur_file(test::arrow(32, 0x00FF00), 2, 3));
    test::Ani ani;
    ani.frames = {test::cur_file(test::arrow(32, 0x0000FF), 1, 1),
                  test::cur_file(test::arrow(32, 0xFFFF00), 1, 1)};
    ani.steps = 2;
    ani.rate = std::vector<uint32_t>{6, 6};
    const std::string wait = write("pack-wait.ani", test::ani_file(ani));

    SkinData skin;
    skin.native_pack =
        cursor_protocol::NativePackMap{{"Arrow", arrow}, {"IBeam", beam}, {"Wait", wait}};
    skin.native_hotspots = {{"IBeam", {0.5, 0.5}}, {"Arrow", {2.0, 0.0}}};
    auto set = prepare_cursor_set(skin, 48);
    ASSERT_TRUE(set) << set.error();
    ASSERT_EQ(set->size(), 3u);
    EXPECT_EQ(set->at(0).id, 32512u);
    EXPECT_EQ(set->at(1).id, 32514u);
    EXPECT_EQ(set->at(2).id, 32513u);
    for (auto& entry : *set) {
        auto b = bitmap_of(entry.cursor);
        ASSERT_TRUE(b) << entry.id << ": " << b.error();
        EXPECT_EQ(b->width, 257u) << entry.id;
    }
    // Arrow's override is outside the image: the default hot spot, its top-left pixel.
    EXPECT_EQ(bitmap_of(set->at(0).cursor)->hotspot_x, 0u);
    EXPECT_EQ(bitmap_of(set->at(2).cursor)->hotspot_x, 24u);
    EXPECT_EQ(bitmap_of(set->at(2).cursor)->hotspot_y, 24u);

    // A broken file on the last role: our reader refuses it before Windows sees it, and nothing
    // survives.
    const std::string junk = write("pack-junk.cur", Bytes(64, 0x55));
    skin.native_pack->emplace("Person", junk);
    auto broken = prepare_cursor_set(skin, 48);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Not an icon or cursor file");

    // Missing files with names outside the ANSI code page fail with a text, for every kind.
    for (const char* name :
         {"fehlt-\xe2\x86\x97.png", "fehlt-\xe2\x86\x97.cur", "fehlt-\xe2\x86\x97.ani"}) {
        SkinData missing;
        missing.native_pack =
            cursor_protocol::NativePackMap{{"Arrow", (scratch() / "x").generic_string() + name}};
        auto r = prepare_cursor_set(missing, 48);
        ASSERT_FALSE(r) << name;
        EXPECT_FALSE(r.error().empty());
    }
}

TEST(CursorSetWin, EncryptedSkinIsDecryptedWithTheBuildKey) {
    const std::string dir = env("NATIVE_CURSOR_ENCRYPTED");
    ASSERT_FALSE(dir.empty());
    SkinData skin = plain_skin(dir + "/skins/pointer.webp", 32, 0, 0);
    skin.encrypted = true;
    auto set = prepare_cursor_set(skin, 64);
    ASSERT_TRUE(set) << set.error();
    auto b = bitmap_of(set->at(0).cursor);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 257u);
    EXPECT_EQ(b->colour[3], 255);  // the image's top-left pixel is opaque

    // The same record unencrypted reads the .webp file itself, here a PNG recognised by content.
    auto source = prepare_cursor_set(
        plain_skin(env("NATIVE_CURSOR_SOURCE") + "/skins/pointer.webp", 32, 0, 0), 64);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(bitmap_of(source->at(0).cursor)->colour, b->colour);

    // The encrypted file read as a plain one is no image.
    auto wrong = prepare_cursor_set(plain_skin(dir + "/skins/pointer.png", 32, 0, 0), 64);
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().starts_with("Image decoding failed")) << wrong.error();
}

TEST(SystemCursorsWin, AppliesHidesAndMeetsTheRefusedReloadOnce) {
    const std::string path = write("applied.png", *encode_png(test::arrow(64, 0xCC3300)));
    const SkinData skin = plain_skin(path, 64, 0, 0);
    base::log::Capture log;
    {
        SystemCursors cursors;
        auto inactive =
            serve_native_skin_request(cursors, false, NativeSkinRequest::Skin{skin}, {}, 48, true);
        ASSERT_FALSE(inactive.result);
        EXPECT_EQ(inactive.result.error(), "The Windows cursor replacement mode is inactive");

        auto served =
            serve_native_skin_request(cursors, true, NativeSkinRequest::Skin{skin}, {}, 48, true);
        ASSERT_TRUE(served.result) << served.result.error();
        EXPECT_EQ(served.store->first, skin);
        EXPECT_EQ(cursors.applied(), AppliedCursors::Skinned);
        EXPECT_EQ(cursors.applied_size(), 48u);

        // The overlay tick restores on every tick; a refused reload is tried again later, not
        // every tick, and logged once.
        for (int i = 0; i < 200; ++i) cursors.restore();
        const bool reload_works = cursors.applied() == AppliedCursors::Scheme;
        if (reload_works) {
            EXPECT_FALSE(cursors.scheme_dirty());
        } else {
            EXPECT_EQ(cursors.applied(), AppliedCursors::Skinned);
            EXPECT_TRUE(cursors.scheme_dirty());
            EXPECT_EQ(errors_containing(log, "Could not reload the Windows cursor scheme: "), 1u);
            auto none = cursors.set_skin(std::nullopt, 48, true);
            ASSERT_FALSE(none);
            EXPECT_EQ(none.error(), "Could not reload the Windows cursor scheme");
            EXPECT_FALSE(cursors.set_windows_cursor_visible(true));
            EXPECT_EQ(errors_containing(log, "Could not reload the Windows cursor scheme: "), 1u);
        }
        for (auto& l : log.lines()) {
            if (l.message.starts_with("Could not reload")) {
                EXPECT_EQ(l.target, "system_cursor");
                EXPECT_TRUE(l.message.ends_with(")")) << l.message;  // "... (0x8007XXXX)"
            }
        }
    }
    // Hiding needs the scheme back first; a fresh record starts from it.
    SystemCursors fresh;
    EXPECT_TRUE(fresh.set_windows_cursor_visible(false));
    EXPECT_EQ(fresh.applied(), AppliedCursors::Hidden);
}

TEST(SystemCursorsWin, TheArrowWeBuildIsTheCursorGetCursorInfoReports) {
    // Wine's SetSystemCursor accepts the cursor without showing it, so the built Arrow is made the
    // current cursor directly, which is what the system does with a replaced Arrow.
    // The pointer over a window of ours, in the foreground.
    HWND window = testing::foreground_window_under_pointer(L"TamberloNativeCursorTest");
    ASSERT_NE(window, nullptr) << ::GetLastError();
    const std::string path = write("shown.png", *encode_png(test::arrow(64, 0x22AA22)));
    auto set = prepare_cursor_set(plain_skin(path, 64, 8, 4), 32);
    ASSERT_TRUE(set) << set.error();
    HCURSOR arrow = reinterpret_cast<HCURSOR>(set->at(0).cursor.get());
    HCURSOR previous = ::SetCursor(arrow);
    ::ShowCursor(TRUE);
    CURSORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetCursorInfo(&info));
    EXPECT_EQ(info.hCursor, arrow);
    EXPECT_EQ(info.flags & CURSOR_SHOWING, DWORD{CURSOR_SHOWING});
    auto b = native_bitmap::read_cursor_bitmap(info.hCursor);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 257u);
    EXPECT_EQ(b->hotspot_x, 4u);
    EXPECT_EQ(b->hotspot_y, 2u);
    ::SetCursor(previous);
    ::DestroyWindow(window);
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count_of(const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs the rig (the pipe's server, named as the main program) and returns its answers file and
// what the overlay program logged meanwhile.
struct RigRun {
    std::string answers;
    std::string log;
};

RigRun run_rig(const std::string& mode) {
    const std::string rig = env("NATIVE_CURSOR_RIG");
    EXPECT_FALSE(rig.empty()) << "the build sets NATIVE_CURSOR_RIG beside the overlay program";
    if (rig.empty()) return {};
    const std::string skin = write("piped.png", *encode_png(test::arrow(64, 0x8844CC)));
    const std::string blank = write("blank-arrow.cur", test::cur_file(test::image(32, 32), 0, 0));
    const fs::path answers = scratch() / "answers.txt";
    fs::remove(answers);
    const fs::path log_file = fs::path(base::widen(env("LOCALAPPDATA"))) /
                              L"com.dervaniapp.desktop" / L"logs" / L"tamberlo-cursor.log";
    std::error_code ec;
    const auto log_start = fs::exists(log_file) ? fs::file_size(log_file, ec) : 0;

    std::wstring command = L"\"" + base::widen(rig) + L"\" \"" + answers.wstring() + L"\" \"" +
                           base::widen(skin) + L"\" \"" + base::widen(blank) + L"\"" +
                           (mode.empty() ? L"" : L" " + base::widen(mode));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(started) << ::GetLastError();
    if (!started) return {};
    const DWORD waited = ::WaitForSingleObject(pi.hProcess, 240000);
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    const std::string log = read_text(log_file);
    return {read_text(answers), log.substr(std::min<size_t>(log_start, log.size()))};
}

void expect_served(const std::string& text) {
    EXPECT_NE(text.find("client is the overlay: yes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("overlay mode: error: The Windows cursor replacement mode is inactive\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("skin: ok\n"), std::string::npos) << text;
    EXPECT_NE(text.find("size: ok\n"), std::string::npos) << text;
    EXPECT_NE(text.find("missing: error: Could not prepare the system cursor skin: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("blank arrow: error: Could not prepare the system cursor skin: Cursor must have visible pixels\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("overlay ended: yes"), std::string::npos) << text;
}

TEST(OverlayProgramWin, AnswersNativeSkinRequestsOverThePipe) {
    const RigRun run = run_rig("");
    expect_served(run.answers);
    // On its way out the overlay program restores the scheme; Wine refuses, and that is logged
    // once however often it is retried.
    EXPECT_EQ(count_of(run.log, "Could not reload the Windows cursor scheme: "), 1u) << run.log;
}

// The server refuses a client it did not start and listens again: the overlay program, which
// met the busy pipe meanwhile, waits for it, connects and is served from Init on.
TEST(OverlayProgramWin, ConnectsAfterTheServerRefusedAWrongClient) {
    const RigRun run = run_rig("wrong-client-first");
    EXPECT_NE(run.answers.find("first client: the wrong one\n"), std::string::npos) << run.answers;
    expect_served(run.answers);
    EXPECT_NE(run.log.find("The cursor pipe is busy; waiting for it"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace system_cursor
