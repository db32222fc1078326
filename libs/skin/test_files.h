#pragma once
// The skin tests' fixture files, in the folder the tests' CMake names in SKIN_TEST_SOURCE.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace skin::test {

inline std::filesystem::path testdata() {
    const char* value = std::getenv("SKIN_TEST_SOURCE");
    if (value == nullptr) throw std::runtime_error("SKIN_TEST_SOURCE is not set");
    return value;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The small JPEG the image checks start from.
inline std::vector<std::uint8_t> small_jpeg() {
    return read_bytes(testdata() / "check/small.jpg");
}

}  // namespace skin::test
