/*
 * Turns an encrypted skin file into its plaintext image. A file goes through read_file with the
 * size limit, then decrypt splits it into nonce, ciphertext and tag, and libgcrypt decrypts and
 * authenticates it. The overloads without a key decode the configured one and pass it to the keyed
 * decrypt. Failures return as error texts, and decrypted bytes are wiped if the tag does not
 * match.
 */
#include "skin/skin.h"

#include <gcrypt.h>

#include "base/gcrypt_init.h"

#include <mutex>

#include "skin/read_file.h"

namespace skin {

namespace detail {
// Generated into the build folder at configure time.
std::string_view build_key_hex();

std::string too_large_error(std::uint64_t limit) {
    return "skin file is larger than " + std::to_string(limit) + " bytes";
}
}  // namespace detail

namespace {

using base::init_gcrypt;

// Returns -1 for a character that is not a hexadecimal digit, which parse_key_hex tests before it
// shifts.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writing through a volatile pointer keeps the compiler from dropping the writes as dead stores
// when the buffer is not read again.
void wipe(void* data, std::size_t size) {
    volatile auto* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

struct CipherHandle {
    gcry_cipher_hd_t handle = nullptr;
    ~CipherHandle() {
        if (handle != nullptr) gcry_cipher_close(handle);
    }
};

}  // namespace

std::string encrypted_image_path(std::string_view path) {
    static constexpr std::string_view from = ".webp";
    static constexpr std::string_view to = ".png";
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    // Each search resumes after the last match, so "a.webp.webp" copies "a", adds ".png", copies
    // nothing, adds ".png" and ends as "a.png.png".
    for (std::size_t at = path.find(from); at != std::string_view::npos; at = path.find(from, start)) {
        out.append(path.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(path.substr(start));
    return out;
}

std::optional<Key> parse_key_hex(std::string_view hex) {
    if (hex.size() != key_size * 2) return std::nullopt;
    Key key{};
    for (std::size_t i = 0; i < key_size; ++i) {
        int high = hex_value(hex[2 * i]);
        int low = hex_value(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            wipe(key.data(), key.size());
            return std::nullopt;
        }
        // The first digit of a pair is the high half: '1' and 'f' give 1 << 4 | 15, which is 0x1f.
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

base::Result<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> file, const Key& key) {
    // Under 12 bytes gives the short-file text; 12 to 27 bytes hold a nonce but no whole tag and
    // give the general decryption error.
    if (file.size() < nonce_size) return base::fail(std::string(short_file_error));
    auto rest = file.subspan(nonce_size);
    if (rest.size() < tag_size) return base::fail(std::string(decrypt_error));
    auto nonce = file.first(nonce_size);
    auto ciphertext = rest.first(rest.size() - tag_size);
    auto tag = rest.last(tag_size);

    init_gcrypt();
    CipherHandle cipher;
    if (gcry_cipher_open(&cipher.handle, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0 ||
        gcry_cipher_setkey(cipher.handle, key.data(), key.size()) != 0 ||
        gcry_cipher_setiv(cipher.handle, nonce.data(), nonce.size()) != 0) {
        return base::fail(std::string(decrypt_error));
    }
    std::vector<std::uint8_t> plain(ciphertext.size());
    // An empty image skips the decrypt call, but its tag is still checked below.
    if (!plain.empty() &&
        gcry_cipher_decrypt(cipher.handle, plain.data(), plain.size(), ciphertext.data(),
                            ciphertext.size()) != 0) {
        wipe(plain.data(), plain.size());
        return base::fail(std::string(decrypt_error));
    }
    if (gcry_cipher_checktag(cipher.handle, tag.data(), tag.size()) != 0) {
        // Unauthenticated plaintext never leaves this function.
        wipe(plain.data(), plain.size());
        return base::fail(std::string(decrypt_error));
    }
    return plain;
}

base::Result<std::vector<std::uint8_t>> decrypt_file(std::string_view path, const Key& key) {
    auto bytes = detail::read_file(path, max_file_size);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decrypt(*bytes, key);
}

base::Result<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> file) {
    // Decoded on every call so that no copy of the key lingers between calls.
    auto key = parse_key_hex(detail::build_key_hex());
    if (!key) return base::fail(std::string(decrypt_error));  // the build refuses such keys
    // The result is held so that the key is cleared after success and failure alike.
    auto result = decrypt(file, *key);
    wipe(key->data(), key->size());
    return result;
}

base::Result<std::vector<std::uint8_t>> decrypt_file(std::string_view path) {
    auto bytes = detail::read_file(path, max_file_size);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decrypt(*bytes);
}

}  // namespace skin
