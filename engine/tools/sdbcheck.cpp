// sdbcheck: the engine's self-check.  Prints the engine's data-type table and exercises the
// core pieces; exits non-zero when something is wrong.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/storage/core/copy_value.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace {

using sdb::TSDBAdvancedFieldType;
using sdb::TSDBBaseFieldType;

int failures = 0;

// A failed check is printed and counted but does not stop the run, so later checks still report;
// main turns the count into the exit status.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

// The record-buffer size of a base type as a formula of the declared size n.
std::string SizeText(TSDBBaseFieldType base) {
  // Two probes tell the shapes apart: equal sizes mean a fixed size, and a difference of 10 means
  // one byte per declared unit plus a constant, so 1 and 11 give "n + 1".
  const int32_t s0 = sdb::GetDataTypeSize(base, 0);
  const int32_t s10 = sdb::GetDataTypeSize(base, 10);
  if (s0 == s10) return std::to_string(s0);
  if (s10 - s0 == 10) return s0 == 0 ? "n" : "n + " + std::to_string(s0);
  // Sizes 2 and 22, for example, differ by 20 and print as "(n + 1) * 2".
  return "(n + 1) * " + std::to_string((s10 - s0) / 10);
}

void PrintBaseTypes() {
  std::printf("Base data types\n");
  std::printf("%4s  %-10s  %-11s  %s\n", "code", "name", "bytes", "SQL names");
  for (int code = 1; code <= sdb::kMaxBaseFieldType; ++code) {
    const auto base = static_cast<TSDBBaseFieldType>(code);
    std::string names;
    for (const sdb::TSDBDataTypeRow& row : sdb::DataTypeTable) {
      if (row.base != base) continue;
      const std::string name(row.name);
      // The added spaces make the search match whole names: INT is still listed after SMALLINT,
      // while a repeated INT is skipped.
      if ((" " + names + " ").find(" " + name + " ") != std::string::npos) continue;
      if (!names.empty()) names += ' ';
      names += name;
    }
    const std::string type_name(sdb::BaseFieldTypeName(base));
    std::printf("%4d  %-10s  %-11s  %s\n", code, type_name.c_str(), SizeText(base).c_str(),
                names.c_str());
  }
}

void PrintAdvancedTypes() {
  std::printf("\nAdvanced data types\n");
  std::printf("%4s  %-16s  %-10s  %s\n", "code", "name", "base", "dataset field type");
  for (int code = 1; code <= sdb::kMaxAdvancedFieldType; ++code) {
    const auto advanced = static_cast<TSDBAdvancedFieldType>(code);
    const std::string name(sdb::AdvancedFieldTypeName(advanced));
    const std::string base(sdb::BaseFieldTypeName(sdb::AdvancedToBaseFieldType(advanced)));
    const std::string field_type(sdb::FieldTypeName(sdb::AdvancedToFieldType(advanced)));
    std::printf("%4d  %-16s  %-10s  %s\n", code, name.c_str(), base.c_str(),
                field_type.c_str());
  }
}

void SelfCheck() {
  for (const sdb::TSDBDataTypeRow& row : sdb::DataTypeTable)
    Check(sdb::AdvancedToBaseFieldType(row.advanced) == row.base, "type table rows agree");
  int32_t day = 0;
  // The && keeps day from being compared unless the encoding succeeded.
  Check(sdb::TryEncodeDateNumber(1, 1, 1, day) && day == 1, "0001-01-01 is day 1");
  Check(sdb::DateTimeToDateNumber(0.0) == sdb::DateDelta, "1899-12-30 is DateDelta");
  void* block = nullptr;
  int32_t size = 0;
  sdb::CopyValueToNewMemory(TSDBBaseFieldType::kString, "check", block, size);
  // Six bytes are the five letters and the terminating zero, which memcmp compares too.
  Check(block != nullptr && size == 6 && std::memcmp(block, "check", 6) == 0, "value copy");
  if (block != nullptr) sdb::MemoryManager().FreeAndNillMem(block);
  // This has to follow the free above: the copied block would otherwise still count as allocated.
  Check(sdb::MemoryManager().AllocatedSize() == 0, "no engine memory left allocated");
}

}  // namespace

int main() {
  try {
    PrintBaseTypes();
    PrintAdvancedTypes();
    SelfCheck();
  } catch (const sdb::ESDBException& e) {
    // An engine exception ends the run here with status 1, so the remaining checks and the summary
    // line are skipped.
    std::printf("FAILED: %s\n", e.what());
    return 1;
  }
  std::printf("\nengine self-check: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
