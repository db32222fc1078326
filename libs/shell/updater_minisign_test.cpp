#include "shell/updater_minisign.h"

#include <gtest/gtest.h>

#include <random>

#include <unistd.h>

#include "shell/updater_fakes.h"
#include "shell/webview/protocol.h"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;
using namespace shell::updater::testing;

// Two key pairs and a signed installer of each form, made once by the minisign program.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("minisign-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ours = make_key_pair(dir, "ours");
        theirs = make_key_pair(dir, "theirs");
        std::mt19937 random(7);
        bytes.resize(300'001);
        for (auto& b : bytes) b = static_cast<char>(random());
        installer = dir / "Tamberlo_2.6.0_x64-setup.exe";
        write_file(installer, bytes);
        ASSERT_TRUE(sign(ours, installer, dir / "prehashed.minisig"));
        // Larger than libgcrypt's EdDSA s-expressions could carry whole.
        ASSERT_TRUE(sign(ours, installer, dir / "legacy.minisig", true));
        ASSERT_TRUE(sign(theirs, installer, dir / "theirs.minisig"));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static PublicKey our_key() { return *parse_public_key(read_file(ours.pub)); }

    static inline fs::path dir;
    static inline KeyPair ours, theirs;
    static inline std::string bytes;
    static inline fs::path installer;
};

// A copy of a signature with one of its parts changed.
enum class Change { None, FileByte, SignatureByte, KeyId, TrustedComment, GlobalSignatureByte, OtherKeysSignature };

struct Case {
    const char* name;
    const char* signature_file;
    Change change;
    bool accepted;
};

std::string flip_in_base64_line(const std::string& line, std::size_t byte) {
    auto raw = *webview::base64_decode(line);
    raw[byte] = static_cast<char>(raw[byte] ^ 0x01);
    return base64(raw);
}

TEST_F(Minisign, AgreesWithTheMinisignProgramOnEveryChangedPart) {
    const Case cases[] = {
        {"prehashed as signed", "prehashed.minisig", Change::None, true},
        {"legacy as signed", "legacy.minisig", Change::None, true},
        {"prehashed, a byte of the file flipped", "prehashed.minisig", Change::FileByte, false},
        {"legacy, a byte of the file flipped", "legacy.minisig", Change::FileByte, false},
        {"prehashed, a byte of the signature flipped", "prehashed.minisig", Change::SignatureByte, false},
        {"legacy, a byte of the signature flipped", "legacy.minisig", Change::SignatureByte, false},
        {"prehashed, another key id", "prehashed.minisig", Change::KeyId, false},
        {"prehashed, the trusted comment changed", "prehashed.minisig", Change::TrustedComment, false},
        {"legacy, the trusted comment changed", "legacy.minisig", Change::TrustedComment, false},
        {"prehashed, the global signature flipped", "prehashed.minisig", Change::GlobalSignatureByte, false},
        {"another key's signature", "theirs.minisig", Change::OtherKeysSignature, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = bytes;
        auto sig_text = read_file(dir / c.signature_file);
        std::vector<std::string> lines;
        std::istringstream in(sig_text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 4u);
        switch (c.change) {
        case Change::None:
        case Change::OtherKeysSignature: break;
        case Change::FileByte: file[file.size() / 2] ^= 0x20; break;
        case Change::SignatureByte: lines[1] = flip_in_base64_line(lines[1], 40); break;
        case Change::KeyId: lines[1] = flip_in_base64_line(lines[1], 3); break;
        case Change::TrustedComment: lines[2] = lines[2].substr(0, lines[2].size() - 1) + "X"; break;
        case Change::GlobalSignatureByte: lines[3] = flip_in_base64_line(lines[3], 10); break;
        }
        const auto changed_file = dir / "changed" / installer.filename();  // the name the comment carries
        const auto changed_sig = dir / "changed.minisig";
        fs::create_directories(changed_file.parent_path());
        write_file(changed_file, file);
        write_file(changed_sig, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");

        EXPECT_EQ(minisign_accepts(ours.pub, changed_file, changed_sig), c.accepted) << "the minisign program";
        auto signature = parse_signature(read_file(changed_sig));
        const bool ours_accepts = signature && verify(our_key(), *signature, file).has_value();
        EXPECT_EQ(ours_accepts, c.accepted) << "our verification";
    }
}

TEST_F(Minisign, ReadsBothFormsAndTheTrustedCommentNamingTheFile) {
    auto prehashed = parse_signature(read_file(dir / "prehashed.minisig"));
    auto legacy = parse_signature(read_file(dir / "legacy.minisig"));
    ASSERT_TRUE(prehashed) << prehashed.error();
    ASSERT_TRUE(legacy) << legacy.error();
    EXPECT_TRUE(prehashed->prehashed);
    EXPECT_FALSE(legacy->prehashed);
    EXPECT_NE(prehashed->trusted_comment.find("file:Tamberlo_2.6.0_x64-setup.exe"), std::string::npos);
    EXPECT_EQ(prehashed->key_id, our_key().key_id);
    // The key id as minisign prints it in the public key's comment.
    EXPECT_NE(read_file(ours.pub).find(key_id_text(our_key().key_id)), std::string::npos);
}

TEST(MinisignKeyId, IsWrittenAsOneHexNumberWithoutLeadingZeros) {
    struct Case {
        KeyId id;  // little-endian, as stored
        const char* text;
    };
    for (const Case& c : {Case{{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, "123456789ABCDEF"},
                          Case{{0x10, 0, 0, 0, 0, 0, 0, 0xF0}, "F000000000000010"},
                          Case{{0x05, 0, 0, 0, 0, 0, 0, 0}, "5"},
                          Case{{}, "0"}}) {
        EXPECT_EQ(key_id_text(c.id), c.text);
    }
}

TEST_F(Minisign, TakesTheBase64FormsOfTheKeyAndTheSignature) {
    auto key = parse_public_key_base64(base64(read_file(ours.pub)));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->key, our_key().key);
    auto signature = parse_signature(base64(read_file(dir / "prehashed.minisig")));
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_TRUE(verify(*key, *signature, bytes));
}

TEST_F(Minisign, RefusesASecretKeyFileAndTextsThatAreNoKey) {
    const std::string secret = read_file(ours.sec);
    for (const auto& text : {secret, base64(secret), std::string(""), std::string("untrusted comment: x\n"),
                             std::string("untrusted comment: x\nRWQL8nzz\n")}) {
        auto key = text == base64(secret) ? parse_public_key_base64(text) : parse_public_key(text);
        EXPECT_FALSE(key) << text.substr(0, 40);
    }
    EXPECT_FALSE(minisign_accepts(ours.sec, installer, dir / "prehashed.minisig")) << "the program agrees";
}

TEST_F(Minisign, AnotherKeysSignatureIsRefusedBeforeAByteIsRead) {
    auto signature = parse_signature(read_file(dir / "theirs.minisig"));
    ASSERT_TRUE(signature);
    auto started = Verifier::start(our_key(), *signature);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(key_id_text(signature->key_id)), std::string::npos) << started.error();
}

TEST_F(Minisign, StreamedInUnevenPiecesItAgreesWithTheWholeFileAndGivesItsDigest) {
    for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
        SCOPED_TRACE(name);
        auto signature = parse_signature(read_file(dir / name));
        auto verifier = Verifier::start(our_key(), *signature);
        ASSERT_TRUE(verifier) << verifier.error();
        std::size_t at = 0;
        for (std::size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
            const auto n = std::min(piece, bytes.size() - at);
            ASSERT_TRUE(verifier->update(bytes.data() + at, n));
            at += n;
        }
        ASSERT_TRUE(verifier->finish());
        Blake2b512 whole;
        whole.update(bytes.data(), bytes.size());
        EXPECT_EQ(verifier->digest(), whole.finish());
        EXPECT_FALSE(verifier->finish()) << "a spent verifier refuses";
    }
}

}  // namespace
}  // namespace shell::updater
