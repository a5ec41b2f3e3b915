// Errors of the data-access components, beside the engine's own ESDBException.
//
//   ESDBDatabaseError  misuse of a component (wrong state, missing names, unknown fields): the
//                      message is the component's name, ": " and the text when the component has
//                      a name, the text alone otherwise.
//   ESDBEngineError    a record change the engine cursor refused (its status -1 to -13):
//                      "Engine Error # <code> <text>", the text from the table below.
//   ESDBAbort          a silent stop: an error handler that chose to abort, or a caller that
//                      wants to end an operation without a message.  Windows catch it quietly.
//
// Engine failures (ESDBException) pass through the components unchanged.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/storage/core/sdb_format.h"

namespace sdb {

class TSDBComponent;

class ESDBDatabaseError : public std::runtime_error {
 public:
  explicit ESDBDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

class ESDBEngineError : public ESDBDatabaseError {
 public:
  // ErrorCode := code; ErrorText := EngineErrorText(code), or `status_text` for -8.
  ESDBEngineError(int32_t code, std::string_view status_text);

  int32_t ErrorCode() const { return error_code_; }
  const std::string& ErrorText() const { return error_text_; }

 private:
  int32_t error_code_;
  std::string error_text_;
};

class ESDBAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// The text of an engine status: -1 "Error adding record" ... -13 "Table is locked"; empty for
// -8 (its text travels with the status) and for any code outside -1..-13.
std::string_view EngineErrorText(int32_t code);

// Nothing for status 0; otherwise raises ESDBEngineError(status, status_text).
void RaiseIfEngineError(int32_t status, std::string_view status_text);
// The same for a status kept as an enumeration of the engine's values.
template <class Status>
  requires std::is_enum_v<Status>
void RaiseIfEngineError(Status status, std::string_view status_text) {
  RaiseIfEngineError(static_cast<int32_t>(status), status_text);
}

// Raises ESDBDatabaseError with "Name: text" (the component's name when it has one).
[[noreturn]] void DatabaseError(std::string_view text, const TSDBComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<FormatArg> args,
                                   const TSDBComponent* component = nullptr);

// Framework texts raised through DatabaseError (exact texts, one place).
namespace dbtext {
inline constexpr std::string_view kFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view kDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view kRecordNotFound = "Record not found";
inline constexpr std::string_view kFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view kInvalidValue = "'%s' is not a valid %s value for field '%s'";
inline constexpr std::string_view kDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr std::string_view kDatabaseClosed =
    "Cannot perform this operation on a closed database";
inline constexpr std::string_view kDatabaseNameMissing = "Database name missing";
inline constexpr std::string_view kDatabaseFileMissing = "Database file '%s' does not exist";
inline constexpr std::string_view kDatabaseOpenError = "Database open error";
inline constexpr std::string_view kCannotCreateDatabase = "Cannot create database";
inline constexpr std::string_view kAlreadyInTransaction = "Database already in transaction";
inline constexpr std::string_view kDatabaseNameBlank = "DatabaseName property is blank";
inline constexpr std::string_view kErrorAddingRecord = "Error adding record";
inline constexpr std::string_view kNoTableName = "Missing TableName property";
inline constexpr std::string_view kFieldIndexError = "Field index out of range";
inline constexpr std::string_view kIndexFieldMissing = "Cannot access index field '%s'";
inline constexpr std::string_view kNoIndexForFields = "No index for fields '%s'";
inline constexpr std::string_view kCircularDataLink = "Circular datalinks are not allowed";
}  // namespace dbtext

}  // namespace sdb
