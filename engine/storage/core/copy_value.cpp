#include "engine/storage/core/copy_value.h"

#include <cstring>
#include <limits>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// Bytes of the value including its terminator, or 0 when it cannot be copied.
int32_t ValueSize(TSDBBaseFieldType type, const void* value) {
  constexpr size_t kMax = std::numeric_limits<int32_t>::max();
  switch (type) {
    case TSDBBaseFieldType::kChar:
    case TSDBBaseFieldType::kString: {
      const size_t n = std::strlen(static_cast<const char*>(value)) + 1;
      return n <= kMax ? static_cast<int32_t>(n) : 0;
    }
    case TSDBBaseFieldType::kWideChar:
    case TSDBBaseFieldType::kWideString: {
      const char16_t* s = static_cast<const char16_t*>(value);
      size_t n = 0;
      while (s[n] != 0) ++n;
      return n < kMax / 2 ? static_cast<int32_t>((n + 1) * 2) : 0;
    }
    default:
      try {
        return GetDataTypeSize(type, 0);
      } catch (const ESDBException&) {
        return 0;
      }
  }
}

}  // namespace

void CopyValueToNewMemory(TSDBBaseFieldType type, const void* value, void*& new_block,
                          int32_t& size) {
  new_block = nullptr;
  size = 0;
  if (value == nullptr) return;
  const int32_t n = ValueSize(type, value);
  if (n <= 0) return;
  void* block = nullptr;
  try {
    block = MemoryManager().GetMem(n);
  } catch (const ESDBException&) {
    return;  // refused before anything was copied (limit reached): no block, no error
  }
  // Nothing can fail past this point: the size was measured on the value itself.
  std::memcpy(block, value, static_cast<size_t>(n));
  new_block = block;
  size = n;
}

}  // namespace sdb
