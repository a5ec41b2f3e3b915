// A database server the reports read rows from, seen through one small interface: a statement
// is SQL text with `?` placeholders and a list of typed values, one per placeholder, so no value
// ever becomes part of the text.  Results come back typed (text as the server's code page 874
// bytes, whole numbers, floating point, or NULL) with their column names.
//
// The program's source is a MariaDB client (mariadb_source.h); tests put in a source of their
// own.  Not thread-safe: one source serves one window on the user-interface thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sdb::app {

// NULL, text (code page 874 bytes), a whole number, floating point.
using TServerValue = std::variant<std::monostate, std::string, int64_t, double>;

struct TServerStatement {
  std::string Sql;                   // placeholders are `?`
  std::vector<TServerValue> Params;  // one per placeholder, in order
};

struct TServerResult {
  std::vector<std::string> Columns;  // as the server names them
  std::vector<std::vector<TServerValue>> Rows;

  // The position of column `name` (letter case ignored); -1 when there is none.
  int ColumnIndex(std::string_view name) const;
};

// A value as text (numbers in their shortest general form, NULL empty) and as a number (text
// and NULL give 0).
std::string ServerText(const TServerValue& value);
double ServerNumber(const TServerValue& value);

// The source cannot be used as configured: a connection value is missing or its file is not
// private.  Nothing was sent to a server.  The text (code page 874) names what is wrong, never
// a value.
class EServerSettings : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server refused or failed: connecting (the text, code page 874, says why with the
// library's error number, naming no connection value), preparing or running a statement (the
// library's text).
class EServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IServerSource {
 public:
  virtual ~IServerSource() = default;
  // Runs a SELECT and returns all of its rows; connects first when not connected.  Raises
  // EServerSettings or EServerError.
  virtual TServerResult Select(const TServerStatement& statement) = 0;
  // Drops the connection (nothing happens when there is none).
  virtual void Close() = 0;
};

}  // namespace sdb::app
