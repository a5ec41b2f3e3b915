/*
 * Turns failures into exceptions along two paths: a nonzero engine status becomes an
 * ESDBEngineError carrying its number and a fixed or supplied text, while a message from a
 * component becomes an ESDBDatabaseError with the component's name in front. Engine errors get no
 * such prefix.
 */
#include "engine/access/database_error.h"

#include <array>

#include "engine/access/component.h"

namespace sdb {

namespace {

// Index = -code; entry 8 is empty because the text of -8 comes with the status.
constexpr std::array<std::string_view, 14> kEngineTexts = {
    "",
    "Error adding record",
    "Error updating record",
    "Error deleting record",
    "Error updating record - record was modified by other process",
    "Error deleting record - record was modified by other process",
    "Error updating record - record was deleted by other process",
    "Error deleting record - record was deleted by other process",
    "",
    "Cannot update record in temporary mode",
    "Cannot delete record in temporary mode",
    "Cannot cancel operation in temporary mode",
    "Record is locked",
    "Table is locked",
};

std::string WithName(std::string_view text, const TSDBComponent* component) {
  // A null or unnamed component leaves the text as it is, so no message starts with a bare colon.
  if (component == nullptr || component->Name().empty()) return std::string(text);
  std::string message = component->Name();
  message += ": ";
  message += text;
  return message;
}

}  // namespace

std::string_view EngineErrorText(int32_t code) {
  // The range test comes before the negation, which keeps the index within 1 to 13 and never
  // negates the smallest int32_t.
  if (code >= 0 || code < -13) return {};
  return kEngineTexts[static_cast<size_t>(-code)];
}

// Code -12 gives "Engine Error # -12 Record is locked"; a code outside the table keeps its number
// but has no text after it.
ESDBEngineError::ESDBEngineError(int32_t code, std::string_view status_text)
    : ESDBDatabaseError("Engine Error # " + std::to_string(code) + " " +
                        std::string(code == -8 ? status_text : EngineErrorText(code))),
      error_code_(code),
      error_text_(code == -8 ? status_text : EngineErrorText(code)) {}

void RaiseIfEngineError(int32_t status, std::string_view status_text) {
  // Positive values throw too, not just the negative codes of the table.
  if (status != 0) throw ESDBEngineError(status, status_text);
}

void DatabaseError(std::string_view text, const TSDBComponent* component) {
  throw ESDBDatabaseError(WithName(text, component));
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<FormatArg> args,
                      const TSDBComponent* component) {
  throw ESDBDatabaseError(WithName(SdbFormat(format, args), component));
}

}  // namespace sdb
