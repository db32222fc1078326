/*
 * Tests decryption, file reading, path naming and key parsing. Inputs come from published GCM
 * vectors, from a local encryptor that calls libgcrypt directly, and from files written by the
 * build's tool. File tests share a fixture that gives them a temporary folder and deletes it
 * afterwards. Expected error texts are spelled out here instead of using the header's constants,
 * so a changed text makes a test fail.
 */
#include "skin/skin.h"

#include "skin/read_file.h"

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time, so "cafe" gives the bytes 0xca and 0xfe. A single digit left at the
// end is ignored, and an empty string gives no bytes.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Goes through the library's own parser and throws on a bad key, which GoogleTest reports as a
// failure of the running test.
skin::Key key_from_hex(std::string_view hex) {
    auto key = skin::parse_key_hex(hex);
    if (!key) throw std::runtime_error("bad test key");
    return *key;
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Throwing on an unset variable makes the test fail with its name, where a null pointer could not
// be turned into a string.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// Encrypts independently of the code under test, as the skin files are written.
Bytes seal(const skin::Key& key, const Bytes& nonce, const Bytes& plain) {
    gcry_cipher_hd_t h = nullptr;
    gcry_cipher_open(&h, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0);
    // The key has to be set before the nonce, and both before any data is encrypted; the tag can
    // be fetched only after the last of it.
    gcry_cipher_setkey(h, key.data(), key.size());
    gcry_cipher_setiv(h, nonce.data(), nonce.size());
    Bytes body(plain.size());
    if (!plain.empty()) gcry_cipher_encrypt(h, body.data(), body.size(), plain.data(), plain.size());
    std::uint8_t tag[16];
    gcry_cipher_gettag(h, tag, sizeof tag);
    gcry_cipher_close(h);
    // The nonce, the encrypted body and the tag are joined in the order in which decrypt takes
    // them apart.
    Bytes file = nonce;
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), tag, tag + 16);
    return file;
}

// AES-256 cases with a 96-bit IV and no associated data from the GCM test vectors of
// NIST SP 800-38D (the original GCM paper, test cases 13 to 15).
struct Vector {
    const char* name;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
    const char* tag;
};
// The bit-flip test picks its file as vectors[2], so inserting or reordering entries changes what
// that test covers.
const Vector vectors[] = {
    {"empty", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"one_block", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"four_blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

// Joins the parts of a vector into one file as decrypt expects it: 12 bytes of nonce, the
// ciphertext, then 16 bytes of tag. For "empty" that makes 28 bytes.
Bytes vector_file(const Vector& v) {
    Bytes file = from_hex(v.iv);
    for (const char* part : {v.cipher, v.tag}) {
        Bytes bytes = from_hex(part);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

TEST(SkinDecrypt, KnownAnswerVectors) {
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.name);
        auto plain = skin::decrypt(vector_file(v), key_from_hex(v.key));
        ASSERT_TRUE(plain.has_value()) << plain.error();
        EXPECT_EQ(*plain, from_hex(v.plain));
    }
}

// Flips one bit at a time in nonce, ciphertext and tag. The file has 12 + 64 + 16 = 92 bytes, so
// the loop makes 736 attempts, each on a fresh copy.
TEST(SkinDecrypt, EverySingleBitFlipIsRefused) {
    const Vector& v = vectors[2];
    const skin::Key key = key_from_hex(v.key);
    const Bytes file = vector_file(v);
    for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
        Bytes altered = file;
        // Bit 13, for example, is bit 5 of byte 1.
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        auto result = skin::decrypt(altered, key);
        ASSERT_FALSE(result.has_value()) << "bit " << bit;
        ASSERT_EQ(result.error(), "skin file could not be decrypted") << "bit " << bit;
    }
}

class SkinFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("skin_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the path as a string, ready to hand to the functions under test.
    std::string put(const std::string& name, const Bytes& bytes) {
        write_bytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }
    fs::path dir_;
};

TEST_F(SkinFiles, ErrorsAndResults) {
    const skin::Key key = key_from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // Differs from the first key only in its first byte.
    const skin::Key other = key_from_hex("ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes nonce = from_hex("0f0e0d0c0b0a090807060504");
    const Bytes plain = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    const Bytes sealed = seal(key, nonce, plain);
    Bytes tampered_tag = sealed;
    tampered_tag.back() ^= 0x80;
    // The sealed file has 12 + 21 + 16 = 49 bytes. With the last one gone, the final 16 bytes
    // start one byte earlier, so the last ciphertext byte is taken as the start of the tag.
    const Bytes truncated(sealed.begin(), sealed.end() - 1);
    Bytes appended = sealed;
    // One byte more moves the split the other way: the first tag byte is then read as ciphertext.
    appended.push_back(0);

    struct Case {
        const char* name;
        Bytes file;
        skin::Key key;
        const char* error;  // nullptr: decrypts to `expect`
        Bytes expect;
    };
    // The lengths sit on the edges of the format: 11 is one short of a nonce, 12 is a nonce with
    // nothing after it, and 27 is one short of nonce plus tag. The valid file with empty plaintext
    // has exactly 28.
    const Case cases[] = {
        {"empty_file", {}, key, "failed to fill whole buffer", {}},
        {"short_nonce", Bytes(11, 7), key, "failed to fill whole buffer", {}},
        {"nonce_only", Bytes(12, 7), key, "skin file could not be decrypted", {}},
        {"shorter_than_tag", Bytes(27, 7), key, "skin file could not be decrypted", {}},
        {"wrong_key", sealed, other, "skin file could not be decrypted", {}},
        {"truncated_file", truncated, key, "skin file could not be decrypted", {}},
        {"byte_appended", appended, key, "skin file could not be decrypted", {}},
        {"tampered_tag", tampered_tag, key, "skin file could not be decrypted", {}},
        {"valid", sealed, key, nullptr, plain},
        {"valid_empty_plaintext", seal(key, nonce, {}), key, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, so names must be unique and usable in a path.
        auto result = skin::decrypt_file(put(c.name, c.file), c.key);
        if (c.error != nullptr) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, c.expect);
        }
    }
}

TEST_F(SkinFiles, InputOutputErrorsCarryTheSystemText) {
    // The key's value plays no part, since both calls fail before decryption starts.
    const skin::Key key{};
    auto missing = skin::decrypt_file((dir_ / "missing.png").string(), key);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // A folder can be opened for reading, so this reaches the reader's own directory check.
    auto folder = skin::decrypt_file(dir_.string(), key);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST_F(SkinFiles, FilesOverTheSizeLimitAreRefusedUnread) {
    const std::string path = put("big.png", Bytes(11, 1));
    // Calls the reader directly, because decrypt_file has a fixed limit of 64 MiB. The limit is
    // inclusive: 11 bytes are refused at 10 and accepted at 11.
    auto refused = skin::detail::read_file(path, 10);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "skin file is larger than 10 bytes");
    auto read = skin::detail::read_file(path, 11);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->size(), 11u);
}

TEST(SkinNames, WebpBecomesPngEverywhereAndOnlyInLowerCase) {
    struct Case {
        const char* path;
        const char* expect;
    } cases[] = {
        {"C:\\skins\\arrow.webp", "C:\\skins\\arrow.png"},
        {"C:\\my.webp.skins\\arrow.webp", "C:\\my.png.skins\\arrow.png"},
        {"arrow.WEBP", "arrow.WEBP"},
        {"arrow.png", "arrow.png"},
        {"arrow.webpx", "arrow.pngx"},
        {"a.webp.webp", "a.png.png"},
        {".webp", ".png"},
        {"", ""},
        {"/skins/caf\xc3\xa9.webp", "/skins/caf\xc3\xa9.png"},
    };
    // The rule replaces text and does not look for an extension, which is why "arrow.webpx" turns
    // into "arrow.pngx".
    for (const auto& c : cases) EXPECT_EQ(skin::encrypted_image_path(c.path), c.expect) << c.path;
}

TEST(SkinKey, OnlySixtyFourHexDigitsMakeAKey) {
    const std::string good = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    auto key = skin::parse_key_hex(good);
    ASSERT_TRUE(key.has_value());
    // These three positions show that the digits are taken in order, high half first, up to the
    // last byte.
    EXPECT_EQ((*key)[0], 0x00);
    EXPECT_EQ((*key)[15], 0x0f);
    EXPECT_EQ((*key)[31], 0x1f);
    // Replaces the first six digits and keeps the length at 64, so only the letter case is on
    // trial.
    std::string upper = "ABCDEF" + good.substr(6);
    ASSERT_TRUE(skin::parse_key_hex(upper).has_value());
    EXPECT_EQ((*skin::parse_key_hex(upper))[0], 0xab);

    // Covers no digits, 63, 65, and 64 characters with a letter, a space or a minus sign among
    // them. A general number parser would accept the last two forms.
    for (const std::string& bad : {std::string(), good.substr(1), good + "0", "g" + good.substr(1),
                                   " " + good.substr(1), good.substr(0, 62) + "-1"}) {
        EXPECT_FALSE(skin::parse_key_hex(bad).has_value()) << bad;
    }
}

// The files the build's encryption tool wrote with the tests' key decrypt back to the images.
TEST(SkinTool, WhatTheToolWritesTheLibraryDecrypts) {
    const fs::path encrypted = env("SKIN_TEST_ENCRYPTED");
    const fs::path source = env("SKIN_TEST_SOURCE");
    std::string hex;
    // Extraction stops at white space, so a line break at the end of the file does not become part
    // of the key.
    std::ifstream(source / "test-key.hex") >> hex;
    const skin::Key key = key_from_hex(hex);
    // The second record has the extension in its folder name too, so it is looked up as
    // "folder.png/arrow.png".
    for (const char* record : {"dot.png", "folder.webp/arrow.webp"}) {
        SCOPED_TRACE(record);
        const Bytes image = read_bytes(source / "images" / record);
        const std::string path = (encrypted / skin::encrypted_image_path(record)).string();
        // Encryption adds 28 bytes, 12 of nonce and 16 of tag, and no padding.
        EXPECT_EQ(read_bytes(path).size(), image.size() + 28);
        auto plain = skin::decrypt_file(path, key);
        ASSERT_TRUE(plain.has_value()) << plain.error();
        EXPECT_EQ(*plain, image);

        skin::Key wrong = key;
        // One changed bit in the last key byte must be enough for a refusal.
        wrong[31] ^= 1;
        EXPECT_FALSE(skin::decrypt_file(path, wrong).has_value());
    }
}

}  // namespace
