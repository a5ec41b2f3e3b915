#include "engine/sql/expr/expr_node_date_function.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/storage/core/date_time.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

using C = TSDBOperatorCode;

// The local date and time of the machine, to the millisecond.
TSDBTimeStamp LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  TSDBTimeStamp stamp{NoDate, 0};
  TryEncodeDateNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, stamp.Date);
  // A leap second (tm_sec 60) counts as the last second of its minute.
  TryEncodeTimeNumber(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                      static_cast<int>(ms.count()), stamp.Time);
  return stamp;
}

}  // namespace

TSDBExprNodeDateFunction::TSDBExprNodeDateFunction(TSDBOperatorCode code, std::string_view format,
                                                   std::unique_ptr<TSDBExprNode> operand,
                                                   bool case_insensitive, bool partial_compare)
    : TSDBExprNode(code, case_insensitive, partial_compare, std::move(operand)) {
  if (code == C::kToDate || code == C::kToString)
    Formatter = std::make_unique<TDateFormater>(format);
}

TSDBVariant& TSDBExprNodeDateFunction::GetValue() {
  switch (OperatorCode) {
    case C::kNow:
    case C::kCurrentDate:
    case C::kCurrentTime: {
      const TSDBTimeStamp now = LocalNow();
      Value.Clear();
      if (OperatorCode == C::kNow)
        Value.SetAsTimeStamp(now);
      else if (OperatorCode == C::kCurrentDate)
        Value.SetAsDateNumber(now.Date);
      else
        Value.SetAsTimeNumber(now.Time);
      break;
    }
    case C::kToDate: {
      Value.Clear(TSDBBaseFieldType::kDateTime);
      const TSDBVariant& text = Operands[0]->GetValue();
      if (text.IsNull()) break;
      const double d = Formatter->StrToDateTime(text.GetAsString());
      double whole = 0;
      const double fraction = std::modf(d, &whole);
      Value.Clear();
      // A format of time elements only reads a time of day, midnight too: the value is the
      // TIME the node's type promises.  Otherwise both narrowings are taken from d itself:
      // midnight of day 0 is the DATE 1899-12-30 (a TIME turned into a DATE would have no
      // day at all).
      if (Formatter->GetResultType() == TSDBAdvancedFieldType::kTime)
        Value.SetAsTime(fraction);
      else if (fraction == 0)
        Value.SetAsDate(d);
      else if (whole == 0)
        Value.SetAsTime(d);
      else
        Value.SetAsDateTime(d);
      break;
    }
    case C::kToString: {
      Value.Clear(TSDBBaseFieldType::kString);
      const TSDBVariant& x = Operands[0]->GetValue();
      if (x.IsNull()) break;
      Value.SetAsString(Formatter->DateTimeToStr(x.GetAsDateTime()));
      break;
    }
    default:
      SdbRaiseFmt(Err::kUnknownDateOperator, "Unknown operator: '%s'",
                  {OperatorName(OperatorCode)});
  }
  return Value;
}

TSDBAdvancedFieldType TSDBExprNodeDateFunction::GetDataType() {
  using AT = TSDBAdvancedFieldType;
  switch (OperatorCode) {
    case C::kNow:
      return AT::kDateTime;
    case C::kCurrentDate:
      return AT::kDate;
    case C::kCurrentTime:
      return AT::kTime;
    case C::kToDate:
      return Formatter->GetResultType();
    case C::kToString:
      return AT::kString;
    default:
      SdbRaiseFmt(Err::kUnknownDateTypeOperator, "Unknown operator: '%s'",
                  {OperatorName(OperatorCode)});
  }
}

int32_t TSDBExprNodeDateFunction::GetDataSize() {
  return OperatorCode == C::kToString ? Formatter->GetMaxTextLength() : 0;
}

}  // namespace sdb
