/*
 * Reads minisign keys and signatures and checks files against them, with libgcrypt doing the
 * hashing and curve arithmetic. A Verifier is started with a parsed key and signature, fed the
 * file in pieces and finished once. Starting it already proves the trusted comment; finishing
 * proves the file, either through its BLAKE2b-512 digest or, in the legacy form, through a SHA-512
 * challenge that ran over the file itself. The digest is computed in both forms, so callers can
 * compare a later reading of the file with it.
 */
#include "shell/updater_minisign.h"

#include <gcrypt.h>

#include "base/gcrypt_init.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <mutex>
#include <vector>

#include "shell/webview/protocol.h"

namespace shell::updater {

namespace {

using base::init_gcrypt;

std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// Blank lines are dropped, so the parsers can count lines whatever the line endings or trailing
// newlines. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim_line(text.substr(0, end));
        if (!line.empty()) out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends with the space, so cutting off this prefix leaves exactly the comment's own text.
constexpr std::string_view kTrusted = "trusted comment: ";

// A text that is not a minisign file may be the Base64 text of one.
std::string unwrap(std::string_view text) {
    auto lines = lines_of(text);
    // A single line that is not a comment is tried as Base64. If it does not decode, the text goes
    // back unchanged and the caller's line count refuses it.
    if (lines.size() == 1 && !lines[0].starts_with(kUntrusted)) {
        if (auto decoded = webview::base64_decode(lines[0])) return *decoded;
    }
    return std::string(text);
}

// Ed25519 verification on libgcrypt's curve arithmetic: [S]B = R + [k]A with
// k = SHA-512(R || A || message). Its EdDSA s-expressions cannot carry a large message (values near
// 64 KiB come out wrong), and this way the message is streamed into the hash instead.
struct Sha512 {
    gcry_md_hd_t hd = nullptr;
    Sha512() {
        init_gcrypt();
        if (gcry_md_open(&hd, GCRY_MD_SHA512, 0)) throw std::runtime_error("SHA-512 is not available");
    }
    ~Sha512() { gcry_md_close(hd); }
    // The handle is closed in the destructor, so a copy would close it twice.
    Sha512(const Sha512&) = delete;
    Sha512& operator=(const Sha512&) = delete;
    void update(const void* data, std::size_t size) {
        if (size) gcry_md_write(hd, data, size);
    }
};

// k's hash, begun with R and A.
std::unique_ptr<Sha512> start_challenge(const std::array<std::uint8_t, 32>& key,
                                        const std::array<std::uint8_t, 64>& signature) {
    auto h = std::make_unique<Sha512>();
    // The signature's first 32 bytes are R and the other 32 are S. R, key and message must be
    // hashed in this order, or k comes out different and a good signature fails.
    h->update(signature.data(), 32);
    h->update(key.data(), 32);
    return h;
}

// libgcrypt's unsigned format is big-endian while Ed25519 stores numbers little-endian, hence the
// reversal: the bytes 01 02 mean 0x0201, that is 513. Null on failure.
gcry_mpi_t little_endian_mpi(const unsigned char* bytes, std::size_t size) {
    std::vector<unsigned char> big(bytes, bytes + size);
    std::reverse(big.begin(), big.end());
    gcry_mpi_t value = nullptr;
    if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, big.data(), size, nullptr)) return nullptr;
    return value;
}

// `challenge` must already have taken in the whole message. Reading its result finalizes the hash,
// so it cannot be used for another check.
bool ed25519_finish(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature,
                    Sha512& challenge) {
    gcry_ctx_t ctx = nullptr;
    if (gcry_mpi_ec_new(&ctx, nullptr, "Ed25519")) return false;
    std::vector<gcry_mpi_t> mpis;
    std::vector<gcry_mpi_point_t> points;
    // Notes what is created, so the one cleanup at the end releases it whichever step breaks out
    // of the block.
    auto mpi = [&](gcry_mpi_t m) {
        mpis.push_back(m);
        return m;
    };
    auto point = [&](gcry_mpi_point_t p) {
        points.push_back(p);
        return p;
    };
    bool ok = false;
    do {
        // The length is given in bits: 256 for 32 bytes.
        auto a = mpi(gcry_mpi_set_opaque_copy(nullptr, key.data(), 256));
        auto r = mpi(gcry_mpi_set_opaque_copy(nullptr, signature.data(), 256));
        auto A = point(gcry_mpi_point_new(0));
        auto R = point(gcry_mpi_point_new(0));
        if (gcry_mpi_ec_decode_point(A, a, ctx) || gcry_mpi_ec_decode_point(R, r, ctx)) break;
        // The last argument asks for a copy of our own, which the cleanup may release; the same
        // goes for the base point below.
        auto n = mpi(gcry_mpi_ec_get_mpi("n", ctx, 1));
        auto S = mpi(little_endian_mpi(signature.data() + 32, 32));
        // S and S + n would satisfy the same equation, so without this bound a second, different
        // signature would pass for the same message.
        if (!n || !S || gcry_mpi_cmp(S, n) >= 0) break;  // S must be reduced
        auto k = mpi(little_endian_mpi(gcry_md_read(challenge.hd, GCRY_MD_SHA512), 64));
        if (!k) break;
        // The hash gives 512 bits; k is brought below the group order before the multiplication.
        gcry_mpi_mod(k, k, n);
        auto G = point(gcry_mpi_ec_get_point("g", ctx, 1));
        auto left = point(gcry_mpi_point_new(0));
        auto kA = point(gcry_mpi_point_new(0));
        auto right = point(gcry_mpi_point_new(0));
        gcry_mpi_ec_mul(left, S, G, ctx);
        gcry_mpi_ec_mul(kA, k, A, ctx);
        gcry_mpi_ec_add(right, kA, R, ctx);
        auto x1 = mpi(gcry_mpi_new(0)), y1 = mpi(gcry_mpi_new(0)), x2 = mpi(gcry_mpi_new(0)), y2 = mpi(gcry_mpi_new(0));
        // The same point can have different projective coordinates, so both sides are converted to
        // affine x and y before they are compared.
        ok = !gcry_mpi_ec_get_affine(x1, y1, left, ctx) && !gcry_mpi_ec_get_affine(x2, y2, right, ctx) &&
             !gcry_mpi_cmp(x1, x2) && !gcry_mpi_cmp(y1, y2);
    } while (false);
    for (auto m : mpis) gcry_mpi_release(m);
    for (auto p : points) gcry_mpi_point_release(p);
    gcry_ctx_release(ctx);
    return ok;
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature,
                    const void* message, std::size_t size) {
    auto challenge = start_challenge(key, signature);
    challenge->update(message, size);
    return ed25519_finish(key, signature, *challenge);
}

}  // namespace

std::string key_id_text(const KeyId& id) {
    // Stored little-endian; minisign prints it as one number.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Walks from the last byte to the first, high half of each byte first. An id stored as 2A 01
    // and six zero bytes becomes "000000000000012A" and is shown as "12A".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out += kHex[*it >> 4];
        out += kHex[*it & 15];
    }
    // As a number: without leading zeros, as minisign's own key comment shows it.
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

// Accepts the whole two-line file or the key line alone.
base::Result<PublicKey> parse_public_key(std::string_view text) {
    auto lines = lines_of(text);
    std::string_view key_line;
    if (lines.size() == 2 && lines[0].starts_with(kUntrusted))
        key_line = lines[1];
    else if (lines.size() == 1 && !lines[0].starts_with(kUntrusted))
        key_line = lines[0];
    else
        return base::fail("the update key is not a minisign public key");
    auto bytes = webview::base64_decode(key_line);
    // A secret-key file decodes to 158 bytes and starts with "Ed" too: the length tells them apart.
    if (!bytes || bytes->size() != 42) return base::fail("the update key is not a minisign public key");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return base::fail("the update key is not an Ed25519 minisign public key");
    PublicKey key;
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets
    // 2 and 10.
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

base::Result<PublicKey> parse_public_key_base64(std::string_view text) {
    auto file = webview::base64_decode(trim_line(text));
    if (!file) return base::fail("the update key is not Base64 text");
    return parse_public_key(*file);
}

base::Result<Signature> parse_signature(std::string_view text) {
    // Kept in a local, because the line views below point into it; what the result needs is copied
    // out.
    const auto file = unwrap(text);
    auto lines = lines_of(file);
    // Four lines are expected: untrusted comment, signature, trusted comment, global signature.
    // The second decodes to 2 + 8 + 64 = 74 bytes, the fourth to 64.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return base::fail("the signature is not a minisign signature");
    auto sig = webview::base64_decode(lines[1]);
    auto global = webview::base64_decode(lines[3]);
    if (!sig || sig->size() != 74 || !global || global->size() != 64)
        return base::fail("the signature is not a minisign signature");
    Signature out;
    if ((*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return base::fail("the signature uses an algorithm other than Ed25519");
    // "ED" marks a signature over the file's BLAKE2b-512 digest, "Ed" one over the file itself.
    out.prehashed = (*sig)[1] == 'D';
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

Blake2b512::Blake2b512() {
    init_gcrypt();
    gcry_md_hd_t hd = nullptr;
    if (gcry_md_open(&hd, GCRY_MD_BLAKE2B_512, 0)) throw std::runtime_error("BLAKE2b-512 is not available");
    handle_ = hd;
}

Blake2b512::~Blake2b512() { gcry_md_close(static_cast<gcry_md_hd_t>(handle_)); }

void Blake2b512::update(const void* data, std::size_t size) {
    if (size) gcry_md_write(static_cast<gcry_md_hd_t>(handle_), data, size);
}

// Reading the result finalizes the hash, so no update may follow.
std::array<std::uint8_t, 64> Blake2b512::finish() {
    std::array<std::uint8_t, 64> out{};
    std::memcpy(out.data(), gcry_md_read(static_cast<gcry_md_hd_t>(handle_), GCRY_MD_BLAKE2B_512), 64);
    return out;
}

// What the check carries from piece to piece. `hash` runs for both forms, `challenge` exists only
// for the legacy one.
struct Verifier::State {
    PublicKey key;
    Signature signature;
    Blake2b512 hash;
    std::unique_ptr<Sha512> challenge;  // the legacy form signs the file itself
    bool finished = false;
    std::array<std::uint8_t, 64> digest{};
};

Verifier::Verifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because State is complete only in this source. A Verifier that was moved from has
// no state and must not be used.
Verifier::Verifier(Verifier&&) noexcept = default;
Verifier& Verifier::operator=(Verifier&&) noexcept = default;
Verifier::~Verifier() = default;

base::Result<Verifier> Verifier::start(const PublicKey& key, const Signature& signature) {
    // The id proves nothing by itself, but comparing it first gives a message that names both keys
    // instead of a bare mismatch.
    if (signature.key_id != key.key_id)
        return base::fail("the signature was made with key " + key_id_text(signature.key_id) +
                          ", not with the update key " + key_id_text(key.key_id));
    // The global signature covers the 64 signature bytes followed by the trusted comment, which
    // binds the comment to this very signature.
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trusted_comment;
    if (!ed25519_verify(key.key, signature.global_signature, global.data(), global.size()))
        return base::fail("the signature's trusted comment is not signed by the update key");
    auto state = std::make_unique<State>();
    state->key = key;
    state->signature = signature;
    if (!signature.prehashed) state->challenge = start_challenge(key.key, signature.signature);
    return Verifier(std::move(state));
}

base::Status Verifier::update(const void* data, std::size_t size) {
    if (state_->finished) return base::fail("the signature check has already ended");
    state_->hash.update(data, size);
    if (state_->challenge) state_->challenge->update(data, size);
    return {};
}

base::Status Verifier::finish() {
    if (state_->finished) return base::fail("the signature check has already ended");
    // Set before the check, so a failed verdict is final too and no more data can be added.
    state_->finished = true;
    state_->digest = state_->hash.finish();
    // The prehashed form verifies the 64 digest bytes as its message; the legacy form completes
    // the challenge that update() has been feeding.
    const bool ok = state_->signature.prehashed
                        ? ed25519_verify(state_->key.key, state_->signature.signature, state_->digest.data(), 64)
                        : ed25519_finish(state_->key.key, state_->signature.signature, *state_->challenge);
    if (!ok) return base::fail("the signature does not match the file");
    return {};
}

// All zeros until finish() has run. It is filled in even when the signature does not match, so it
// is no verdict.
const std::array<std::uint8_t, 64>& Verifier::digest() const { return state_->digest; }

// The same three steps for a file that is already in memory; the first failure is what the caller
// gets.
base::Status verify(const PublicKey& key, const Signature& signature, std::string_view file_bytes) {
    auto verifier = Verifier::start(key, signature);
    if (!verifier) return base::fail(verifier.error());
    if (auto fed = verifier->update(file_bytes.data(), file_bytes.size()); !fed) return fed;
    return verifier->finish();
}

}  // namespace shell::updater
