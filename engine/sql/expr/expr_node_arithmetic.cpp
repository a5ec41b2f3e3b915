/*
 * Evaluates arithmetic operators and mathematical functions into the node's own Value. Basic
 * operators copy the first operand into Value and apply the checked helpers to it in place, which
 * keeps the work in the operands' types. Most functions convert their argument to double and
 * finish in SetFloatResult or SetRoundedResult, which turn unusable results into exceptions.
 * GetDataType states the result type without evaluating, so a change to a case in GetValue may
 * need one there too.
 */
#include "engine/sql/expr/expr_node_arithmetic.h"

#include <cmath>
#include <random>
#include <string>

#include "engine/sql/expr/checked_arithmetic.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

using C = TSDBOperatorCode;

// Each thread has its own generator, seeded at its first use, so drawing numbers needs no lock.
std::mt19937& Generator() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

void TSDBExprNodeArithmetic::SetFloatResult(double r) {
  // Functions called outside their domain end here: the square root of -1 and the arc cosine of 2
  // are NaN. An exponential of 1000 is infinite and raises EOverflow. Both tests precede any
  // change to Value.
  if (std::isnan(r)) throw EInvalidOp();
  if (std::isinf(r)) throw EOverflow();
  Value.Clear(TSDBBaseFieldType::kFloat);
  Value.SetAsDouble(r);
}

void TSDBExprNodeArithmetic::SetRoundedResult(double r) {
  if (std::isnan(r)) throw EInvalidOp();
  // Converting a double outside the int32_t range is undefined, so the range is tested first;
  // 2147483648.0 raises. The cast drops fractions, so callers pass a number already rounded their
  // way.
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw EIntOverflow();
  Value.Clear(TSDBBaseFieldType::kInteger);
  Value.SetAsInteger(static_cast<int32_t>(r));
}

// Gives the magnitude of the operand. A number keeps its type where no negation is needed: -5 is
// copied and negated to 5, while 5 is just copied. NULL stays NULL with the operand's type.
void TSDBExprNodeArithmetic::EvaluateDav() {
  const TSDBVariant& x = Operands[0]->GetValue();
  if (x.IsNull()) {
    Value.Clear(x.Type());
    return;
  }
  if (x.IsNumeric()) {
    Value.Assign(x, true);
    const bool negative =
        IsIntegerBaseType(x.Type()) ? x.GetAsLargeInt() < 0 : x.GetAsExtended() < 0;
    if (negative) NegateChecked(Value);
    return;
  }
  // Other values count by their number, as a platform variant would (a date by its day count).
  SetFloatResult(std::fabs(x.GetAsDouble()));
}

TSDBVariant& TSDBExprNodeArithmetic::GetValue() {
  // Evaluates the operand at each call, so cases that need the number more than once store it
  // first.
  auto arg = [this](int32_t i) {
    return Operands[static_cast<size_t>(i)]->GetValue().GetAsDouble();
  };
  switch (OperatorCode) {
    case C::kAdd:
      // Works on a copy because the helpers change their first argument, and the operand's value
      // is not this node's to alter. Addition takes any number of further operands: 1, 2 and 3 go
      // through 1, 3 and 6.
      Value.Assign(Operands[0]->GetValue(), true);
      for (size_t i = 1; i < Operands.size(); ++i) AddChecked(Value, Operands[i]->GetValue());
      break;
    case C::kNegate:
      Value.Assign(Operands[0]->GetValue(), true);
      NegateChecked(Value);
      break;
    case C::kMultiply:
      Value.Assign(Operands[0]->GetValue(), true);
      MultiplyChecked(Value, Operands[1]->GetValue());
      break;
    case C::kDivide:
      Value.Assign(Operands[0]->GetValue(), true);
      DivideChecked(Value, Operands[1]->GetValue());
      break;
    case C::kDav:
      EvaluateDav();
      break;
    case C::kAcos:
      SetFloatResult(std::acos(arg(0)));
      break;
    case C::kAsin:
      SetFloatResult(std::asin(arg(0)));
      break;
    case C::kAtan:
      SetFloatResult(std::atan(arg(0)));
      break;
    case C::kCeil:
      SetRoundedResult(std::ceil(arg(0)));
      break;
    case C::kCos:
      SetFloatResult(std::cos(arg(0)));
      break;
    case C::kExp:
      SetFloatResult(std::exp(arg(0)));
      break;
    case C::kFloor:
      SetRoundedResult(std::floor(arg(0)));
      break;
    case C::kLog: {
      const double x = arg(0);
      // The logarithm of 0 is minus infinity, which SetFloatResult would report as an overflow;
      // this test reports a zero divide. A negative argument gives NaN and raises EInvalidOp.
      if (x == 0) throw EZeroDivide();
      SetFloatResult(std::log(x));
      break;
    }
    case C::kPower: {
      const double base = arg(0), exponent = arg(1);
      // Zero to a negative power is a division by zero, caught before pow returns infinity. A
      // negative base with a fractional exponent gives NaN and raises EInvalidOp.
      if (base == 0 && exponent < 0) throw EZeroDivide();
      SetFloatResult(std::pow(base, exponent));
      break;
    }
    case C::kRand: {
      const int32_t n = Operands[0]->GetValue().GetAsInteger();
      // The distribution needs a lower bound no greater than its upper one, n - 1. An argument of
      // 6 draws from 0 to 5, and 1 can give just 0.
      if (n < 1)
        SdbRaiseFmt(Err::kInvalidFunctionArgument, "Invalid argument %s for function '%s'",
                    {std::to_string(n), "RAND"});
      Value.Clear(TSDBBaseFieldType::kInteger);
      Value.SetAsInteger(std::uniform_int_distribution<int32_t>(0, n - 1)(Generator()));
      break;
    }
    case C::kRound:
      // Follows the current floating-point rounding mode; in the default one halves go to the even
      // neighbour, so 2.5 gives 2 and 3.5 gives 4.
      SetRoundedResult(std::nearbyint(arg(0)));
      break;
    case C::kSign: {
      const double x = arg(0);
      Value.Clear(TSDBBaseFieldType::kInteger);
      Value.SetAsInteger(x > 0 ? 1 : x < 0 ? -1 : 0);
      break;
    }
    case C::kSin:
      SetFloatResult(std::sin(arg(0)));
      break;
    case C::kSqr: {
      // The operand is evaluated once and serves as the second factor, while Value holds a
      // separate copy that the multiplication overwrites: -3 gives 9.
      const TSDBVariant& x = Operands[0]->GetValue();
      Value.Assign(x, true);
      MultiplyChecked(Value, x);
      break;
    }
    case C::kSqrt:
      SetFloatResult(std::sqrt(arg(0)));
      break;
    default:
      SdbRaiseFmt(Err::kUnknownArithmeticOperator, "Unknown operator: '%s'",
                  {OperatorName(OperatorCode)});
  }
  return Value;
}

TSDBAdvancedFieldType TSDBExprNodeArithmetic::GetDataType() {
  using AT = TSDBAdvancedFieldType;
  switch (OperatorCode) {
    case C::kDav:
    case C::kSqr:
      return Operands[0]->GetDataType();
    case C::kNegate: {
      // The type GetValue gives: an unsigned operand's negation is of a wider signed type.
      const AT operand = Operands[0]->GetDataType();
      const TSDBBaseFieldType base = AdvancedToBaseFieldType(operand);
      // When negation keeps the base type, the operand's advanced type is returned directly; going
      // back through the base type could lose a distinction between advanced types.
      if (!IsIntegerBaseType(base) || NegatedIntegerType(base) == base) return operand;
      return BaseToAdvancedFieldType(NegatedIntegerType(base));
    }
    case C::kCeil:
    case C::kFloor:
    case C::kRand:
    case C::kRound:
    case C::kSign:
      return AT::kInteger;
    case C::kAcos:
    case C::kAsin:
    case C::kAtan:
    case C::kCos:
    case C::kExp:
    case C::kLog:
    case C::kPower:
    case C::kSin:
    case C::kSqrt:
      return AT::kFloat;
    // Addition, multiplication and division take the combined type of their operands from the base
    // class.
    default:
      return TSDBExprNode::GetDataType();
  }
}

}  // namespace sdb
