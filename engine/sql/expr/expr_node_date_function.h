// TSDBExprNodeDateFunction: NOW (also SYSDATE, CURRENT_TIMESTAMP), CURRENT_DATE, CURRENT_TIME,
// TODATE(text, format) and TOSTRING(date-time, format).
//
// NOW, CURRENT_DATE and CURRENT_TIME read the machine's local clock at each evaluation: the
// date-time, its date, its time of day.  TODATE reads its text by the format into a DATETIME,
// which becomes a TIME when its date part is day 0 (1899-12-30: the format had no date) and
// then a DATE when it has no time of day; TOSTRING writes its value, read as a date-time, by
// the format.  Both give NULL for NULL.  The format is compiled once, when the node is made.
//
// Errors: kUnknownDateOperator (GetValue) and kUnknownDateTypeOperator (GetDataType) for
// another code; the formatter's errors (EConvertError, EDateEncodeError,
// kDateFormatAmPmExpected); the typed getters' reading the operand.
#pragma once

#include <memory>
#include <string_view>

#include "engine/sql/expr/date_format.h"
#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeDateFunction : public TSDBExprNode {
 public:
  // TODATE and TOSTRING take their format and operand; the clock functions neither.
  TSDBExprNodeDateFunction(TSDBOperatorCode code, std::string_view format = {},
                           std::unique_ptr<TSDBExprNode> operand = nullptr,
                           bool case_insensitive = true, bool partial_compare = false);

  TSDBVariant& GetValue() override;
  // NOW DATETIME, CURRENT_DATE DATE, CURRENT_TIME TIME, TODATE by its format, TOSTRING STRING.
  TSDBAdvancedFieldType GetDataType() override;
  // TOSTRING: the longest text its format writes; others 0.
  int32_t GetDataSize() override;

  std::unique_ptr<TDateFormater> Formatter;  // TODATE and TOSTRING only
};

}  // namespace sdb
