#include "engine/sql/expr/expr_node_string_function.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <type_traits>

#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node_cast.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_conversion.h"

namespace sdb {

namespace {

using C = TSDBOperatorCode;
using BT = TSDBBaseFieldType;
using AT = TSDBAdvancedFieldType;

// Whether || and SUBSTRING join and cut 8-bit text in place (off only in tests).
std::atomic<bool> texts_in_place{true};

template <typename CharT>
std::basic_string_view<CharT> Trimmed(std::basic_string_view<CharT> s, bool left, bool right) {
  auto blank = [](CharT c) {
    return static_cast<std::make_unsigned_t<CharT>>(c) <= static_cast<unsigned>(' ');
  };
  size_t begin = 0, end = s.size();
  if (left)
    while (begin < end && blank(s[begin])) ++begin;
  if (right)
    while (end > begin && blank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// The part of `s` from 1-based `start` for `length` characters, clamped to the text; false
// when nothing of the text is in it.
template <typename CharT>
bool Part(std::basic_string_view<CharT> s, int64_t start, int64_t length,
          std::basic_string_view<CharT>& out) {
  if (start < 1) start = 1;
  const auto size = static_cast<int64_t>(s.size());
  if (start > size || length < 1) return false;
  const int64_t count = std::min(length, size - start + 1);
  out = s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  return true;
}

}  // namespace

void TSDBExprNodeStringFunction::SetTextsJoinedInPlace(bool on) {
  texts_in_place.store(on, std::memory_order_relaxed);
}

void TSDBExprNodeStringFunction::CopyFirstAsText() { CopyAsText(Operands[0]->GetValue()); }

void TSDBExprNodeStringFunction::CopyAsText(const TSDBVariant& first) {
  Value.Assign(first, true);
  if (!Value.IsString()) Value.CastTo(TSDBBaseFieldType::kString);
}

void TSDBExprNodeStringFunction::SetText(std::string_view text, BT type) {
  // An owned buffer of the text's length (a key of fixed-width parts, row after row) takes
  // the bytes in place: no value is made per row.  CHAR and STRING hold text alike.
  if (Value.Type() != type) Value.Clear(type);
  if (text.empty())
    Value.SetNull();
  else
    Value.SetTypedValue(text.data(), static_cast<int32_t>(text.size()), type);
}

void TSDBExprNodeStringFunction::EvaluateConcat() {
  const TSDBVariant& first = Operands[0]->GetValue();
  size_t i = 1;
  if (!texts_in_place.load(std::memory_order_relaxed) || !IsNarrowBaseType(first.Type())) {
    CopyAsText(first);
  } else {
    // While every part is 8-bit text the parts are joined in a buffer kept from row to row,
    // step by step as the typed addition joins them: a NULL part passed over, a part after a
    // NULL taken whole (an empty text of a column too, and its type), a join that comes out
    // empty NULL, CHAR joined with STRING a STRING.  From a part of another type on, the
    // rest goes the plain way.
    BT type = first.Type();
    bool null = first.IsNull();
    const TSDBVariant* whole = &first;  // the part the value was last taken from whole
    if (null)
      joined_.clear();
    else
      joined_.assign(first.StringView());
    const TSDBVariant* other = nullptr;
    for (; i < Operands.size(); ++i) {
      const TSDBVariant& part = Operands[i]->GetValue();
      if (!IsNarrowBaseType(part.Type())) {
        other = &part;
        ++i;
        break;
      }
      if (part.IsNull()) continue;
      if (null) {
        null = false;
        whole = &part;
        type = part.Type();
        joined_.assign(part.StringView());
      } else {
        if (part.Type() != type) type = BT::kString;
        joined_ += part.StringView();
        null = joined_.empty();
      }
    }
    if (!null && joined_.empty())
      Value.Assign(*whole, true);  // an empty text taken whole stays a value
    else
      SetText(joined_, type);
    if (other != nullptr) Value.Add(*other);
  }
  for (; i < Operands.size(); ++i) Value.Add(Operands[i]->GetValue());
}

TSDBVariant& TSDBExprNodeStringFunction::GetValue() {
  switch (OperatorCode) {
    case C::kConcat:
      EvaluateConcat();
      break;
    case C::kUpper:
    case C::kLower: {
      CopyFirstAsText();
      if (Value.IsNull()) break;
      const bool upper = OperatorCode == C::kUpper;
      if (Value.IsWideString()) {
        const std::u16string text = Value.GetAsWideString();
        Value.SetAsWideString(upper ? platform::UpperCaseW(text) : platform::LowerCaseW(text));
      } else {
        const std::string text = Value.GetAsString();
        Value.SetAsString(upper ? platform::UpperCaseA(text) : platform::LowerCaseA(text));
      }
      break;
    }
    case C::kTrim:
    case C::kLTrim:
    case C::kRTrim: {
      CopyFirstAsText();
      if (Value.IsNull()) break;
      const bool left = OperatorCode != C::kRTrim, right = OperatorCode != C::kLTrim;
      if (Value.IsWideString()) {
        const std::u16string text = Value.GetAsWideString();
        Value.SetAsWideString(Trimmed<char16_t>(text, left, right));
      } else {
        const std::string text = Value.GetAsString();
        Value.SetAsString(Trimmed<char>(text, left, right));
      }
      break;
    }
    case C::kLength: {
      CopyFirstAsText();
      int32_t length = 0;
      if (!Value.IsNull())
        length = static_cast<int32_t>(Value.IsWideString() ? Value.GetAsWideString().size()
                                                           : Value.GetAsString().size());
      Value.Clear(TSDBBaseFieldType::kInteger);
      Value.SetAsInteger(length);
      break;
    }
    case C::kPos:
      EvaluatePos();
      break;
    case C::kSubstring:
      EvaluateSubstring();
      break;
    default:
      SdbRaiseFmt(Err::kUnknownStringOperator, "Unknown operator: '%s'",
                  {OperatorName(OperatorCode)});
  }
  return Value;
}

void TSDBExprNodeStringFunction::EvaluatePos() {
  const TSDBVariant& needle = Operands[0]->GetValue();
  const TSDBVariant& haystack = Operands[1]->GetValue();
  size_t found = std::string::npos;
  if (!needle.IsNull() && !haystack.IsNull()) {
    if (needle.IsWideString() || haystack.IsWideString())
      found = haystack.GetAsWideString().find(needle.GetAsWideString());
    else
      found = haystack.GetAsString().find(needle.GetAsString());
  }
  Value.Clear(TSDBBaseFieldType::kInteger);
  Value.SetAsInteger(found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1);
}

void TSDBExprNodeStringFunction::EvaluateSubstring() {
  const TSDBVariant& first = Operands[0]->GetValue();
  const bool in_place =
      texts_in_place.load(std::memory_order_relaxed) && IsNarrowBaseType(first.Type());
  // 8-bit text is cut where it lies (a column's bytes in the record), not copied first.
  if (!in_place) CopyAsText(first);
  const int64_t start = Operands[1]->GetValue().GetAsLargeInt();
  const bool has_length = Operands.size() > 2;
  const int64_t length = has_length ? Operands[2]->GetValue().GetAsLargeInt() : INT64_MAX;
  if (in_place) {
    std::string_view part;
    if (!first.IsNull() && Part<char>(first.StringView(), start, length, part))
      SetText(part, first.Type());
    else
      SetText({}, first.Type());
    return;
  }
  if (Value.IsNull()) return;
  if (Value.IsWideString()) {
    const std::u16string text = Value.GetAsWideString();
    std::u16string_view part;
    if (Part<char16_t>(text, start, length, part))
      Value.SetAsWideString(part);
    else
      Value.SetNull();
  } else {
    const std::string text = Value.GetAsString();
    std::string_view part;
    if (Part<char>(text, start, length, part))
      Value.SetAsString(part);
    else
      Value.SetNull();
  }
}

TSDBAdvancedFieldType TSDBExprNodeStringFunction::GetDataType() {
  switch (OperatorCode) {
    case C::kUpper:
    case C::kLower:
    case C::kTrim:
    case C::kLTrim:
    case C::kRTrim:
    case C::kSubstring: {
      const AT t = Operands[0]->GetDataType();
      if (t == AT::kMemo || t == AT::kFormattedMemo) return AT::kString;
      if (t == AT::kWideMemo) return AT::kWideString;
      return t;
    }
    case C::kLength:
    case C::kPos:
      return AT::kInteger;
    default:
      return TSDBExprNode::GetDataType();
  }
}

int32_t TSDBExprNodeStringFunction::GetDataSize() {
  switch (OperatorCode) {
    case C::kConcat: {
      const AT type = GetDataType();
      int32_t size = 0;
      for (auto& operand : Operands) {
        if (operand->GetDataType() != type &&
            dynamic_cast<TSDBExprNodeCast*>(operand.get()) == nullptr)
          operand = std::make_unique<TSDBExprNodeCast>(std::move(operand), type, nullptr,
                                                       CaseInsensitive, PartialCompare);
        size += operand->GetDataSize();
      }
      return size;
    }
    case C::kUpper:
    case C::kLower:
    case C::kTrim:
    case C::kLTrim:
    case C::kRTrim:
      return Operands[0]->GetDataSize();
    case C::kSubstring: {
      const int32_t size = Operands[0]->GetDataSize();
      if (size != 0 || !IsStringType(GetDataType())) return size;
      return Operands.size() > 2 ? Operands[2]->GetValue().GetAsInteger()
                                 : TSDBExprNodeCast::kDefaultTextLimit;
    }
    default:
      return 0;
  }
}

void SplitNameList(std::vector<std::string>& list, std::string_view text) {
  list.clear();
  if (text.empty()) return;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(';', begin);
    const std::string_view item =
        text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    list.push_back(platform::UpperCaseA(Trimmed<char>(item, true, true)));
    if (end == std::string_view::npos || end + 1 == text.size()) break;
    begin = end + 1;
  }
}

}  // namespace sdb
