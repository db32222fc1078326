#pragma once
// Minisign signatures of the update installers: Ed25519 over the file (the legacy "Ed" form) or
// over its BLAKE2b-512 digest (the prehashed "ED" form), and a global signature over the file's
// signature and its trusted comment, so that the comment cannot be swapped either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED"; "Ed" signs the file itself
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// A public-key file's text (its comment line and key line), or the key line alone.
base::Result<PublicKey> parse_public_key(std::string_view text);
// The Base64 text that wraps a public-key file, as the build compiles it in.
base::Result<PublicKey> parse_public_key_base64(std::string_view text);
// A .minisig file's text, or the Base64 text that wraps one.
base::Result<Signature> parse_signature(std::string_view text);

// As minisign shows a key id: 16 upper-case hexadecimal digits.
std::string key_id_text(const KeyId& id);

// Checks a file as it streams by. start() checks the key id and the trusted comment, so a
// signature that cannot match is refused before any byte is read.
class Verifier {
public:
    static base::Result<Verifier> start(const PublicKey& key, const Signature& signature);
    Verifier(Verifier&&) noexcept;
    Verifier& operator=(Verifier&&) noexcept;
    ~Verifier();

    base::Status update(const void* data, std::size_t size);
    // Checks the file's signature; the verifier is spent afterwards.
    base::Status finish();
    // BLAKE2b-512 of every byte given, available after finish().
    const std::array<std::uint8_t, 64>& digest() const;

private:
    struct State;
    explicit Verifier(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The whole check at once.
base::Status verify(const PublicKey& key, const Signature& signature, std::string_view file_bytes);

// BLAKE2b-512 of data, streamed; for checking a file again against a verified digest.
class Blake2b512 {
public:
    Blake2b512();
    ~Blake2b512();
    Blake2b512(const Blake2b512&) = delete;
    Blake2b512& operator=(const Blake2b512&) = delete;
    void update(const void* data, std::size_t size);
    std::array<std::uint8_t, 64> finish();

private:
    void* handle_ = nullptr;
};

}  // namespace shell::updater
