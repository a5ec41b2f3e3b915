// TSDBQueryParam and TSDBQueryParams: the named parameters of a query (`Params`), as the
// windows set them before running its SQL, and the scan that finds their markers in the text.
//
// A parameter has a name, a framework data type (ftUnknown until a value of a type is given),
// a value (null at first) and a bound flag.  Every typed setter gives the parameter its type
// (SetAsString ftString, SetAsInteger ftInteger, SetAsTime ftTime, SetAsBlob ftBlob, ...) and
// marks it bound; SetValue types an untyped parameter after the value's kind and keeps the
// type of a typed one.  Clear makes the value null and keeps the type.  The values are handed
// to the SQL processor as values, never pasted into the text.
//
// Marker scan (ParamMarkerNames): a colon outside quoted text starts a parameter unless another
// colon follows ("::" stands for one literal colon); the name runs to the first blank, carriage
// return, line feed, ")", "," or ";" outside quotes, and the quote characters inside it are
// dropped.  Quoted text starts and ends at any of the three quote characters ', " and `, one
// switch for all three.  A name may therefore hold "=" or "+" when no delimiter follows
// (":a=1" names "a=1"), which is why the windows put a blank, a comma or ")" after a marker.
//
// Ownership: the list owns its parameters; references stay valid until the parameter is
// removed or the list cleared.  One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/value.h"
#include "engine/storage/core/field_types.h"

namespace sdb {

class TSDBComponent;
class TSDBField;

class TSDBQueryParam {
 public:
  explicit TSDBQueryParam(std::string name, TFieldType data_type = TFieldType::ftUnknown)
      : name_(std::move(name)), data_type_(data_type) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  // Whether a caller gave the value (a master's value is taken only by unbound parameters).
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }

  const TSDBValue& Value() const { return value_; }
  // An untyped parameter takes the type of the value's kind (ftString, ftWideString,
  // ftInteger or ftLargeint, ftFloat, ftBoolean, ftDateTime); a typed one keeps its type.
  void SetValue(const TSDBValue& value);
  bool IsNull() const { return value_.IsNull(); }
  // Null value, type kept.
  void Clear() { value_ = TSDBValue(); }

  void SetAsString(std::string_view value) { Set(TFieldType::ftString, TSDBValue(value)); }
  void SetAsWideString(std::u16string value) {
    Set(TFieldType::ftWideString, TSDBValue(std::move(value)));
  }
  void SetAsInteger(int32_t value) { Set(TFieldType::ftInteger, TSDBValue(value)); }
  void SetAsSmallInt(int16_t value) { Set(TFieldType::ftSmallint, TSDBValue(int{value})); }
  void SetAsLargeInt(int64_t value) { Set(TFieldType::ftLargeint, TSDBValue(value)); }
  void SetAsFloat(double value) { Set(TFieldType::ftFloat, TSDBValue(value)); }
  void SetAsCurrency(double value) { Set(TFieldType::ftCurrency, TSDBValue(value)); }
  void SetAsBoolean(bool value) { Set(TFieldType::ftBoolean, TSDBValue(value)); }
  // Date-times are the core's floating form (days since 1899-12-30, the fraction the time).
  void SetAsDate(double value) { Set(TFieldType::ftDate, TSDBValue::DateTime(value)); }
  void SetAsTime(double value) { Set(TFieldType::ftTime, TSDBValue::DateTime(value)); }
  void SetAsDateTime(double value) { Set(TFieldType::ftDateTime, TSDBValue::DateTime(value)); }
  void SetAsMemo(std::string_view value) { Set(TFieldType::ftMemo, TSDBValue(value)); }
  // The bytes of a large value, carried as text.
  void SetAsBlob(std::string_view bytes) { Set(TFieldType::ftBlob, TSDBValue(bytes)); }

  std::string AsString() const { return value_.AsString(); }
  int32_t AsInteger() const { return static_cast<int32_t>(value_.AsInteger()); }
  int64_t AsLargeInt() const { return value_.AsInteger(); }
  double AsFloat() const { return value_.AsFloat(); }
  bool AsBoolean() const { return value_.AsBoolean(); }
  double AsDateTime() const { return value_.AsDateTime(); }

  // The field's type and value (null for a null field); bound.
  void AssignField(const TSDBField& field);
  // Name, type, value and bound flag of `other`.
  void Assign(const TSDBQueryParam& other);

 private:
  void Set(TFieldType type, TSDBValue value) {
    data_type_ = type;
    value_ = std::move(value);
    bound_ = true;
  }

  std::string name_;
  TFieldType data_type_;
  TSDBValue value_;
  bool bound_ = false;
};

class TSDBQueryParams {
 public:
  // `owner` names the errors ("Query1: Parameter 'x' not found"); may be null.
  explicit TSDBQueryParams(const TSDBComponent* owner = nullptr) : owner_(owner) {}
  TSDBQueryParams(const TSDBQueryParams&) = delete;
  TSDBQueryParams& operator=(const TSDBQueryParams&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // REQUIRES: 0 <= index < Count() (EListError otherwise).
  TSDBQueryParam& Items(int32_t index) const;
  // The first parameter of that name, letters in any case; null when none.
  TSDBQueryParam* FindParam(std::string_view name) const;
  // The position of that parameter; -1 when none.
  int32_t IndexOf(std::string_view name) const;
  // The same; an unknown name raises ESDBDatabaseError "Parameter '%s' not found" with the
  // owner's name in front.
  TSDBQueryParam& ParamByName(std::string_view name) const;
  // A new parameter, appended.
  TSDBQueryParam& CreateParam(std::string name, TFieldType data_type = TFieldType::ftUnknown);
  void Clear() { items_.clear(); }
  // Every parameter of `other` is copied (the list before is dropped).
  void Assign(const TSDBQueryParams& other);
  // Each parameter of this list takes type, value and bound flag of the parameter of the same
  // name in `other`; the others stay as they are.
  void AssignValues(const TSDBQueryParams& other);
  // This list takes `other`'s parameters (other is left empty).
  void TakeFrom(TSDBQueryParams& other);

 private:
  const TSDBComponent* owner_;
  std::vector<std::unique_ptr<TSDBQueryParam>> items_;
};

// The parameter names of `sql` in the order of their markers (a name that repeats is listed
// each time).
std::vector<std::string> ParamMarkerNames(std::string_view sql);

}  // namespace sdb
