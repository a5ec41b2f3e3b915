#include "app/shell/schema_indexes.h"

#include <strings.h>

#include <exception>

#include "app/shell/app_tables.h"
#include "engine/access/component.h"
#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"

namespace sdb::app {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Whether `table` (open, its index definitions read) has `index` by name or over its one column.
bool HasIndex(const TSDBTable& table, const TTableIndexDef& index) {
  const TIndexDefs& defs = table.IndexDefs();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs.Items(i);
    if (SameName(def.Name, index.Name) || SameName(def.Fields, index.Column)) return true;
  }
  return false;
}

std::string Named(const TTableDef& table, const TTableIndexDef& index) {
  return table.Name + "." + index.Name;
}

// Adds the plain indexes of `def` that the file's table lacks, when the table is free at once.
void CatchUp(TSDBDatabase& database, const TTableDef& def, TSchemaIndexesOutcome& outcome) {
  std::vector<const TTableIndexDef*> wanted;
  for (const TTableIndexDef& index : def.Indexes)
    if (!index.Unique) wanted.push_back(&index);
  if (wanted.empty()) return;
  TSDBComponentOwner owner;
  TSDBTable& table = owner.Create<TSDBTable>();
  table.SetDatabaseName(database.DatabaseName());
  table.SetTableName(def.Name);
  bool exclusive = false;
  auto skip_all = [&](const std::vector<const TTableIndexDef*>& indexes, const std::string& why) {
    for (const TTableIndexDef* index : indexes)
      outcome.Skipped.push_back(Named(def, *index) + ": " + why);
  };
  std::vector<const TTableIndexDef*> missing;
  const auto add = [&] {
    table.Open();
    table.UpdateIndexDefs();
    for (const TTableIndexDef* index : wanted)
      if (!HasIndex(table, *index)) missing.push_back(index);
    if (missing.empty()) return;
    // One try: a table another workstation has open is left for a later start-up.  Our own open
    // lock does not stand in the way; AddIndex's own exclusive request is then granted at once
    // by this one.
    exclusive = table.Cursor()->LockTable(TSDBTableLockType::kExclusive, 1, 0);
    if (!exclusive) {
      skip_all(missing, "the table is open elsewhere");
      return;
    }
    for (size_t i = 0; i < missing.size(); ++i) {
      try {
        table.AddIndex(missing[i]->Name, missing[i]->Column, {}, "", "");
        outcome.Added.push_back(Named(def, *missing[i]));
      } catch (const std::exception& e) {
        skip_all(std::vector<const TTableIndexDef*>(
                     missing.begin() + static_cast<std::ptrdiff_t>(i), missing.end()),
                 e.what());
        return;
      }
    }
  };
  try {
    add();
  } catch (const std::exception& e) {
    skip_all(missing.empty() ? wanted : missing, e.what());
  }
  DropFailure([&] {
    if (exclusive) table.Cursor()->UnlockTable(TSDBTableLockType::kExclusive, false);
    table.Close();
  });
  owner.FreeComponents();
}

}  // namespace

TSchemaIndexesOutcome AddMissingPlainIndexes(TSDBDatabase& database) {
  TSchemaIndexesOutcome outcome;
  if (database.ReadOnly) return outcome;
  for (const TTableDef& def : AppTables()) CatchUp(database, def, outcome);
  return outcome;
}

}  // namespace sdb::app
