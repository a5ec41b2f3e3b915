// TMariaDbSource: the server source of the reports over the MariaDB client library.
//
// The connection values live in a client option file in the data folder ("server.cnf"), in its
// group [club] (the library also reads [client], [client-server] and [client-mariadb]):
//   [club]
//   host=...  port=...  user=...  password=...  database=...
// The library itself reads the file; the program never holds, logs or shows the values.  Before
// any attempt to connect the file is checked: it must exist, be private to its owner (no read
// or write for group or others, as mode 0600) and name all five values, the port as a number;
// otherwise EServerSettings says what is missing and no connection is attempted (values in a
// file the option file includes with !include are not seen by this check).  A refused
// connection raises EServerError in the program's words with the library's error number (the
// library's own text would name the user and the host).
//
// Statements run as prepared statements with their values bound by type; the connection speaks
// tis620 (the Thai code page of the server's tables, the same bytes as code page 874).
// One connection per source, opened by the first statement.  Not thread-safe.
#pragma once

#include <string>

#include "app/reports/server_source.h"

struct st_mysql;

namespace sdb::app {

inline constexpr const char* kServerOptionFileName = "server.cnf";
inline constexpr const char* kServerOptionGroup = "club";

// Raises EServerSettings when the option file at `path` cannot serve a connection (see above).
void CheckServerOptionFile(const std::string& path);

class TMariaDbSource : public IServerSource {
 public:
  explicit TMariaDbSource(std::string option_file);
  ~TMariaDbSource() override;
  TMariaDbSource(const TMariaDbSource&) = delete;
  TMariaDbSource& operator=(const TMariaDbSource&) = delete;

  TServerResult Select(const TServerStatement& statement) override;
  void Close() override;

 private:
  void Connect();

  std::string option_file_;
  st_mysql* mysql_ = nullptr;
};

}  // namespace sdb::app
