/*
 * Tests the hash, the table and the script hashes against independent sources: a Python reference
 * for SipHash, the files of the fixture's folder for the contents and the openssl command for the
 * digests. The fixture table has known files, so exact keys and counts can be expected of it; the
 * embedded table is checked for consistency with itself.
 */
#include "desktop/context/asset_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "desktop/context/siphash.h"
#include "desktop/context/test_support.h"

namespace tamberlo_desktop_lib::context {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Two digits make a byte, so "0a1f" gives 0x0a and 0x1f. "-" stands for an empty message, since
// reading with >> can't yield an empty field.
std::vector<unsigned char> from_hex(const std::string& hex) {
    std::vector<unsigned char> out;
    if (hex == "-") return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(SipHash13, MatchesIndependentReference) {
    // The script prints one row per case: both key halves, the message and both halves of the
    // expected hash, all in hex.
    const auto ref = run(std::string("python3 ") + quote(TAMBERLO_SIPHASH_REFERENCE));
    ASSERT_EQ(ref.status, 0) << "the reference failed its own check against the published vectors";
    std::istringstream lines(ref.output);
    std::string k0, k1, msg, h1, h2;
    int rows = 0;
    while (lines >> k0 >> k1 >> msg >> h1 >> h2) {
        const auto bytes = from_hex(msg);
        const Hash128 got =
            siphash13_128(std::stoull(k0, nullptr, 16), std::stoull(k1, nullptr, 16), bytes);
        EXPECT_EQ(got.h1, std::stoull(h1, nullptr, 16))
            << "message " << msg << " key " << k0 << ' ' << k1;
        EXPECT_EQ(got.h2, std::stoull(h2, nullptr, 16))
            << "message " << msg << " key " << k0 << ' ' << k1;
        ++rows;
    }
    // The loop stops quietly at a short or malformed row, so the count is what shows that the
    // whole list was compared.
    EXPECT_EQ(rows, 80);
}

// Comparing addresses, not contents, proves that the lookup ends at slot i itself. A wrong
// displacement or hash key would send some key elsewhere, where find returns null.
void expect_every_key_in_its_slot(const AssetTable& table) {
    std::set<std::string_view> seen;
    const auto entries = table.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(seen.insert(entries[i].key).second) << "duplicate key " << entries[i].key;
        const AssetEntry* found = table.find(entries[i].key);
        EXPECT_EQ(found, &entries[i])
            << entries[i].key << " does not resolve to its own slot " << i;
    }
}

TEST(AssetTable, EveryStoredKeyResolvesToItsOwnSlot) {
    expect_every_key_in_its_slot(fixture::asset_table());
    // Guards against a nearly empty fixture, for which the loop above would pass with little
    // checked.
    EXPECT_GT(fixture::asset_table().entries().size(), 330u);
    expect_every_key_in_its_slot(embedded::asset_table());
}

TEST(AssetTable, HoldsEveryFileOfTheFrontendByteForByte) {
    const AssetTable& table = fixture::asset_table();
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(fixture_dist())) {
        if (!item.is_regular_file()) continue;
        ++files;
        // Keys are paths relative to the folder, with forward slashes and a leading "/", such as
        // "/assets/index-Fx1.js".
        const std::string key = "/" + fs::relative(item.path(), fixture_dist()).generic_string();
        const auto bytes = table.get(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(*bytes, read_file(item.path())) << key;
    }
    // The loop shows that no file is missing from the table; equal counts then show that the table
    // holds nothing more.
    EXPECT_EQ(files, table.entries().size());
}

// Near misses: other letter case, a missing leading slash and an added trailing one. Keys are
// matched as they are, without normalizing.
TEST(AssetTable, UnknownAndCaseDifferentKeysAreMissing) {
    const AssetTable& table = fixture::asset_table();
    for (const char* key :
         {"/assets/INDEX-Fx1.js", "/Index.html", "index.html", "/index.html/", "/nope", ""}) {
        EXPECT_EQ(table.find(key), nullptr) << key;
        EXPECT_FALSE(table.get(key)) << key;
    }
}

TEST(AssetTable, EmptyTableFindsNothing) {
    // With no entries and no displacements the slot function must return before it divides.
    const AssetTable empty(0, {}, {}, {}, 0, {}, {});
    EXPECT_EQ(empty.find("/index.html"), nullptr);
    EXPECT_TRUE(empty.csp_hashes("/index.html").empty());
}

TEST(AssetTable, DamagedStreamIsAnErrorNotAnAnswer) {
    const AssetEntry& good = *fixture::asset_table().find("/assets/index-Fx1.js");
    std::vector<unsigned char> damaged(good.data.begin(), good.data.end());
    // XOR with 0x55 flips four bits, so the byte differs whatever it was, and the middle lies
    // clear of the stream's header and checksum.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_FALSE(inflate_entry(AssetEntry{good.key, damaged, good.size}).has_value());
    // A stream that inflates to another length than recorded is refused too.
    EXPECT_FALSE(inflate_entry(AssetEntry{good.key, good.data, good.size + 1}).has_value());
    EXPECT_TRUE(inflate_entry(good).has_value());
}

// Builds the source as the policy writes it: the raw 32-byte digest in base64, within "'sha256-"
// and a closing quote.
std::string openssl_hash(const fs::path& file) {
    const auto r = run("openssl dgst -sha256 -binary " + quote(file) + " | base64");
    EXPECT_EQ(r.status, 0);
    return "'sha256-" + trim(r.output) + "'";
}

TEST(CspHashes, EqualOpensslDigestOfEveryScriptFile) {
    // The fixture against the files it was built from.
    std::multiset<std::string> expected;
    for (const auto& item : fs::recursive_directory_iterator(fixture_dist())) {
        if (item.is_regular_file() && item.path().extension() == ".js")
            expected.insert(openssl_hash(item.path()));
    }
    const auto global = fixture::asset_table().global_hashes();
    // Multisets, because the order of the files is unspecified and two scripts with equal contents
    // give the same hash twice.
    EXPECT_EQ(std::multiset<std::string>(global.begin(), global.end()), expected);

    // The program's own table against its scripts as embedded (web/dist may be rebuilt meanwhile).
    const fs::path dir = fs::temp_directory_path() / ("tamberlo-csp-" + std::to_string(::getpid()));
    // The process number in the name keeps test runs at the same time out of each other's files.
    fs::create_directories(dir);
    std::multiset<std::string> embedded_expected;
    int n = 0;
    for (const auto& e : embedded::asset_table().entries()) {
        if (!e.key.ends_with(".js")) continue;
        const auto bytes = inflate_entry(e);
        ASSERT_TRUE(bytes.has_value());
        // Numbered names, as the keys contain slashes and would need folders of their own.
        const fs::path file = dir / (std::to_string(n++) + ".js");
        // The temporary stream is closed at the end of the statement, before openssl reads the
        // file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        embedded_expected.insert(openssl_hash(file));
    }
    fs::remove_all(dir);
    const auto embedded_global = embedded::asset_table().global_hashes();
    EXPECT_EQ(std::multiset<std::string>(embedded_global.begin(), embedded_global.end()),
              embedded_expected);
}

TEST(CspHashes, PagesAddTheHashOfEachScriptElement) {
    const AssetTable& table = fixture::asset_table();
    const auto global = table.global_hashes();
    const std::string empty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

    auto index = table.csp_hashes("/index.html");
    ASSERT_EQ(index.size(), global.size() + 1);
    EXPECT_EQ(index.back(), empty);  // the one script element has src and no text

    const fs::path dir =
        fs::temp_directory_path() / ("tamberlo-page-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The hash covers a script element's text exactly, so the second one keeps its line breaks and
    // indentation.
    std::ofstream(dir / "a") << "window.__guide = 1;";
    std::ofstream(dir / "b") << "\n  console.log(\"two\");\n";
    const std::vector<std::string> expected{openssl_hash(dir / "a"), openssl_hash(dir / "b")};
    fs::remove_all(dir);
    auto guide = table.csp_hashes("/guide.html");
    ASSERT_EQ(guide.size(), global.size() + 2);
    // The page's own hashes follow the global ones in the order of its script elements, so the
    // last two are compared in sequence.
    EXPECT_EQ(std::vector<std::string>(guide.end() - 2, guide.end()), expected);

    // A file that is no page gets only the global hashes.
    EXPECT_EQ(table.csp_hashes("/assets/index-Fx1.js").size(), global.size());
    // 32 bytes make 44 base64 characters; with 8 for "'sha256-" and 1 for the closing quote that
    // is 53.
    for (auto h : index) EXPECT_EQ(h.size(), 53u) << h;
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
