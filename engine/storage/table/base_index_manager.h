// TSDBBaseIndexManager: a table's index definitions and open index objects.  It builds,
// empties and drops indexes, keeps every index in step on insert, update and delete, makes
// temporary indexes on demand (visible only to the session that made them, rebuilt when the
// records changed behind them) and routes index-order reads.
//
// Index objects (the engine's index kind, made by the table data) are opened on first use and
// kept in Indexes until the index is dropped or emptied or the manager goes.  Every
// InsertKeys, UpdateKeys and DeleteKeys raises each definition's change stamp (Version) by 1.
//
// The manager does not lock; callers hold the database object's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/index_def.h"
#include "engine/storage/table/record_id.h"

namespace sdb {

class ISDBIndexPositionCache;
class ISDBTableDataServices;
class TSDBCursor;
class TSDBFieldDefs;
class TSDBIndex;
class TSDBPageManager;
class TStream;

class TSDBBaseIndexManager {
 public:
  // `temp_page_manager` holds temporary indexes (for the disk engine a private temporary
  // one, for the others the table's own); not owned.
  TSDBBaseIndexManager(ISDBTableDataServices* table_data, TSDBPageManager* temp_page_manager);
  virtual ~TSDBBaseIndexManager();
  TSDBBaseIndexManager(const TSDBBaseIndexManager&) = delete;
  TSDBBaseIndexManager& operator=(const TSDBBaseIndexManager&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // The definitions are read from / written to the table metadata; AssignIndexDefs replaces
  // them by a copy.  Loading and assigning close the open index objects (opened on the old
  // definitions; they are opened again on demand).
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  virtual void AssignIndexDefs(const TSDBIndexDefs& defs);

  // --- Other operations --------------------------------------------------------------------
  // TempPageManager for a temporary index, else PageManager.
  TSDBPageManager* GetPageManagerFor(const TSDBIndex* index) const;
  // Object id of the first index whose leading columns serve the ordering, skipping temporary
  // indexes of other sessions (TSDBIndexDefs::FindIndex); -1 when none.
  int32_t FindIndex(const std::vector<std::string>& field_names,
                    const std::vector<std::string>& directions,
                    const std::vector<std::string>& case_flags, int32_t session_id,
                    const TSDBFieldDefs* field_defs) const;
  // Builds a temporary index over the fields for the cursor's session; its object id.
  int32_t CreateTemporaryIndex(TSDBCursor* cursor, const std::vector<std::string>& field_names,
                               const std::vector<std::string>& directions,
                               const std::vector<std::string>& case_flags);
  // FindIndex with the cursor's table fields and session, else CreateTemporaryIndex.
  int32_t FindOrCreateIndex(TSDBCursor* cursor, const std::vector<std::string>& field_names,
                            const std::vector<std::string>& directions,
                            const std::vector<std::string>& case_flags);
  // CreateIndexObject for every definition of a table just made: no record is read to build
  // them, as the table has none.
  void CreateAllIndexes(TSDBCursor* cursor);
  // Gives `index_def` a new object id, appends a copy and builds it; the object id.
  int32_t AddIndex(TSDBCursor* cursor, TSDBIndexDef& index_def);
  // Builds the index of `index_def` (a definition in IndexDefs, by object id) and takes its
  // root page into the list's definition.  A failed build removes the definition and the
  // exception goes on.  The index object is freed in every case.  `table_empty` as for
  // TSDBIndex::CreateIndex.
  void CreateIndexObject(TSDBCursor* cursor, const TSDBIndexDef& index_def,
                         bool table_empty = false);
  // The open index object, or null.
  TSDBIndex* FindIndexObject(int32_t index_id) const;
  // The open index object, else OpenIndexObject.
  TSDBIndex* GetIndex(int32_t index_id);
  // Opens the index of that definition; raises Err::kIndexNotFound when there is none.
  TSDBIndex* OpenIndexObject(int32_t index_id);
  void FreeIndexObject(int32_t index_id);
  // Frees the index's pages, the object and the definition.
  void DropIndex(int32_t session_id, int32_t index_id);
  // Empties the index and frees the object.
  void EmptyIndex(int32_t session_id, int32_t index_id);
  void EmptyAllIndexes(int32_t session_id);
  // Key maintenance for the cursor's record in every index (see the class comment).
  // DeleteKeys first reads the stored record named by the cursor's RecordID into its
  // RecordBuffer, and does nothing when it cannot be read.
  void InsertKeys(TSDBCursor* cursor);
  void UpdateKeys(TSDBCursor* cursor);
  void DeleteKeys(TSDBCursor* cursor);
  // Every key of every index gone, as a change of keys: the objects stay open and each
  // definition's Version is raised as DeleteKeys raises it (EmptyAllIndexes is the table's
  // emptying, which frees the objects).
  void DeleteAllKeys(int32_t session_id);
  // After InsertKeys raised: the key of the cursor's record goes again from every index that
  // took it (an index without the key refuses, which is expected here; nothing raises), so
  // that the engine can take the record back.
  void TakeBackInsertedKeys(TSDBCursor* cursor);
  // Rebuilds every temporary index whose Version differs from the record manager's Stamp, or
  // every one while they are marked stale (MarkTemporaryIndexesStale), which clears the mark.
  // Does nothing while Rebuilding is set (a rebuild reads through a cursor of this table).
  void RefreshTemporaryIndexes(TSDBCursor* cursor);
  // A rollback took the table's records back: the temporary indexes still hold the keys of
  // the changes it dropped (their pages are private to the process and never rolled back),
  // and the Stamp went back too, so that later changes bring it to values the indexes already
  // carry.  Every temporary index is rebuilt at the next RefreshTemporaryIndexes.  Nothing is
  // marked when there is none.
  void MarkTemporaryIndexesStale();
  bool TemporaryIndexesStale() const { return temporaries_stale_; }
  // A get-record request in the order of index request.IndexID.  When the request stands on a
  // record, that record is read first (so the index sees the key it moves from); when it is
  // gone the buffer keeps it as read and the index moves on from that key's place.
  void GetRecordByIndex(int32_t session_id, TSDBGetRecordRequest& request,
                        ISDBIndexPositionCache* position_cache, int32_t stamp);
  // Columns on the field `old_name` (ignoring case) take `new_name`.
  void RenameFieldInIndexes(std::string_view old_name, std::string_view new_name);
  // TSDBIndex::KeepInsertPages for every open index object, and for those opened while
  // `keep` stays set.
  void KeepInsertPages(bool keep);
  // TSDBIndex::ReleaseKeptPages for every open index object.  Never raises.
  void ReleaseKeptPages() noexcept;

  ISDBTableDataServices* TableData;               // the owner
  TSDBIndexDefs IndexDefs;                        // owned
  std::vector<std::unique_ptr<TSDBIndex>> Indexes;  // open index objects, owned
  TSDBPageManager* PageManager = nullptr;         // the table's page manager (not owned)
  TSDBPageManager* TempPageManager;               // not owned

  // Set while RefreshTemporaryIndexes rebuilds.
  bool Rebuilding() const { return rebuilding_; }

 private:
  // Version := Version + 1 after a key change; the list follows a moved root page.
  void AfterKeyChange(TSDBIndexDef& def, const TSDBIndex& index);
  int32_t CurrentStamp() const;

  bool rebuilding_ = false;
  bool temporaries_stale_ = false;
  bool keep_insert_pages_ = false;
};

}  // namespace sdb
