// TSDBField: one column of a dataset as the windows read and write it.
//
// A field is a data field (a column of the cursor), a calculated field (computed into the
// record buffer's calculated-field area by OnCalcFields) or a lookup field (the value of a
// column of another dataset, found by key).  Windows declare persistent fields with a type and
// size before opening; a dataset without them makes one field per column when it opens.
//
// Values travel in the field's data form (GetData / SetData), fixed by ValueType, the engine
// base type the value is held in: 8-bit texts as code page 874 bytes with a terminating zero
// (Size + 1 bytes), wide texts UTF-16 with a terminating zero ((Size + 1) * 2), SHORTINT and
// SMALLINT as 16-bit, INTEGER 32-bit, LARGEINT and CARDINAL 64-bit, BYTE 8-bit, WORD 16-bit,
// SINGLE, FLOAT, EXTENDED and CURRENCY as doubles, LOGICAL as 16-bit, DATE, TIME and DATETIME as
// the core's floating date-time (a double), BYTES and VARBYTES as Size bytes; large values
// only through streams.
//
// The typed accessors convert between the form and the caller's type.  A null value reads as
// "" / 0 / false; writing an empty text writes null (the engine keeps no empty texts).  An
// integer outside the field's range raises ESDBDatabaseError "%s is not a valid value for field
// '%s'. The allowed range is %s to %s", a text that is not a value of the type "'%s' is not a
// valid %s value for field '%s'".  Writing outside edit or insert state raises ESDBException
// Err::kDataSetNotInEditMode (through the dataset).
//
// Owned by its dataset; used on the dataset's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/access/value.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/recycled_blocks.h"

namespace sdb {

class TSDBDataSetBase;

enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup };

class TSDBField {
 public:
  // Made for every column at every opening of a dataset: their blocks are kept for the next.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TSDBField, 512>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBField, 512>::Release(p, size);
  }
  TSDBField(TSDBDataSetBase& dataset, std::string name, TFieldType type, int32_t size,
            TFieldKind kind);
  TSDBField(const TSDBField&) = delete;
  TSDBField& operator=(const TSDBField&) = delete;

  TSDBDataSetBase& DataSet() const { return dataset_; }
  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int32_t Size() const { return size_; }
  TFieldKind FieldKind() const { return kind_; }
  bool Calculated() const { return kind_ != TFieldKind::fkData; }
  // 1-based position of the bound column in the cursor's visible fields; 0 when unbound or
  // calculated.
  int32_t FieldNo() const { return field_no_; }
  // Position in the dataset's field list.
  int32_t Index() const { return index_; }
  TSDBBaseFieldType ValueType() const { return value_type_; }
  // Bytes of the data form (0 for large values).
  int32_t DataSize() const { return data_size_; }
  // Offset of the presence byte in the calculated-field area (calculated and lookup fields).
  int32_t CalcOffset() const { return calc_offset_; }
  const std::string& DisplayName() const { return DisplayLabel.empty() ? name_ : DisplayLabel; }
  bool IsBlob() const { return IsBlobBaseType(value_type_); }

  std::string DisplayLabel;
  bool ReadOnly = false;
  bool Required = false;
  bool Visible = true;
  // Lookup fields: the value of LookupResultField in LookupDataSet's record whose
  // LookupKeyFields equal this dataset's KeyFields (names joined by ";").
  TSDBDataSetBase* LookupDataSet = nullptr;
  std::string KeyFields, LookupKeyFields, LookupResultField;
  // Before a value is written (raise to refuse it); after it was written.
  std::function<void(TSDBField&)> OnValidate;
  std::function<void(TSDBField&)> OnChange;

  // --- Values ------------------------------------------------------------------------------
  bool IsNull() const;
  std::string AsString() const;  // code page 874 bytes
  std::u16string AsWideString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  double AsCurrency() const { return AsFloat(); }
  bool AsBoolean() const;
  double AsDateTime() const;  // days since 1899-12-30, the fraction the time of day
  std::string DisplayText() const { return AsString(); }
  TSDBValue Value() const;

  void SetAsString(std::string_view value);
  void SetAsWideString(std::u16string_view value);
  void SetAsInteger(int32_t value) { SetAsLargeInt(value); }
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(double value) { SetAsFloat(value); }
  void SetAsBoolean(bool value);
  void SetAsDateTime(double value);
  void SetValue(const TSDBValue& value);
  void Clear();

  // The data form: false when null (nothing copied); `buffer` may be null for a pure test.
  bool GetData(void* buffer) const;
  // Writes the data form (null: clears) through the dataset.
  void SetData(const void* buffer);

  // --- For the dataset -----------------------------------------------------------------------
  // Binds a data field to visible cursor column `field_no` (1-based) whose value is held in
  // `value_type`; Unbind goes back to the field's own type.
  void Bind(int32_t field_no, TSDBBaseFieldType value_type);
  void Unbind();
  void SetIndex(int32_t index) { index_ = index; }
  // Every setting a caller may change still as the constructor left it.
  bool AsMade() const {
    return DisplayLabel.empty() && !ReadOnly && !Required && Visible && LookupDataSet == nullptr &&
           KeyFields.empty() && LookupKeyFields.empty() && LookupResultField.empty() &&
           !OnValidate && !OnChange;
  }
  void SetCalcOffset(int32_t offset) { calc_offset_ = offset; }

 private:
  void ComputeValueType();
  [[noreturn]] void RaiseInvalid(std::string_view text, std::string_view type_name) const;
  void CheckRange(int64_t value) const;
  void WriteText(std::string_view text);
  void WriteBlob(std::string_view bytes);
  std::string ReadBlob() const;

  TSDBDataSetBase& dataset_;
  std::string name_;
  TFieldType type_;
  int32_t size_;
  TFieldKind kind_;
  int32_t field_no_ = 0;
  int32_t index_ = -1;
  TSDBBaseFieldType value_type_ = TSDBBaseFieldType::kUnknown;
  int32_t data_size_ = 0;
  int32_t calc_offset_ = 0;
};

// Bytes of the data form of a value type with a declared size.
int32_t FieldDataSize(TSDBBaseFieldType value_type, int32_t size);
// The value type of a framework field type (calculated fields).
TSDBBaseFieldType FieldTypeToValueType(TFieldType type);

}  // namespace sdb
