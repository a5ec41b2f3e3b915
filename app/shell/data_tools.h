// The repair and compaction tool: the engine's two maintenance operations on the shared
// database file, usable before anyone logs in (a damaged file must be repairable when login
// cannot read its users).
//
// Each operation first reads the data folder again from "app_path.txt" in the working folder
// (its whole text followed by "data.sdb" is the path, stored into the shared DatabaseFilePath as
// well, so windows opened afterwards follow it) and connects, which proves the file opens.
// Then the tool's own component is disconnected and the operation runs: the engine copies every
// table into "<file>.tmp" and puts the checked copy in the file's place.  While anything else
// (another window's component, another process) has the file open, the engine refuses
// (Err::kDatabaseFileInUseForCopy) and the file is left as it was; a failure or an Abort in the
// wait window leaves it byte for byte as it was too.  A repair that had to leave something out
// keeps the replaced file as "data.sdb.bak" and names it in its text.  Afterwards the tool
// connects again and reads the company name.
//
// TDataToolsModel holds the steps (no widgets); Tdata_tools (data_tools_window.h) shows them.
// User-interface thread only.  Errors: the engine's and the components' pass unchanged;
// std::runtime_error when "app_path.txt" cannot be read.
#pragma once

#include <string>

#include "app/platform/window_database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// The whole text of "<working_folder>/app_path.txt"; std::runtime_error naming the file when it
// cannot be read.
std::string ReadAppPathFile(const std::string& working_folder);

class TDataToolsModel {
 public:
  // The tool's component (alias "d_h_tools" with an instance suffix, not exclusive, 10
  // connections, multi-user, file "data.sdb", disconnected) and its company-name query, made in
  // `owner`.  "app_path.txt" is looked for in `working_folder`.
  TDataToolsModel(TSDBComponentOwner& owner, std::string working_folder);

  // Reads the path from "app_path.txt", stores it (shared state and component) and connects.
  void Prepare();
  // The component disconnected, then the repair: `error_text` as the engine hands it back.
  void Repair(std::string& error_text);
  // The component disconnected, then the compaction.
  void Compact();
  // Connects again and opens the company-name query.
  void Reopen();

  TSDBDatabase& Database() { return *database_; }
  // "Select of_name from tovansys" (bound to the company-name field).
  TSDBQuery& NameQuery() { return *name_query_; }
  // The company name (code page 874); empty while the query is closed.
  std::string CompanyName() const;

 private:
  void Disconnect();

  std::string working_folder_;
  TSDBDatabase* database_;
  TSDBQuery* name_query_;
};

}  // namespace sdb::app
