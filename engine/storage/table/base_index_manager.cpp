/*
 * Ties a table's index definitions (IndexDefs) to the index objects that do the page work. A
 * definition enters through AddIndex and is built by a short-lived object; the first GetIndex then
 * opens a lasting one, which stays in Indexes until it is freed. Key maintenance walks IndexDefs,
 * lets each object change its keys and then records the new Version and root page in the
 * definition. Temporary indexes are checked against the record manager's stamp and rebuilt when it
 * differs. Definitions are looked up by object id, since list positions shift when one is deleted.
 */
#include "engine/storage/table/base_index_manager.h"

#include <algorithm>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data_services.h"

namespace sdb {

// A null owner is tolerated only during construction; the methods that reach records or create
// index objects use TableData unchecked.
TSDBBaseIndexManager::TSDBBaseIndexManager(ISDBTableDataServices* table_data,
                                           TSDBPageManager* temp_page_manager)
    : TableData(table_data), TempPageManager(temp_page_manager) {
  if (TableData != nullptr) TableData->DefinitionsChanged();
}

// Defined here, where sdb_index.h is included, because destroying the unique_ptrs in Indexes needs
// the complete TSDBIndex type that the header only declares.
TSDBBaseIndexManager::~TSDBBaseIndexManager() = default;

// Open index objects keep their own copy of the definition they were opened on; once the
// definitions are replaced they are closed and opened again on demand from the new ones.
void TSDBBaseIndexManager::LoadFromStream(TStream& stream) {
  TSDBDefinitionsChange change(TableData);
  Indexes.clear();
  IndexDefs.LoadFromStream(stream);
}

void TSDBBaseIndexManager::SaveToStream(TStream& stream) const { IndexDefs.SaveToStream(stream); }

void TSDBBaseIndexManager::AssignIndexDefs(const TSDBIndexDefs& defs) {
  TSDBDefinitionsChange change(TableData);
  Indexes.clear();
  IndexDefs.Assign(defs);
}

// An index object that has no definition yet counts as permanent and gets PageManager.
TSDBPageManager* TSDBBaseIndexManager::GetPageManagerFor(const TSDBIndex* index) const {
  return index->IndexDef && index->IndexDef->Temporary ? TempPageManager : PageManager;
}

int32_t TSDBBaseIndexManager::FindIndex(const std::vector<std::string>& field_names,
                                        const std::vector<std::string>& directions,
                                        const std::vector<std::string>& case_flags,
                                        int32_t session_id,
                                        const TSDBFieldDefs* field_defs) const {
  return IndexDefs.FindIndex(&field_names, &directions, field_defs, session_id, &case_flags);
}

// Without a record manager the stamp is 0, so the value can be asked for before one is attached.
int32_t TSDBBaseIndexManager::CurrentStamp() const {
  const TSDBBaseRecordManager* records = TableData->GetRecordManager();
  return records != nullptr ? records->Stamp() : 0;
}

int32_t TSDBBaseIndexManager::CreateTemporaryIndex(TSDBCursor* cursor,
                                                   const std::vector<std::string>& field_names,
                                                   const std::vector<std::string>& directions,
                                                   const std::vector<std::string>& case_flags) {
  TSDBIndexDef def;
  // Draws names until one is not in the list, as the name is random and could repeat.
  do {
    def.Name = MakeRandomName("TEMPORARY_INDEX_");
  } while (IndexDefs.IndexOfName(def.Name) >= 0);
  def.Temporary = true;
  def.Unique = 0;
  def.Primary = 0;
  def.SetColumns(field_names, directions, case_flags);
  def.OwnerSessionID = SessionIDOf(cursor);
  // Marks the index as current for the records it is about to be built from. With a stamp of 7,
  // RefreshTemporaryIndexes passes over Version 7 and rebuilds once the two differ.
  def.Version = CurrentStamp();
  return AddIndex(cursor, def);
}

int32_t TSDBBaseIndexManager::FindOrCreateIndex(TSDBCursor* cursor,
                                                const std::vector<std::string>& field_names,
                                                const std::vector<std::string>& directions,
                                                const std::vector<std::string>& case_flags) {
  const int32_t session_id = SessionIDOf(cursor);
  const int32_t id =
      FindIndex(field_names, directions, case_flags, session_id, cursor->TableFieldDefs.get());
  if (id != -1) return id;
  return CreateTemporaryIndex(cursor, field_names, directions, case_flags);
}

void TSDBBaseIndexManager::CreateAllIndexes(TSDBCursor* cursor) {
  // The ids are collected first and each position is looked up again, so the loop does not rely on
  // the list staying as it was while indexes are built.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) ids.push_back(IndexDefs.GetItem(i)->ObjectID);
  for (const int32_t id : ids) {
    const int32_t at = IndexDefs.IndexOfObjectID(id);
    if (at >= 0) CreateIndexObject(cursor, *IndexDefs.GetItem(at), true);
  }
}

int32_t TSDBBaseIndexManager::AddIndex(TSDBCursor* cursor, TSDBIndexDef& index_def) {
  TSDBDefinitionsChange change(TableData);
  // The id goes into the caller's definition before the copy is made, so both carry it.
  index_def.ObjectID = TableData->GetNextObjectID();
  TSDBIndexDef* copy = IndexDefs.AddIndexDef();
  copy->Assign(index_def);
  CreateIndexObject(cursor, *copy);
  // Reads the id from index_def and not from copy, which belongs to the list. When the build fails
  // the list entry is already deleted and the exception passes through here.
  return index_def.ObjectID;
}

void TSDBBaseIndexManager::CreateIndexObject(TSDBCursor* cursor, const TSDBIndexDef& index_def,
                                             bool table_empty) {
  TSDBDefinitionsChange change(TableData);
  // Taken by value because index_def may be the list's own entry, which the code below overwrites
  // on success and deletes on failure.
  const int32_t id = index_def.ObjectID;
  std::unique_ptr<TSDBIndex> index = TableData->CreateIndexObject(this);
  try {
    // The build works on a private copy, so the list's entry changes only after CreateIndex has
    // succeeded.
    TSDBIndexDef work;
    work.Assign(index_def);
    index->CreateIndex(cursor, &work, table_empty);
    // The object's own definition is preferred, since the root page is read from there; work
    // serves when the object holds none.
    const TSDBIndexDef& built = index->IndexDef ? *index->IndexDef : work;
    const int32_t at = IndexDefs.IndexOfObjectID(id);
    if (at >= 0) IndexDefs.GetItem(at)->Assign(built);
  } catch (...) {
    const int32_t at = IndexDefs.IndexOfObjectID(id);
    if (at >= 0) IndexDefs.Delete(at);
    throw;
  }
}

TSDBIndex* TSDBBaseIndexManager::FindIndexObject(int32_t index_id) const {
  for (const auto& index : Indexes)
    if (index->IndexDef && index->IndexDef->ObjectID == index_id) return index.get();
  return nullptr;
}

TSDBIndex* TSDBBaseIndexManager::GetIndex(int32_t index_id) {
  TSDBIndex* index = FindIndexObject(index_id);
  return index != nullptr ? index : OpenIndexObject(index_id);
}

// Does not look for an object already open under this id; GetIndex does that first, and a direct
// call would add a second one. The object joins Indexes only after OpenIndex succeeds, so a failed
// open leaves nothing behind. The returned pointer survives growth of the vector but not
// FreeIndexObject, LoadFromStream or AssignIndexDefs.
TSDBIndex* TSDBBaseIndexManager::OpenIndexObject(int32_t index_id) {
  const TSDBMetaObjectDef* def = IndexDefs.GetDefByObjectID(index_id);
  if (def == nullptr) SdbRaise(Err::kIndexNotFound);
  std::unique_ptr<TSDBIndex> index = TableData->CreateIndexObject(this);
  index->OpenIndex(static_cast<const TSDBIndexDef*>(def));
  // An index first opened while pages are being kept must behave like those KeepInsertPages
  // reached directly.
  if (keep_insert_pages_) index->KeepInsertPages(true);
  Indexes.push_back(std::move(index));
  return Indexes.back().get();
}

void TSDBBaseIndexManager::KeepInsertPages(bool keep) {
  keep_insert_pages_ = keep;
  for (const auto& index : Indexes) index->KeepInsertPages(keep);
}

void TSDBBaseIndexManager::ReleaseKeptPages() noexcept {
  for (const auto& index : Indexes) index->ReleaseKeptPages();
}

void TSDBBaseIndexManager::FreeIndexObject(int32_t index_id) {
  auto it = std::find_if(Indexes.begin(), Indexes.end(), [index_id](const auto& index) {
    return index->IndexDef && index->IndexDef->ObjectID == index_id;
  });
  if (it != Indexes.end()) Indexes.erase(it);
}

void TSDBBaseIndexManager::DropIndex(int32_t session_id, int32_t index_id) {
  TSDBDefinitionsChange change(TableData);
  // The definition has to go last: GetIndex needs it to open an index that is not open yet, and if
  // the drop raises, the definition is still there.
  GetIndex(index_id)->DropIndex(session_id);
  FreeIndexObject(index_id);
  const int32_t at = IndexDefs.IndexOfObjectID(index_id);
  if (at >= 0) IndexDefs.Delete(at);
}

void TSDBBaseIndexManager::EmptyIndex(int32_t session_id, int32_t index_id) {
  GetIndex(index_id)->EmptyIndex(session_id);
  FreeIndexObject(index_id);
}

void TSDBBaseIndexManager::EmptyAllIndexes(int32_t session_id) {
  // Walking by position works because EmptyIndex frees objects but removes no definition.
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i)
    EmptyIndex(session_id, IndexDefs.GetItem(i)->ObjectID);
}

void TSDBBaseIndexManager::AfterKeyChange(TSDBIndexDef& def, const TSDBIndex& index) {
  // The version (and root) are part of the definitions a cursor copies.
  TSDBDefinitionsChange change(TableData);
  def.Version += 1;
  // The open object tracks its root in its own copy of the definition. If the root moved from page
  // 12 to page 40, the list must take 40, or the next OpenIndexObject would start from page 12.
  if (index.IndexDef && index.IndexDef->RootPageNo != def.RootPageNo)
    def.RootPageNo = index.IndexDef->RootPageNo;
}

// Stops at the first index that raises, leaving the earlier ones with the key and a raised
// Version; TakeBackInsertedKeys is the counterpart that removes those keys.
void TSDBBaseIndexManager::InsertKeys(TSDBCursor* cursor) {
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    TSDBIndexDef& def = *IndexDefs.GetItem(i);
    TSDBIndex* index = GetIndex(def.ObjectID);
    index->InsertRecordKey(cursor);
    AfterKeyChange(def, *index);
  }
}

void TSDBBaseIndexManager::TakeBackInsertedKeys(TSDBCursor* cursor) {
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    // Each index is wrapped on its own, opening included, so one that never got the key does not
    // keep the later ones from being handled.
    DropFailure([&] { GetIndex(IndexDefs.GetItem(i)->ObjectID)->DeleteRecordKey(cursor); });
  }
}

void TSDBBaseIndexManager::UpdateKeys(TSDBCursor* cursor) {
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    TSDBIndexDef& def = *IndexDefs.GetItem(i);
    TSDBIndex* index = GetIndex(def.ObjectID);
    index->UpdateRecordKey(cursor);
    // Runs for every index, whether or not the update altered its key, so each Version moves by
    // one per call.
    AfterKeyChange(def, *index);
  }
}

// The keys to remove are those of the record as stored, so it is read over whatever the cursor's
// buffer holds. Call this while the record still exists: once it is gone the read gives
// grrNotFound, and keys and Versions stay as they are.
void TSDBBaseIndexManager::DeleteKeys(TSDBCursor* cursor) {
  TSDBGetRecordRequest request;
  request.Mode = grmCurrent;
  request.RecordID = cursor->RecordID;
  request.Buffer = cursor->RecordBuffer;
  const int32_t session_id = SessionIDOf(cursor);
  TableData->GetRecordManager()->GetRecord(session_id, request);
  if (request.Result == grrNotFound) return;
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    TSDBIndexDef& def = *IndexDefs.GetItem(i);
    TSDBIndex* index = GetIndex(def.ObjectID);
    index->DeleteRecordKey(cursor);
    AfterKeyChange(def, *index);
  }
}

void TSDBBaseIndexManager::DeleteAllKeys(int32_t session_id) {
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    TSDBIndexDef& def = *IndexDefs.GetItem(i);
    TSDBIndex* index = GetIndex(def.ObjectID);
    // Calls the object's EmptyIndex, not the manager's, which would free the object. Version rises
    // by one however many keys went.
    index->EmptyIndex(session_id);
    AfterKeyChange(def, *index);
  }
}

void TSDBBaseIndexManager::RefreshTemporaryIndexes(TSDBCursor* cursor) {
  if (rebuilding_) return;
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    TSDBIndexDef& def = *IndexDefs.GetItem(i);
    const int32_t stamp = CurrentStamp();
    // Tests for a difference, not for a lower Version, because a rollback can move the stamp back.
    // At stamp 9, Version 8 and Version 10 are both rebuilt, while Version 9 is skipped unless the
    // stale mark is set.
    if (!def.Temporary || (def.Version == stamp && !temporaries_stale_)) continue;
    TSDBDefinitionsChange change(TableData);
    rebuilding_ = true;
    try {
      GetIndex(def.ObjectID)->RebuildIndex(cursor);
    } catch (...) {
      // Left set, the flag would turn every later refresh into a no-op. Version and the stale mark
      // are untouched on this path, so the next call tries again.
      rebuilding_ = false;
      throw;
    }
    def.Version = stamp;
    rebuilding_ = false;
  }
  // Cleared only after the whole list went through, as the mark covers all temporary indexes at
  // once.
  temporaries_stale_ = false;
}

// One temporary index is enough to set the mark, which is shared by the whole table.
void TSDBBaseIndexManager::MarkTemporaryIndexesStale() {
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i)
    if (IndexDefs.GetItem(i)->Temporary) {
      temporaries_stale_ = true;
      return;
    }
}

void TSDBBaseIndexManager::GetRecordByIndex(int32_t session_id, TSDBGetRecordRequest& request,
                                            ISDBIndexPositionCache* position_cache,
                                            int32_t stamp) {
  // A walk's step inside the leaf the cursor's cache holds (taken by an index object that is
  // open) reads neither the record it leaves nor the leaf.
  if (!request.BOF && !request.EOF_ && position_cache != nullptr)
    if (TSDBIndex* open = FindIndexObject(request.IndexID);
        open != nullptr && open->StepInHeldLeaf(session_id, request, position_cache, stamp))
      return;
  if (!request.BOF && !request.EOF_) {
    // The record as it stands now gives the key the move starts from.  A record gone since the
    // cursor read it (another session deleted it) leaves the buffer as read, and the index goes
    // on from where that key stood: the records after it are still there to reach.
    TSDBGetRecordRequest current = request;
    // The copy reads into the same Buffer as the request, so the key arrives there while the
    // request's own mode and position stay as the index needs them. Its Result is deliberately not
    // looked at.
    current.Mode = grmCurrent;
    current.BOF = false;
    current.EOF_ = false;
    TableData->GetRecordManager()->GetRecord(session_id, current);
  }
  GetIndex(request.IndexID)->GetRecord(session_id, request, position_cache, stamp);
}

// The old_name view must not point into one of these FieldName strings, because the assignment
// changes that string while later columns are still to be compared with it.
void TSDBBaseIndexManager::RenameFieldInIndexes(std::string_view old_name,
                                                std::string_view new_name) {
  TSDBDefinitionsChange change(TableData);
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i)
    for (TSDBIndexColumn& column : IndexDefs.GetItem(i)->Columns)
      if (SameNameIgnoreCase(column.FieldName, old_name)) column.FieldName = std::string(new_name);
  // The loop writes straight into the columns, past the list's own methods, so the list has to be
  // told.
  IndexDefs.Touch();
}

}  // namespace sdb
