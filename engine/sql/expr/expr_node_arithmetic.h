// TSDBExprNodeArithmetic: + (any number of operands), negation, *, / and the numeric
// functions DAV (absolute value), ACOS, ASIN, ATAN, CEIL, COS, EXP, FLOOR, LOG, POWER, RAND,
// ROUND, SIGN, SIN, SQR and SQRT.
//
// +, -, * and / follow the typed value's arithmetic (the common base type first; texts
// concatenate, dates move), except that an integer result outside its type raises
// EIntOverflow instead of wrapping.  The functions read their operands as FLOAT (RAND as
// INTEGER); a NULL operand raises the typed getters' "Value is Null", except for DAV and SQR,
// which give NULL.  No function yields an infinity or not-a-number: a result outside the domain raises
// EInvalidOp (SQRT(-1), ACOS(2)), a pole EZeroDivide (LOG(0), POWER(0, -1)), a result beyond
// the type EOverflow (EXP(1000)); CEIL, FLOOR and ROUND beyond INTEGER raise EIntOverflow.
// ROUND takes halves to the even neighbour.  RAND(n) is a pseudo-random INTEGER 0 to n - 1.
//
// Errors: kUnknownArithmeticOperator; kInvalidFunctionArgument (RAND of a number below 1);
// those of the typed arithmetic (a value that cannot be negated, added, multiplied or
// divided; kDivisionError); the arithmetic errors of arithmetic_error.h above.
#pragma once

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeArithmetic : public TSDBExprNode {
 public:
  using TSDBExprNode::TSDBExprNode;

  TSDBVariant& GetValue() override;
  // DAV, SQR: the operand's type; CEIL, FLOOR, RAND, ROUND, SIGN: INTEGER; the other
  // functions FLOAT; + - * /: the operands' common type.
  TSDBAdvancedFieldType GetDataType() override;

 private:
  // Value := a FLOAT result, raising instead of storing an infinity or not-a-number.
  void SetFloatResult(double r);
  // Value := an INTEGER result of a rounding function.
  void SetRoundedResult(double r);
  void EvaluateDav();
};

}  // namespace sdb
