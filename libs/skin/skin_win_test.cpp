// Skin files read through the Windows file API under Wine: Z: paths, UTF-8 names, sharing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "skin/skin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts to wide characters first, so the name does not depend on how the library reads narrow
// strings.
std::filesystem::path wide_path(const std::string& utf8) { return base::widen(utf8); }

std::string env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(wide_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads the key anew on each call and throws if the file is missing or malformed, since an empty
// string is no key.
skin::Key test_key() {
    std::string hex;
    std::ifstream(wide_path(env("SKIN_TEST_SOURCE") + "/test-key.hex")) >> hex;
    auto key = skin::parse_key_hex(hex);
    if (!key) throw std::runtime_error("bad test key");
    return *key;
}

TEST(SkinWin, ToolOutputDecryptsThroughTheWindowsFileApi) {
    const std::string encrypted = env("SKIN_TEST_ENCRYPTED");
    const std::string source = env("SKIN_TEST_SOURCE");
    for (const char* record : {"dot.png", "folder.webp/arrow.webp"}) {
        SCOPED_TRACE(record);
        // Joins with forward slashes, which the Windows file API accepts as separators.
        auto plain = skin::decrypt_file(encrypted + "/" + skin::encrypted_image_path(record), test_key());
        ASSERT_TRUE(plain.has_value()) << plain.error();
        EXPECT_EQ(*plain, read_bytes(source + "/images/" + record));
    }
}

TEST(SkinWin, NonAsciiNameWhileAnotherProcessHoldsItOpenForWriting) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
    // The temporary path already ends in a backslash. The name adds a space, a two-byte and a
    // three-byte UTF-8 character, so a wrong conversion would look for another file.
    const std::string path = base::narrow(temp) + "skin caf\xc3\xa9 \xe2\x98\x85.png";
    const Bytes sealed = read_bytes(env("SKIN_TEST_ENCRYPTED") + "/dot.png");

    // A writer that shares everything, as an editor or copier might hold the file.
    base::win::UniqueFileHandle writer(::CreateFileW(
        base::widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    DWORD written = 0;
    // The content is written through the handle that stays open, so the read below sees data from
    // a writer that has not closed the file.
    ASSERT_TRUE(::WriteFile(writer.get(), sealed.data(), static_cast<DWORD>(sealed.size()), &written, nullptr));

    // This works only because read_file shares write access as well; without that flag the open
    // would fail with a sharing violation.
    auto plain = skin::decrypt_file(path, test_key());
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(*plain, read_bytes(env("SKIN_TEST_SOURCE") + "/images/dot.png"));
    // Released before the delete, because Windows keeps a deleted file's name until its last
    // handle is closed.
    writer.reset();
    ::DeleteFileW(base::widen(path).c_str());
}

TEST(SkinWin, ErrorTexts) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::string dir = base::narrow(temp);

    auto missing = skin::decrypt_file(dir + "no-such-skin.png", test_key());
    ASSERT_FALSE(missing.has_value());
    // Only the ending is compared, as the wording in front of it depends on the system and its
    // language. The next check makes sure there is some wording.
    EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();
    EXPECT_GT(missing.error().size(), std::string(" (os error 2)").size()) << "no system text";

    const std::string short_path = dir + "short-skin.png";
    // The temporary stream closes at the end of this statement, so all five bytes are in the file
    // before it is read. Five is fewer than the 12 of a nonce.
    std::ofstream(wide_path(short_path), std::ios::binary) << "12345";
    auto short_file = skin::decrypt_file(short_path, test_key());
    ASSERT_FALSE(short_file.has_value());
    EXPECT_EQ(short_file.error(), "failed to fill whole buffer");
    ::DeleteFileW(base::widen(short_path).c_str());
}

}  // namespace
