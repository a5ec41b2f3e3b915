/*
 * Holds the named values a query's SQL text refers to, and finds the colon markers in that text
 * that name them. Lookups go through one linear, case-insensitive search that stops at the first
 * match, so of two parameters with the same name only the first is reached by name. Values move
 * between lists by copying under matching names, by replacing the whole list, or by handing the
 * parameter objects over. The marker scan is independent of the lists: it returns plain names,
 * repeats included, and creates no parameters itself.
 */
#include "engine/access/query/query_params.h"

#include <limits>
#include <utility>

#include "engine/access/database_error.h"
#include "engine/access/field.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/platform_error.h"

namespace sdb {

namespace {

using Kind = TSDBValue::Kind;

constexpr std::string_view kParamNotFound = "Parameter '%s' not found";

bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

bool IsNameDelimiter(char c) {
  return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}

TFieldType TypeOfKind(const TSDBValue& value) {
  switch (value.kind()) {
    case Kind::kNull:
      break;
    case Kind::kInteger: {
      const int64_t v = value.AsInteger();
      // The type follows the size of the value: 2147483647 gives ftInteger, 2147483648 gives
      // ftLargeint.
      return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()
                 ? TFieldType::ftInteger
                 : TFieldType::ftLargeint;
    }
    case Kind::kFloat:
      return TFieldType::ftFloat;
    case Kind::kBoolean:
      return TFieldType::ftBoolean;
    case Kind::kText:
      return TFieldType::ftString;
    case Kind::kWideText:
      return TFieldType::ftWideString;
    case Kind::kDateTime:
      return TFieldType::ftDateTime;
  }
  // A null value ends here, so an untyped parameter set to null stays untyped and the next
  // non-null value can still give it a type.
  return TFieldType::ftUnknown;
}

}  // namespace

// --- Parameter ------------------------------------------------------------------------------------

void TSDBQueryParam::SetValue(const TSDBValue& value) {
  if (data_type_ == TFieldType::ftUnknown) data_type_ = TypeOfKind(value);
  value_ = value;
  bound_ = true;
}

void TSDBQueryParam::AssignField(const TSDBField& field) {
  data_type_ = field.DataType();
  value_ = field.IsNull() ? TSDBValue() : field.Value();
  bound_ = true;
}

void TSDBQueryParam::Assign(const TSDBQueryParam& other) {
  if (&other == this) return;
  name_ = other.name_;
  data_type_ = other.data_type_;
  value_ = other.value_;
  bound_ = other.bound_;
}

// --- List -----------------------------------------------------------------------------------------

TSDBQueryParam& TSDBQueryParams::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *items_[static_cast<size_t>(index)];
}

TSDBQueryParam* TSDBQueryParams::FindParam(std::string_view name) const {
  const int32_t at = IndexOf(name);
  return at < 0 ? nullptr : items_[static_cast<size_t>(at)].get();
}

int32_t TSDBQueryParams::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameNameIgnoreCase(items_[i]->Name(), name)) return static_cast<int32_t>(i);
  return -1;
}

TSDBQueryParam& TSDBQueryParams::ParamByName(std::string_view name) const {
  TSDBQueryParam* param = FindParam(name);
  // This call has to throw, because the next line dereferences the pointer.
  if (param == nullptr) DatabaseErrorFmt(kParamNotFound, {name}, owner_);
  return *param;
}

TSDBQueryParam& TSDBQueryParams::CreateParam(std::string name, TFieldType data_type) {
  // Each parameter is its own heap object, so growing the vector moves only pointers and
  // references returned earlier stay valid. Duplicate names are not checked for.
  items_.push_back(std::make_unique<TSDBQueryParam>(std::move(name), data_type));
  return *items_.back();
}

void TSDBQueryParams::Assign(const TSDBQueryParams& other) {
  if (&other == this) return;
  // The copy is built aside, so an exception while copying leaves the present list unchanged.
  std::vector<std::unique_ptr<TSDBQueryParam>> copy;
  for (const auto& param : other.items_) {
    copy.push_back(std::make_unique<TSDBQueryParam>(param->Name()));
    copy.back()->Assign(*param);
  }
  items_ = std::move(copy);
}

void TSDBQueryParams::AssignValues(const TSDBQueryParams& other) {
  for (const auto& param : items_) {
    const TSDBQueryParam* source = other.FindParam(param->Name());
    if (source == nullptr || source == param.get()) continue;
    // Assign also overwrites the name, and the match ignores case, so this list's own spelling is
    // saved here and put back afterwards.
    const std::string name = param->Name();
    param->Assign(*source);
    param->SetName(name);
  }
}

void TSDBQueryParams::TakeFrom(TSDBQueryParams& other) {
  if (&other == this) return;
  // The parameter objects change owner without being copied, so references into the other list
  // stay valid, while this list's previous parameters are destroyed.
  items_ = std::move(other.items_);
  other.items_.clear();
}

// --- Marker scan ----------------------------------------------------------------------------------

std::vector<std::string> ParamMarkerNames(std::string_view sql) {
  std::vector<std::string> names;
  bool quoted = false;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == ':' && !quoted) {
      if (i + 1 < sql.size() && sql[i + 1] == ':') {  // a literal colon
        i += 2;
        continue;
      }
      std::string name;
      size_t end = i + 1;
      for (; end < sql.size(); ++end) {
        const char n = sql[end];
        // A quote switches the state without entering the name, and while it is on delimiters
        // count as ordinary characters: :"my id", yields my id and stops at the comma. An unclosed
        // quote makes the name run to the end of the text.
        if (IsQuote(n)) {
          quoted = !quoted;
          continue;
        }
        if (!quoted && IsNameDelimiter(n)) break;
        name += n;
      }
      // The name is empty when a delimiter or the end of the text directly follows the colon. A
      // later colon does not end a name, so :a:b gives the single name a:b.
      names.push_back(std::move(name));
      i = end;  // the delimiter is neither a colon nor a quote
      continue;
    }
    if (IsQuote(c)) quoted = !quoted;
    ++i;
  }
  return names;
}

}  // namespace sdb
