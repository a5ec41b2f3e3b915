// Arithmetic of typed values for SQL expressions: the typed value's operations (sdb_variant.h),
// except that an integer result outside its type raises instead of wrapping.  The typed value
// keeps its wrap-around for the engine's other callers; a SQL sum, difference, product, SUM or
// AVG must never turn a large total into a wrong small one.
//
// Errors: EIntOverflow (arithmetic_error.h) for an integer result outside the type the typed
// value would store it in; everything else as the typed value's operation raises it.
#pragma once

#include "engine/storage/core/sdb_variant.h"

namespace sdb {

// TSDBVariant::Add, checked.
void AddChecked(TSDBVariant& acc, const TSDBVariant& other);
// TSDBVariant::Negate, checked; an integer's negation has the type NegatedIntegerType gives.
// "a - b" adds the negation of b, so a BYTE, WORD or CARDINAL on either side of a difference
// is worked in a signed type that holds both operands.
void NegateChecked(TSDBVariant& v);
// The type of an integer of type `t` negated: the next wider signed type for an unsigned one
// (BYTE: SMALLINT, WORD: INTEGER, CARDINAL: LARGEINT), `t` itself for a signed one.
TSDBBaseFieldType NegatedIntegerType(TSDBBaseFieldType t);
// TSDBVariant::Multiply, checked.
void MultiplyChecked(TSDBVariant& acc, const TSDBVariant& other);
// TSDBVariant::Divide; the most negative SHORTINT or SMALLINT divided by -1 raises
// kDivisionError as the wider types do.
void DivideChecked(TSDBVariant& acc, const TSDBVariant& other);
// Adds `v` to a running SUM or AVG total: integers of every width add up as a LARGEINT
// (checked), other numbers by the typed addition.  A NULL total takes the first value; a NULL `v`
// changes nothing.
void AccumulateChecked(TSDBVariant& total, const TSDBVariant& v);

}  // namespace sdb
