/*
 * Copies the six export settings between options objects; a null or foreign source fails the cast
 * and goes to the base Assign before any setting changes.
 */
#include "engine/access/export_to_sql_options.h"

namespace sdb {

void TSDBExportToSqlOptions::Assign(const TPersistent* source) {
  const auto* options = dynamic_cast<const TSDBExportToSqlOptions*>(source);
  if (options == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  Structure = options->Structure;
  AddDropTable = options->AddDropTable;
  BlobSettings = options->BlobSettings;
  Data = options->Data;
  FieldNamesInInserts = options->FieldNamesInInserts;
  QuotedNames = options->QuotedNames;
}

}  // namespace sdb
