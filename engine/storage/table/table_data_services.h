// ISDBTableDataServices: what the field, index and constraint managers need of the table
// object that owns them.  The table data implements it; tests use small fakes.
//
// Everything here is called with the database object's lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sdb {

class TSDBBaseConstraintManager;
class TSDBBaseFieldManager;
class TSDBBaseIndexManager;
class TSDBBaseRecordManager;
class TSDBIndex;

class ISDBTableDataServices {
 public:
  virtual ~ISDBTableDataServices() = default;

  virtual TSDBBaseRecordManager* GetRecordManager() = 0;
  virtual TSDBBaseFieldManager* GetFieldManager() = 0;
  virtual TSDBBaseIndexManager* GetIndexManager() = 0;
  // A new object id, unique in the database, for a field, index or constraint definition.
  virtual int32_t GetNextObjectID() = 0;
  // A new, unopened index object of the engine's index kind (the B-tree record index),
  // owned by the caller.
  virtual std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) = 0;
  virtual std::string GetTableName() const = 0;
  // Called by a manager after its field, index or constraint definitions changed (and when a
  // manager is made or freed): the table's definitions stamp moves on.  Nothing by default.
  virtual void DefinitionsChanged() noexcept {}

  // True when the key of `buffer` in index `index_id` is held by another stored record:
  // never on an empty table; for an insert the negation of TSDBIndex::IsKeyUnique, for an
  // update of TSDBIndex::IsKeyUniqueForUpdate(old_buffer, buffer).  Raises Err::kIndexNotFound
  // for an unknown index.
  bool IsDuplicateKey(int32_t session_id, int32_t index_id, const uint8_t* buffer,
                      const uint8_t* old_buffer, bool is_insert);
};

// Tells the owner its definitions changed when the scope ends, however it ends: a change that
// raised halfway may have left part of itself in the lists.
class TSDBDefinitionsChange {
 public:
  explicit TSDBDefinitionsChange(ISDBTableDataServices* table) : table_(table) {}
  ~TSDBDefinitionsChange() {
    if (table_ != nullptr) table_->DefinitionsChanged();
  }
  TSDBDefinitionsChange(const TSDBDefinitionsChange&) = delete;
  TSDBDefinitionsChange& operator=(const TSDBDefinitionsChange&) = delete;

 private:
  ISDBTableDataServices* table_;
};

}  // namespace sdb
