// Helpers of the cipher and hash tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sdb::testing {

using Bytes = std::vector<uint8_t>;

// Reads two digits per byte, high half first, in either letter case: "0aFF" gives 0x0A, 0xFF. The
// input must hold hex digits only, without spaces; an odd last digit is dropped.
inline Bytes Unhex(std::string_view hex) {
  Bytes out;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
  }
  return out;
}

inline std::string Hex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }
inline std::string Hex(std::string_view s) { return Hex(s.data(), s.size()); }

// Keeps the low byte of each draw. The generator is passed by reference, so successive calls
// continue one sequence, and a fixed seed reproduces all the data of a test.
inline Bytes RandomBytes(std::mt19937& rng, size_t size) {
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

}  // namespace sdb::testing
