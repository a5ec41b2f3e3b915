/*
 * Evaluates a cast by converting the operand's value in this node's own Value and then cutting
 * text that is too long. The width of the result column is worked out separately, from the written
 * size or from the operand's type, without converting anything. The optional size expression is
 * evaluated again at each use, so it is never cached here.
 */
#include "engine/sql/expr/expr_node_cast.h"

#include <algorithm>
#include <string>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using AT = TSDBAdvancedFieldType;

TSDBExprNodeCast::TSDBExprNodeCast(std::unique_ptr<TSDBExprNode> operand, AT target_type,
                                   std::unique_ptr<TSDBExprNode> size, bool case_insensitive,
                                   bool partial_compare)
    : TSDBExprNode(TSDBOperatorCode::kCast, case_insensitive, partial_compare, std::move(operand)),
      TargetType(target_type) {
  // The operand list takes ownership; SizeNode only points into it.
  if (size) SizeNode = AddOperand(std::move(size));
}

bool TSDBExprNodeCast::HasTextTarget() const { return IsStringOrGuidAdvancedType(TargetType); }

TSDBVariant& TSDBExprNodeCast::GetValue() {
  Value.Assign(Operands[0]->GetValue(), true);
  Value.CastTo(AdvancedToBaseFieldType(TargetType));
  // Only text targets have a limit, and a NULL has no length to cut.
  if (!HasTextTarget() || Value.IsNull()) return Value;
  // A negative size counts as 0, which also keeps the cast to size_t below from producing a huge
  // length.
  const int32_t limit =
      std::max(0, SizeNode != nullptr ? SizeNode->GetValue().GetAsInteger() : kDefaultTextLimit);
  if (Value.GetStringLength() <= limit) return Value;
  if (Value.IsWideString()) {
    const std::u16string text = Value.GetAsWideString();
    Value.SetAsWideString(std::u16string_view(text).substr(0, static_cast<size_t>(limit)));
  } else {
    // The setter rewrites Value, so the text is held in a local string while a view of it is
    // passed in. With a limit of 3, "abcdef" becomes "abc".
    const std::string text = Value.GetAsString();
    Value.SetAsString(std::string_view(text).substr(0, static_cast<size_t>(limit)));
  }
  return Value;
}

int32_t TSDBExprNodeCast::GetDataSize() {
  if (SizeNode != nullptr) return SizeNode->GetValue().GetAsInteger();
  if (!HasTextTarget()) return 0;
  const AT t = Operands[0]->GetDataType();
  switch (PlainType(t)) {
    case AT::kChar:
    case AT::kString:
    case AT::kWideChar:
    case AT::kWideString:
    case AT::kBytes:
    case AT::kVarBytes:
    case AT::kBlob:
    case AT::kGraphic:
      return Operands[0]->GetDataSize();
    // The integer widths leave room for the sign: -128 needs 4 characters, -32768 needs 6 and
    // -2147483648 needs 11.
    case AT::kShortInt:
      return 4;
    case AT::kSmallInt:
      return 6;
    case AT::kInteger:
      return 11;
    case AT::kLargeInt:
      return 20;
    case AT::kByte:
      return 3;
    case AT::kWord:
      return 5;
    case AT::kCardinal:
      return 10;
    case AT::kSingle:
    case AT::kFloat:
    case AT::kExtended:
      return 26;
    case AT::kLogical:
      return 5;
    case AT::kCurrency:
      return 21;
    case AT::kDate:
    case AT::kTime:
    case AT::kDateTime:
    case AT::kTimeStamp:
      return 26;
    case AT::kMemo:
    case AT::kFormattedMemo:
    case AT::kWideMemo:
      return kDefaultTextLimit;
    case AT::kGuid:
      return 38;
    default:
      SdbRaiseFmt(Err::kCastUnsupportedType, "Unsupported data type '%s'",
                  {AdvancedFieldTypeName(t)});
  }
}

}  // namespace sdb
