// TSDBDataSet: a dataset over one engine cursor (TSDBLocalCursor), the common base of the
// table and query components.
//
// The dataset finds its database component by alias (DatabaseName) in its session
// (SessionName, empty = "Default"): the session opens the first component of that alias, in
// creation order, whoever owns it, unless a component of the dataset's own owner has
// HandleShared on (TSDBSession::OpenDatabaseFor).  While it needs its database for any of
// sixteen reasons (use flags; 0 = the cursor is open) it stays in the database's dataset list;
// the last reason released gives the database back to the session, which closes a database
// without KeepConnection.
//
// Record buffers are the cursor's record layout, then the cursor's record id (6 bytes, the
// bookmark) and one bookmark flag byte, then the calculated-field area.  Record changes go to
// the cursor, whose status (-1..-13) becomes ESDBEngineError; a subclass supplies the cursor
// (CreateEngineCursor) and the application sees the framework of TSDBDataSetBase.
//
// Errors (ESDBException, Err::): kPostNotOpened / kPostNotEditing / kPostReadOnly from Post,
// kDeleteNotOpened / kDeleteReadOnly from Delete, kEditReadOnly from Edit, Insert and Append on
// a ReadOnly dataset (which stays in browse), kAddRecord* from InsertRecord / AppendRecord,
// kCannotCreateTableHandle when no cursor can be had, kCannotRetrieveRecord for a failed read,
// kCreateBlobReadOnly / kBlobStreamReadOnly / kBlobNotEditing for large values,
// kDataSetNoCursor for operations without a cursor (a programming error).  "DatabaseName
// property is blank" and "Cannot perform this operation on an open database" as ESDBDatabaseError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/adv_field_defs.h"
#include "engine/access/adv_index_defs.h"
#include "engine/access/dataset_base.h"
#include "engine/access/local_cursor.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

class ISDBAO;
class ISDBExpression;
class TSDBCursor;
class TSDBDataSet;
class TSDBDatabase;
class TSDBLocalBLOBStream;
class TSDBVariant;

// Holds a use flag of a dataset for one operation; a flag that was already set stays set.
// Giving it back never raises (a connection only the session used is closed then).
class TSDBUseFlagScope {
 public:
  TSDBUseFlagScope(TSDBDataSet& dataset, int reason);
  ~TSDBUseFlagScope();
  TSDBUseFlagScope(const TSDBUseFlagScope&) = delete;
  TSDBUseFlagScope& operator=(const TSDBUseFlagScope&) = delete;

 private:
  TSDBDataSet& dataset_;
  int reason_;
  bool own_;
};

class TSDBDataSet : public TSDBDataSetBase {
 public:
  static constexpr std::string_view kCurrentVersion = "4.81 ";
  static constexpr int32_t kBookmarkSize = 7;  // record id and flag; a bookmark is the first 6

  explicit TSDBDataSet(TSDBComponentOwner* owner);
  ~TSDBDataSet() override;

  // --- Properties ----------------------------------------------------------------------------
  std::string_view CurrentVersion() const { return kCurrentVersion; }
  const std::string& DatabaseName() const { return database_name_; }
  // The dataset must be closed; a dataset that still holds its database raises "Cannot perform
  // this operation on an open database".  InMemory follows ("MEMORY" in any case).
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);
  bool InMemory() const { return in_memory_; }
  // True also sets DatabaseName to "MEMORY".
  void SetInMemory(bool value);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  // ReadOnly, or the engine opened the table read-only.
  bool IsReadOnly() const;
  TSDBDatabase* Database() const { return database_; }
  // The attached cursor when there is one, else the own one; null while closed.
  TSDBLocalCursor* Cursor() const;

  // For a component opened again and again on one table, closed in between (the SQL
  // operators' base tables): the definitions converted at an opening (the framework's and the
  // advanced lists and the restructure copies, which then also stay over closing) serve the
  // next opening unchanged while the engine's definitions of the table are the same
  // (SameEngineFieldDefs and the like); any difference converts afresh.  The caller does not
  // edit the lists of such a component itself.  Off by default.
  bool KeepConvertedDefinitions = false;

  // --- Slots for the table and query components ----------------------------------------------
  // Closes for Database::CloseDataSets (the query also unprepares).
  virtual void CloseForDatabase() { Close(); }
  // Queries are closed first by CloseDataSets.
  virtual bool IsQueryComponent() const { return false; }
  // Reasons 0 to 15; the first set gets the database, the last cleared gives it back.
  virtual void SetUseFlag(int reason, bool on);
  // The cursor to open (none here).
  virtual std::unique_ptr<TSDBLocalCursor> CreateEngineCursor() { return nullptr; }
  virtual void FreeEngineCursor();
  virtual void AfterCursorOpened() {}
  // Its database goes while the dataset is still attached.
  void DatabaseFreed(TSDBDatabase& database);
  bool UseFlag(int reason) const { return (use_flags_ & (1u << reason)) != 0; }

  // --- Advanced definitions --------------------------------------------------------------------
  // The table's fields and indexes with everything the engine keeps (filled from the cursor
  // while open, cleared at close, or written by a caller before a table is created), and the
  // restructure copies: what the table last read, kept across closing for the caller to edit.
  TSDBAdvFieldDefs& AdvFieldDefs() {
    ConvertAdvFieldDefs();
    return adv_field_defs_;
  }
  TSDBAdvIndexDefs& AdvIndexDefs() { return adv_index_defs_; }
  TSDBAdvFieldDefs& RestructureFieldDefs() {
    ConvertAdvFieldDefs();
    return restructure_field_defs_;
  }
  TSDBAdvIndexDefs& RestructureIndexDefs() { return restructure_index_defs_; }

  // --- Framework operations ------------------------------------------------------------------
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  bool Locate(std::string_view key_fields, const TSDBValues& key_values,
              TLocateOptions options) override;
  TSDBValues Lookup(std::string_view key_fields, const TSDBValues& key_values,
                    std::string_view result_fields) override;
  // Moves to the first record, in the dataset's order and within its range and filter, whose
  // field `field_name` compares at or above `value`; false (position kept) when there is
  // none.  With an index whose first key field is that field this is a seek, not a walk.
  bool LocateAtLeast(std::string_view field_name, const TSDBVariant& value);
  void SetFilter(const std::string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  // A mode other than read on a read-only dataset raises Err::kCreateBlobReadOnly.  When the
  // cursor gave the stream no engine stream (a refused lock) a browsing dataset refreshes once.
  std::unique_ptr<TSDBStream> CreateBlobStream(TSDBField& field, TBlobStreamMode mode) override;

  // --- For the relational operators ----------------------------------------------------------
  // A field of the current record into `value`; `physical` numbers the cursor's table fields,
  // else its visible fields.  Large values are read whole (empty: null).
  void GetFieldValue(TSDBVariant& value, int32_t field_no, bool physical);
  void SetFieldValue(TSDBVariant& value, int32_t field_no, bool physical);
  // The current record in the table's record layout (the buffer the state works on), null
  // when there is none; valid until the dataset moves or changes state.
  const uint8_t* CurrentRecordBuffer() { return GetActiveRecBuf(); }
  // The cursor's pushed-down filter expression (borrowed), bound to the cursor; `op` and
  // `outer_cursor` (optional) serve its references to an enclosing query.
  void ApplyCursorExpression(ISDBExpression* expression, ISDBAO* op, TSDBCursor* outer_cursor);
  // The open dataset shows the named table fields, renamed where `new_names` holds a name:
  // the cursor gets the projection (TSDBCursor::SetProjection and its errors) and, without
  // closing or reopening anything, the framework's field definitions and default fields follow
  // it (the record layout is the table's whichever fields show); then First.  Browse state.
  void ProjectFields(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& new_names);
  // The record being inserted (or edited) against the table's constraints, without raising:
  // the cursor's CheckConstraints on the buffer the current state works on.
  bool CheckRecordConstraints(bool is_insert);

  // --- For TSDBBLOBStream --------------------------------------------------------------------
  // Opens the engine stream of `field` for the state's record; null when the cursor gives none.
  TSDBLocalBLOBStream* OpenEngineBlob(TSDBField& field, TBlobStreamMode mode);
  // Writes back and releases the field's engine streams (the state's record).
  void CloseEngineBlob(TSDBField& field);
  void NotifyBlobModified(TSDBField& field);

 protected:
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& buffer) override;
  // Frees the buffers kept for the next opening.
  void FreeSpareBuffers() noexcept;
  void OpenCursor() override;
  void CloseCursor() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) override;
  // What a read of the cursor's record into `buffer` adds: its calculated fields and its
  // bookmark's flag.
  void TakeReadRecord(const TSDBLocalCursor& cursor, uint8_t* buffer);
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) const override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InitRecord(uint8_t* buffer) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(uint8_t* buffer, bool append) override;
  int64_t GetRecordCountOfCursor() override;
  int64_t GetRecNoOfCursor() override;
  void SetRecNoOfCursor(int64_t rec_no) override;
  bool FindRecord(bool restart, bool go_forward) override;
  bool GetDataFieldData(const TSDBField& field, void* dest) override;
  void SetDataFieldData(TSDBField& field, const void* source) override;
  void CheckCanModify() override;
  TSDBBaseFieldType FieldValueType(const TFieldDef& def) const override;

  // The cursor's field and constraint definitions read again and converted into the
  // framework's and the advanced field definitions (the restructure copy too).  Raises
  // Err::kNotNullFieldNotFound / Err::kCheckFieldNotFound for a constraint on a lost field.
  void InitFieldDefs(TSDBLocalCursor& cursor);
  // The framework's field definitions made from the cursor's visible fields.
  void VisibleFieldDefsFrom(const TSDBLocalCursor& cursor);
  // The cursor at the current record takes index `index_name` (empty: storage order) and the
  // key fields follow.  A name the table has no index of raises Err::kCannotFindIndex and
  // keeps the index before.  The caller has reset its range first.
  void SwitchToIndex(const std::string& index_name);
  // 1-based table field numbers of the current index's key fields.
  const std::vector<int32_t>& KeyFieldNumbers() const { return key_field_numbers_; }
  // A cursor handed in from outside (a query's result, owned by its statement) becomes the
  // cursor the dataset opens on; it is never freed here, and closing forgets it.  Its field
  // definitions (a projection among them) are kept when the dataset opens on it.
  void AttachCursor(TSDBLocalCursor* cursor) { attached_cursor_ = cursor; }
  // The definition lists the last cursor this dataset freed left behind, for the next one
  // (TSDBLocalCursor::OfferDefinitions); InitFieldDefs offers what is still here.
  TSDBKeptCursorDefs TakeKeptCursorDefs() { return std::move(kept_cursor_defs_); }
  // ReadOnly without the closed-state check: a query sets it from its result while it opens.
  void SetReadOnlyResult(bool value) { read_only_ = value; }
  // Between two runs of a statement that keeps its operators (TSDBTable::SuspendForRerun):
  // the engine cursor's table closes as at Close (TSDBLocalCursor::CloseForReopen, so the same
  // locks go), the dataset's use of its database ends as at Close, and the cursor object, the
  // fields, the buffers and the definition lists stay; the dataset stays in browse state with
  // no record.  Raises what the close raises, the dataset then for the caller to close.
  void SuspendEngineCursor();
  // Whether SuspendEngineCursor may serve: the dataset's own cursor (none handed in), the
  // definitions kept converted (KeepConvertedDefinitions) and shown as the table has them (no
  // projection), no filter and no calculated fields.
  bool CanSuspendEngineCursor() const;
  // The suspended dataset takes its database again and `reopen` opens the cursor's table (the
  // subclass's open settings and OpenTable; false: not to be resumed); then true when the
  // cursor's definitions are those the fields and buffers were made for
  // (KeepConvertedDefinitions' comparisons and the same record size), the cursor standing where
  // the first fetch of an opening would read.  False, or what the open raises, leave the
  // dataset for the caller to close.
  bool ResumeEngineCursor(const std::function<bool(TSDBLocalCursor&)>& reopen);

 private:
  TSDBLocalCursor& RequireCursor(CataloguedErr code) const;
  TSDBDatabase& GetDatabase();
  void InternalOpen();
  void InternalClose();
  void ComputeKeyFields();
  // The cursor filter on (Filter text, OnFilterRecord) or off.
  void ActivateFilters(bool on);
  static bool FilterRecord(const uint8_t* buffer, void* data);
  void DropOldCopy() { has_old_copy_ = false; }
  uint8_t* Scratch(int32_t size);

  // Declared before the cursor: its destructor leaves the definition lists here.
  TSDBKeptCursorDefs kept_cursor_defs_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
  TSDBLocalCursor* attached_cursor_ = nullptr;  // handed in from outside; never freed here
  std::string database_name_;
  std::string session_name_;
  bool in_memory_ = false;
  bool read_only_ = false;
  uint16_t use_flags_ = 0;
  TSDBDatabase* database_ = nullptr;  // borrowed while a use flag is set
  std::vector<int32_t> key_field_numbers_;  // 1-based table field numbers of the index
  int32_t key_size_ = 0;
  uint8_t* old_copy_ = nullptr;  // the record before editing (allocated at open)
  // Record buffers given back at a close, kept for the next opening's buffers of the same
  // size (a query run again closes and opens on every run); freed with the dataset.
  std::vector<uint8_t*> spare_buffers_;
  bool has_old_copy_ = false;
  std::vector<uint8_t> scratch_;  // field transfers wider than the field
  bool refreshing_for_blob_ = false;
  // With KeepConvertedDefinitions: the engine's table fields, visible fields and constraints
  // the lists were last converted from, and whether they were (a conversion that raised
  // leaves false).
  // Copies never changed once made: the visible list may be the table list itself.
  std::shared_ptr<const TSDBFieldDefs> converted_fields_;
  std::shared_ptr<const TSDBFieldDefs> converted_visible_;  // null while a projection shows
  std::shared_ptr<const TSDBFieldDefs> shown_before_projection_;
  std::unique_ptr<TSDBConstraintDefs> converted_constraints_;
  bool converted_ = false;
  // The cursor's definitions stamp the lists were converted at (TSDBCursor::DefinitionsStamp;
  // 0: not known).
  uint64_t converted_stamp_ = 0;
  // The last InitFieldDefs found every list as converted before (nothing converted afresh).
  bool converted_unchanged_ = false;
  // The cursor's record buffer size when it was suspended (SuspendEngineCursor).
  int32_t suspended_buffer_size_ = 0;
  // The advanced field lists and their restructure copy are still to be converted from
  // converted_fields_ and converted_constraints_: most openings (a query's working and source
  // tables) never ask for them.
  bool adv_fields_pending_ = false;
  void ConvertAdvFieldDefs();
  TSDBAdvFieldDefs adv_field_defs_;
  TSDBAdvIndexDefs adv_index_defs_;
  TSDBAdvFieldDefs restructure_field_defs_;
  TSDBAdvIndexDefs restructure_index_defs_;
};

}  // namespace sdb
