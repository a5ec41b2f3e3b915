// CopyValueToNewMemory: one typed value copied into a new block of the memory manager.
#pragma once

#include <cstdint>

#include "engine/storage/core/field_types.h"

namespace sdb {

// Copies one value of base type `type` into a new guarded block; the caller owns the block and
// gives it back with MemoryManager().FreeAndNillMem.
//   CHAR, STRING          `value` points to zero-terminated 8-bit text; size = length + 1.
//   WIDECHAR, WIDESTRING  `value` points to zero-terminated UTF-16 text;
//                         size = (length + 1) * 2.
//   any other type        `value` is the data itself; size = GetDataTypeSize(type, 0).
// `new_block` is set to null and `size` to 0 first.  When the copy cannot start (an unknown type, a
// null `value`, or a size of 0 as for BYTES and VARBYTES, which the memory manager refuses) the
// call returns with `new_block` still null and raises nothing: callers test the block; so does a
// refused allocation (memory limit).  Code Err::kCopyValueFailed is reserved for a failure after
// the allocation; the copy itself cannot fail.
void CopyValueToNewMemory(TSDBBaseFieldType type, const void* value, void*& new_block,
                          int32_t& size);

}  // namespace sdb
