// TSDBExprNodeStringFunction: concatenation (||, and + between texts) and the text functions
// UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS and SUBSTRING; and SplitNameList, the
// splitter of ";"-separated name lists.
//
// The first operand's value is copied and, when it is not text, converted to 8-bit text (so
// 2 || 'x' is '2x').  Then:
//   ||        each further operand added by the typed addition (texts concatenate; a NULL
//             operand is passed over, a NULL start takes the next value)
//   UPPER, LOWER  8-bit text through the engine's code page 874 case mapping (Thai letters
//             unchanged), wide text through the wide mapping; NULL stays NULL
//   TRIM, LTRIM, RTRIM  every character up to and including the blank (control characters
//             too) removed from both ends, the start, the end; NULL stays NULL
//   LENGTH    INTEGER: bytes of 8-bit text, characters of wide text; 0 for NULL
//   POS(s, t) INTEGER: the 1-based position of the first s in t, 0 when absent or either is
//             NULL; wide when either is wide
//   SUBSTRING(t, start [, length])  the characters from start (a start below 1 counts from
//             1) for length characters (the rest of the text without a length; a length past
//             the end stops there).  NULL for a NULL text, a start past the end or a length
//             below 1: the result never reaches outside the text.
//
// Errors: kUnknownStringOperator; the typed getters' "Value is Null" for a NULL start or
// length; those of the typed conversions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeStringFunction : public TSDBExprNode {
 public:
  using TSDBExprNode::TSDBExprNode;

  TSDBVariant& GetValue() override;
  // UPPER to RTRIM and SUBSTRING: the first operand's type, a MEMO as STRING and a WIDEMEMO as
  // WIDESTRING; LENGTH, POS: INTEGER; ||: the operands' common type.
  TSDBAdvancedFieldType GetDataType() override;
  // ||: operands of another type than the node's are first wrapped in a cast to it (so the
  // parts deliver one type), then the sum of their sizes.  UPPER to RTRIM: the operand's size.
  // SUBSTRING: the operand's size, or for a text of unknown size the length operand's value
  // (4096 without one).
  int32_t GetDataSize() override;

  // For tests: false sends || and SUBSTRING over 8-bit text the plain way (each part's value
  // copied and added), which the joining in place must match.
  static void SetTextsJoinedInPlace(bool on);

 private:
  // Value := a copy of the first operand (`first`: its value) as text (8-bit unless it is
  // wide).
  void CopyFirstAsText();
  void CopyAsText(const TSDBVariant& first);
  // Value := `text` as 8-bit text of `type` (CHAR or STRING), NULL when empty.
  void SetText(std::string_view text, TSDBBaseFieldType type);
  void EvaluateConcat();
  void EvaluateSubstring();
  void EvaluatePos();

  std::string joined_;  // the parts of || joined so far, kept from row to row
};

// Clears `list` and appends the items of `text` separated by ";", each trimmed and
// upper-cased.  An empty text gives no item, an empty item between two ";" an empty entry,
// a final ";" none.
void SplitNameList(std::vector<std::string>& list, std::string_view text);

}  // namespace sdb
