// TSDBValue: a copyable, nullable value handed between the windows and the datasets (whole
// records for AppendRecord, key values of Locate and Lookup, Lookup's answers, field values).
// Texts are code page 874 bytes, wide texts UTF-16, date-times the core's floating date-time
// (days since 1899-12-30, the fraction the time of day).  Conversion to a field's type happens
// in the field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sdb {

class TSDBVariant;

class TSDBValue {
 public:
  enum class Kind : uint8_t { kNull, kInteger, kFloat, kBoolean, kText, kWideText, kDateTime };

  TSDBValue() = default;
  TSDBValue(int v) : data_(static_cast<int64_t>(v)) {}
  TSDBValue(int64_t v) : data_(v) {}
  TSDBValue(double v) : data_(v) {}
  TSDBValue(bool v) : data_(v) {}
  TSDBValue(const char* v) : data_(std::string(v)) {}
  TSDBValue(std::string v) : data_(std::move(v)) {}
  TSDBValue(std::string_view v) : data_(std::string(v)) {}
  TSDBValue(std::u16string v) : data_(std::move(v)) {}
  static TSDBValue DateTime(double v) {
    TSDBValue value;
    value.data_ = DateTimeValue{v};
    return value;
  }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }
  // The text of a kText value where it lies; null for the other kinds.
  const std::string* Text() const { return std::get_if<std::string>(&data_); }
  int64_t AsInteger() const;   // 0 for null; floats rounded; texts parsed (0 when not a number)
  double AsFloat() const;      // 0 for null
  bool AsBoolean() const;      // false for null
  std::string AsString() const;  // "" for null; numbers in decimal
  std::u16string AsWideString() const;
  double AsDateTime() const;

  // The engine form of the value (for the cursor's searches).
  void ToVariant(TSDBVariant& variant) const;

  friend bool operator==(const TSDBValue&, const TSDBValue&) = default;

 private:
  struct DateTimeValue {
    double value;
    friend bool operator==(const DateTimeValue&, const DateTimeValue&) = default;
  };
  std::variant<std::monostate, int64_t, double, bool, std::string, std::u16string, DateTimeValue>
      data_;
};

using TSDBValues = std::vector<TSDBValue>;

}  // namespace sdb
