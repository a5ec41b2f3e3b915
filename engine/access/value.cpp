/*
 * Converts a nullable tagged value to the plain type a caller asks for, or to the engine's
 * variant. Most conversions switch on the kind, which is the index of the alternative held, so the
 * order of Kind must match that of the std::variant. The number rules sit in AsFloat and the text
 * rules in AsString, and the other conversions lean on these two.
 */
#include "engine/access/value.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/platform/codepage.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

int64_t TSDBValue::AsInteger() const {
  switch (kind()) {
    case Kind::kInteger:
      return std::get<int64_t>(data_);
    case Kind::kFloat:
    case Kind::kDateTime: {
      const double d = AsFloat();
      // Written negated so that NaN also gives 0. The limit lies just under 2^63 (about 9.22e18),
      // beyond which llround has no valid result; 1e19 gives 0. Halves round away from zero: 2.5
      // gives 3.
      if (!(std::fabs(d) < 9.2e18)) return 0;
      return static_cast<int64_t>(std::llround(d));
    }
    case Kind::kBoolean:
      return std::get<bool>(data_) ? 1 : 0;
    case Kind::kText:
    case Kind::kWideText: {
      const std::string text = AsString();
      // Parsing stops at the first character that is no digit, so the text "12.7" gives 12 while
      // the float 12.7 gives 13.
      return std::strtoll(text.c_str(), nullptr, 10);
    }
    case Kind::kNull:
      break;
  }
  return 0;
}

double TSDBValue::AsFloat() const {
  switch (kind()) {
    case Kind::kInteger:
      return static_cast<double>(std::get<int64_t>(data_));
    case Kind::kFloat:
      return std::get<double>(data_);
    case Kind::kDateTime:
      return std::get<DateTimeValue>(data_).value;
    case Kind::kBoolean:
      return std::get<bool>(data_) ? 1.0 : 0.0;
    case Kind::kText:
    case Kind::kWideText: {
      const std::string text = AsString();
      return std::strtod(text.c_str(), nullptr);
    }
    case Kind::kNull:
      break;
  }
  return 0.0;
}

bool TSDBValue::AsBoolean() const {
  if (kind() == Kind::kBoolean) return std::get<bool>(data_);
  if (kind() == Kind::kText) {
    const std::string& text = std::get<std::string>(data_);
    return text == "True" || text == "TRUE" || text == "true" || text == "1";
  }
  return AsInteger() != 0;
}

std::string TSDBValue::AsString() const {
  switch (kind()) {
    case Kind::kInteger:
      return std::to_string(std::get<int64_t>(data_));
    case Kind::kFloat:
    case Kind::kDateTime: {
      char buffer[64];
      // Fifteen significant digits print 0.1 as "0.1", but some doubles need 17 to read back
      // exactly. A date-time prints as its day number, not as a date.
      std::snprintf(buffer, sizeof buffer, "%.15g", AsFloat());
      return buffer;
    }
    case Kind::kBoolean:
      return std::get<bool>(data_) ? "True" : "False";
    case Kind::kText:
      return std::get<std::string>(data_);
    case Kind::kWideText:
      // Characters that code page 874 lacks come out as '?'.
      return platform::Utf16ToCp874(std::get<std::u16string>(data_));
    case Kind::kNull:
      break;
  }
  return {};
}

std::u16string TSDBValue::AsWideString() const {
  if (kind() == Kind::kWideText) return std::get<std::u16string>(data_);
  return platform::Cp874ToUtf16(AsString());
}

double TSDBValue::AsDateTime() const { return AsFloat(); }

void TSDBValue::ToVariant(TSDBVariant& variant) const {
  // Clearing first is all that a null value needs.
  variant.Clear();
  switch (kind()) {
    case Kind::kNull:
      break;
    case Kind::kInteger: {
      const int64_t v = std::get<int64_t>(data_);
      // The narrower engine integer is used where it fits: 2147483647 goes as an integer,
      // 2147483648 as a large integer.
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        variant.SetAsInteger(static_cast<int32_t>(v));
      else
        variant.SetAsLargeInt(v);
      break;
    }
    case Kind::kFloat:
      variant.SetAsDouble(std::get<double>(data_));
      break;
    case Kind::kDateTime:
      variant.SetAsDateTime(std::get<DateTimeValue>(data_).value);
      break;
    case Kind::kBoolean:
      variant.SetAsBoolean(std::get<bool>(data_));
      break;
    case Kind::kText:
      variant.SetAsString(std::get<std::string>(data_));
      break;
    case Kind::kWideText:
      variant.SetAsWideString(std::get<std::u16string>(data_));
      break;
  }
}

}  // namespace sdb
