#include "engine/sql/expr/checked_arithmetic.h"

#include <cstdint>

#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_conversion.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

bool BothIntegers(const TSDBVariant& a, const TSDBVariant& b) {
  return !a.IsNull() && !b.IsNull() && IsIntegerBaseType(a.Type()) && IsIntegerBaseType(b.Type());
}

// Stores `r` as a value of integer type `t`; a result the type cannot hold raises.
void StoreInteger(TSDBVariant& v, BT t, int64_t r) {
  // LARGEINT holds every int64_t: the caller's 64-bit arithmetic was checked.
  const TSDBIntegerRange range = IntegerBaseTypeRange(t);
  if (r < range.low || r > range.high) throw EIntOverflow();
  v.Clear(t);
  switch (t) {
    case BT::kShortInt:
      v.SetAsShortInt(static_cast<int8_t>(r));
      break;
    case BT::kSmallInt:
      v.SetAsSmallInt(static_cast<int16_t>(r));
      break;
    case BT::kInteger:
      v.SetAsInteger(static_cast<int32_t>(r));
      break;
    case BT::kByte:
      v.SetAsByte(static_cast<uint8_t>(r));
      break;
    case BT::kWord:
      v.SetAsWord(static_cast<uint16_t>(r));
      break;
    case BT::kCardinal:
      v.SetAsCardinal(static_cast<uint32_t>(r));
      break;
    default:
      v.SetAsLargeInt(r);
      break;
  }
}

// The integer type two integer operands combine in; kUnknown when the matrix has none.
BT CommonIntegerType(const TSDBVariant& a, const TSDBVariant& b) {
  const BT t = CommonBaseType(a.Type(), b.Type(), false);
  return IsIntegerBaseType(t) ? t : BT::kUnknown;
}

// Two integers combine in 64 bits by `checked` (true on overflow) and are stored in their
// common type; every other pair takes the typed value's own operation `plain`.
template <typename Checked, typename Plain>
void CombineChecked(TSDBVariant& acc, const TSDBVariant& other, Checked checked, Plain plain) {
  const BT t = BothIntegers(acc, other) ? CommonIntegerType(acc, other) : BT::kUnknown;
  if (t == BT::kUnknown) {
    plain(acc, other);
    return;
  }
  int64_t r = 0;
  if (checked(acc.GetAsLargeInt(), other.GetAsLargeInt(), &r)) throw EIntOverflow();
  StoreInteger(acc, t, r);
}

}  // namespace

void AddChecked(TSDBVariant& acc, const TSDBVariant& other) {
  CombineChecked(
      acc, other, [](int64_t a, int64_t b, int64_t* r) { return __builtin_add_overflow(a, b, r); },
      [](TSDBVariant& x, const TSDBVariant& y) { x.Add(y); });
}

void NegateChecked(TSDBVariant& v) {
  if (v.IsNull() || !IsIntegerBaseType(v.Type())) {
    v.Negate();
    return;
  }
  const BT t = v.Type();
  const int64_t x = v.GetAsLargeInt();
  if (x == INT64_MIN) throw EIntOverflow();
  StoreInteger(v, NegatedIntegerType(t), -x);
}

TSDBBaseFieldType NegatedIntegerType(TSDBBaseFieldType t) {
  // An unsigned value's negation, and so the subtrahend of a difference, needs the next wider
  // signed type: the negation of BYTE 200 is no SHORTINT, that of CARDINAL 7 no CARDINAL.
  switch (t) {
    case BT::kByte:
      return BT::kSmallInt;
    case BT::kWord:
      return BT::kInteger;
    case BT::kCardinal:
      return BT::kLargeInt;
    default:
      return t;
  }
}

void MultiplyChecked(TSDBVariant& acc, const TSDBVariant& other) {
  CombineChecked(
      acc, other, [](int64_t a, int64_t b, int64_t* r) { return __builtin_mul_overflow(a, b, r); },
      [](TSDBVariant& x, const TSDBVariant& y) { x.Multiply(y); });
}

void DivideChecked(TSDBVariant& acc, const TSDBVariant& other) {
  const BT t = BothIntegers(acc, other) ? CommonIntegerType(acc, other) : BT::kUnknown;
  if ((t == BT::kShortInt || t == BT::kSmallInt) && other.GetAsLargeInt() == -1 &&
      acc.GetAsLargeInt() == (t == BT::kShortInt ? INT8_MIN : INT16_MIN))
    SdbRaiseFmt(Err::kDivisionError, "Division error: %s", {EIntOverflow().what()});
  acc.Divide(other);
}

void AccumulateChecked(TSDBVariant& total, const TSDBVariant& v) {
  if (v.IsNull()) return;
  if (!IsIntegerBaseType(v.Type())) {
    AddChecked(total, v);
    return;
  }
  TSDBVariant wide(BT::kLargeInt);
  wide.SetAsLargeInt(v.GetAsLargeInt());
  AddChecked(total, wide);
}

}  // namespace sdb
