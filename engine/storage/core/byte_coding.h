// Fixed-width numbers in a given byte order at any (unaligned) address: the one way the engine
// loads and stores them.
//
// Every number the engine keeps in bytes is little-endian whatever the host (pages, record
// buffers and stored records, definition lists, large-value and block headers, memory page
// images, the database file's header): LoadLE / StoreLE; stream.h reads and writes them with
// ReadLEChecked / WriteLEChecked.  Some ciphers work on big-endian words: LoadBE / StoreBE.
// Widths are 1, 2, 4 and 8 bytes; integers, enums, float and double.  The width always comes
// from the type named at the call (`StoreLE<int32_t>(p, v)`): a store never takes it from the
// value's type, so a promotion cannot change what is written.  LoadLEPartial / StoreLEPartial
// cover the few fields whose width is only known at run time (up to 8 bytes).
//
// The 10-byte extended float has a layout of its own (value_conversion.h, ReadExtended).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sdb {

template <typename T>
concept FixedWidthNumber =
    (std::is_integral_v<T> || std::is_enum_v<T> || std::is_same_v<T, float> ||
     std::is_same_v<T, double>) &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace byte_coding_detail {

template <size_t N>
struct UnsignedOf;
template <>
struct UnsignedOf<1> { using type = uint8_t; };
template <>
struct UnsignedOf<2> { using type = uint16_t; };
template <>
struct UnsignedOf<4> { using type = uint32_t; };
template <>
struct UnsignedOf<8> { using type = uint64_t; };

template <typename T>
using Bits = typename UnsignedOf<sizeof(T)>::type;

template <typename U>
constexpr U Swap(U v) {
  if constexpr (sizeof(U) == 1)
    return v;
  else if constexpr (sizeof(U) == 2)
    return __builtin_bswap16(v);
  else if constexpr (sizeof(U) == 4)
    return __builtin_bswap32(v);
  else
    return __builtin_bswap64(v);
}

template <std::endian Order, FixedWidthNumber T>
inline T Load(const void* p) {
  Bits<T> bits;
  std::memcpy(&bits, p, sizeof bits);
  if constexpr (std::endian::native != Order) bits = Swap(bits);
  return std::bit_cast<T>(bits);
}

template <std::endian Order, FixedWidthNumber T>
inline void Store(void* p, T v) {
  auto bits = std::bit_cast<Bits<T>>(v);
  if constexpr (std::endian::native != Order) bits = Swap(bits);
  std::memcpy(p, &bits, sizeof bits);
}

}  // namespace byte_coding_detail

// The value of type T stored little-endian at `p`.
template <FixedWidthNumber T>
inline T LoadLE(const void* p) {
  return byte_coding_detail::Load<std::endian::little, T>(p);
}
// Stores `v` as the sizeof(T) little-endian bytes at `p`.
template <FixedWidthNumber T>
inline void StoreLE(void* p, std::type_identity_t<T> v) {
  byte_coding_detail::Store<std::endian::little, T>(p, v);
}
// The value of type T stored big-endian at `p`.
template <FixedWidthNumber T>
inline T LoadBE(const void* p) {
  return byte_coding_detail::Load<std::endian::big, T>(p);
}
// Stores `v` as the sizeof(T) big-endian bytes at `p`.
template <FixedWidthNumber T>
inline void StoreBE(void* p, std::type_identity_t<T> v) {
  byte_coding_detail::Store<std::endian::big, T>(p, v);
}

// The first `n` bytes at `p` (n in 0..8) as the low bytes of a little-endian number whose
// other bytes are zero.
inline uint64_t LoadLEPartial(const void* p, size_t n) {
  uint8_t bytes[8] = {};
  std::memcpy(bytes, p, n < 8 ? n : 8);
  return LoadLE<uint64_t>(bytes);
}
// Stores the low `n` bytes (n in 0..8) of `v` little-endian at `p`; nothing past them.
inline void StoreLEPartial(void* p, size_t n, uint64_t v) {
  uint8_t bytes[8];
  StoreLE<uint64_t>(bytes, v);
  std::memcpy(p, bytes, n < 8 ? n : 8);
}

}  // namespace sdb
