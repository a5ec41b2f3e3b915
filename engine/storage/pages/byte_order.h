// Little-endian loads and stores of stored page fields (1, 2, 4 or 8 bytes) at any (unaligned)
// address.
//
// Every integer of a stored page is little-endian and may sit at an odd offset, so fields are
// read and written through these helpers instead of through casted pointers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace sdb {

namespace byte_order_detail {
inline uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }
}  // namespace byte_order_detail

template <typename T>
inline T LoadLE(const uint8_t* p) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  T v;
  std::memcpy(&v, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big && sizeof(T) == 2)
    v = static_cast<T>(byte_order_detail::Swap(static_cast<uint16_t>(v)));
  if constexpr (std::endian::native == std::endian::big && sizeof(T) == 4)
    v = static_cast<T>(byte_order_detail::Swap(static_cast<uint32_t>(v)));
  if constexpr (std::endian::native == std::endian::big && sizeof(T) == 8)
    v = static_cast<T>(byte_order_detail::Swap(static_cast<uint64_t>(v)));
  return v;
}

template <typename T>
inline void StoreLE(uint8_t* p, T v) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  if constexpr (std::endian::native == std::endian::big && sizeof(T) == 2)
    v = static_cast<T>(byte_order_detail::Swap(static_cast<uint16_t>(v)));
  if constexpr (std::endian::native == std::endian::big && sizeof(T) == 4)
    v = static_cast<T>(byte_order_detail::Swap(static_cast<uint32_t>(v)));
  if constexpr (std::endian::native == std::endian::big && sizeof(T) == 8)
    v = static_cast<T>(byte_order_detail::Swap(static_cast<uint64_t>(v)));
  std::memcpy(p, &v, sizeof(T));
}

}  // namespace sdb
