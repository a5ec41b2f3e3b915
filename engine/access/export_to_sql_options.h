// TSDBExportToSqlOptions: the settings of a table's SQL export, owned by the table component
// (its `ExportToSqlOptions`).  The system exports no table; the object only keeps the six
// settings, which forms store and copy.
#pragma once

#include <string_view>

#include "engine/access/persistent.h"

namespace sdb {

class TSDBExportToSqlOptions : public TPersistent {
 public:
  // Copies the six settings from another options object; any other source (or none) raises
  // the framework's assignment error (EConvertError, persistent.h).
  void Assign(const TPersistent* source) override;
  std::string_view ClassName() const override { return "TSDBExportToSqlOptions"; }

  bool Structure = true;             // CREATE TABLE statements
  bool AddDropTable = true;          // a DROP TABLE before each CREATE TABLE
  bool BlobSettings = false;         // large-value compression and block size
  bool Data = false;                 // INSERT statements with the rows
  bool FieldNamesInInserts = false;  // INSERT statements name their columns
  bool QuotedNames = false;          // names in double quotes
};

}  // namespace sdb
