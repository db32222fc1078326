#pragma once
// Skin image files: the encrypted-file naming rule and decryption with the skin key.
//
// An encrypted skin file is nonce (12 bytes) | ciphertext | tag (16 bytes), AES-256-GCM with no
// associated data. There is no header; the plaintext is a whole image file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace skin {

inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;

// Larger files are refused before they are read into memory.
inline constexpr std::uint64_t max_file_size = 64ull * 1024 * 1024;

// Error texts callers and logs show as they are.
inline constexpr std::string_view short_file_error = "failed to fill whole buffer";
inline constexpr std::string_view decrypt_error = "skin file could not be decrypted";

using Key = std::array<std::uint8_t, key_size>;

// Skin records name encrypted images "*.webp"; the files are stored as "*.png". Every occurrence
// in the path is replaced (folders too), case-sensitively.
std::string encrypted_image_path(std::string_view path);

// 64 hexadecimal digits (either case) to a key; nullopt for anything else.
std::optional<Key> parse_key_hex(std::string_view hex);

// Decrypts the bytes of a whole encrypted file. On failure no plaintext is returned.
base::Result<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> file, const Key& key);

// The same with the skin key this build was configured with.
base::Result<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> file);

// Reads a skin file (UTF-8 path) and decrypts it with the given key. Keeps no state; any thread.
base::Result<std::vector<std::uint8_t>> decrypt_file(std::string_view path, const Key& key);

// The same with the skin key this build was configured with.
base::Result<std::vector<std::uint8_t>> decrypt_file(std::string_view path);

}  // namespace skin
