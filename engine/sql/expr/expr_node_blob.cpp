#include "engine/sql/expr/expr_node_blob.h"

#include <string>

#include "engine/storage/streams/string_format.h"

namespace sdb {

TSDBVariant& TSDBExprNodeBlob::GetValue() {
  const std::string text = Operands[0]->GetValue().GetAsString();
  const std::string bytes =
      TStringFormat_MIME64::Instance().FromText(text.data(), static_cast<int32_t>(text.size()));
  Value.Clear();
  if (bytes.empty()) return Value;  // nothing decoded: NULL, as an empty text always is
  // STRING layout: the bytes and a terminator (a zero byte inside ends the text when read).
  Value.SetData(bytes.c_str(), static_cast<int32_t>(bytes.size()) + 1, TSDBBaseFieldType::kString,
                true);
  return Value;
}

int32_t TSDBExprNodeBlob::GetDataSize() {
  // The text is a literal: the value is the same at every evaluation.
  const TSDBVariant& value = GetValue();
  return value.IsNull() ? 0 : value.Size() - 1;
}

}  // namespace sdb
