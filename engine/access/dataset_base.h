// TSDBDataSetBase: the dataset framework the data-access components build on.
//
// A dataset is a record-at-a-time view of rows with a state (inactive, browse, edit, insert,
// ...), a window of record buffers around the current record, field objects, data sources that
// tell bound controls what changed, and the before/after events of every operation.  The
// framework keeps the window and the states; a subclass (TSDBDataSet) provides the records
// through the protected record-level operations below.
//
// Record buffers: BufferCount buffers (the largest BufferCount a data link asks for, at least
// one) and one spare, allocated when the dataset opens and reused for every record read, so
// moving through records allocates nothing.  Each buffer holds the subclass's record, the
// calculated-field area (for each calculated or lookup field one presence byte and its value)
// at CalcAreaOffset, and a bookmark (the subclass's; TBookmark carries it by value).
//
// Errors: operations on a closed dataset raise ESDBDatabaseError "Cannot perform this operation
// on a closed dataset", unknown field names "Field '%s' not found", both with the dataset's name
// in front.  Edit, post and delete offer an error to OnEditError / OnPostError / OnDeleteError
// first: the handler answers daFail (the error passes on), daAbort (ESDBAbort, silent) or
// daRetry (the operation runs again).  After a failed edit the dataset stays in browse; after a
// failed post it stays in edit or insert, so the record can be corrected and posted again.
//
// Ownership: the dataset owns its fields and buffers; it borrows its data sources and tells
// them when it goes.  One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/component.h"
#include "engine/access/field.h"
#include "engine/access/framework_defs.h"
#include "engine/access/value.h"

namespace sdb {

class TSDBDataSource;
class TSDBStream;

enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsInternalCalc,
};
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };
enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
// Stored in a record buffer's bookmark flag byte.
enum class TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };
enum class TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };
enum class TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};
struct TLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;
};
struct TFilterOptions {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
};

// A position in a dataset, held by value (no allocation, nothing to free).  Empty: no position.
class TBookmark {
 public:
  static constexpr size_t kMaxSize = 8;
  TBookmark() = default;
  TBookmark(const void* data, size_t size) : size_(static_cast<uint8_t>(size)) {
    std::memcpy(bytes_.data(), data, size);
  }
  bool IsEmpty() const { return size_ == 0; }
  explicit operator bool() const { return size_ != 0; }
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return size_; }
  friend bool operator==(const TBookmark&, const TBookmark&) = default;

 private:
  std::array<uint8_t, kMaxSize> bytes_{};
  uint8_t size_ = 0;
};

// The names of a list "A;B;C" (blanks around each name dropped, empty names skipped).
std::vector<std::string> SplitFieldNames(std::string_view names);
// The list of `names` as the definitions take it: "A;B;C" (or with another separator).
std::string JoinFieldNames(const std::vector<std::string>& names, char separator = ';');

class TSDBDataSetBase : public TSDBComponent {
 public:
  using TNotifyEvent = std::function<void(TSDBDataSetBase&)>;
  using TErrorEvent = std::function<void(TSDBDataSetBase&, const std::exception&, TDataAction&)>;
  using TFilterRecordEvent = std::function<void(TSDBDataSetBase&, bool& accept)>;

  explicit TSDBDataSetBase(TSDBComponentOwner* owner);
  // REQUIRES: the subclass closed the dataset in its own destructor (Destroy()).
  ~TSDBDataSetBase() override;

  // --- Opening and state ---------------------------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  // Closing a dataset in edit or insert state cancels the change first.
  void SetActive(bool value);
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }

  // --- Navigation ----------------------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  // True once a step found no record before / after; true on a dataset that is not open.
  bool Bof() const { return !Active() || bof_; }
  bool Eof() const { return !Active() || eof_; }
  bool IsEmpty() const { return active_record_ >= record_count_; }
  // 0 when closed.
  int64_t RecordCount();
  // -1 in insert state or without a current record.
  int64_t RecNo();
  void SetRecNo(int64_t rec_no);
  // Reads the buffered records again from the cursor (a subclass may run its source again).
  virtual void Refresh();

  // --- Fields --------------------------------------------------------------------------------
  // A persistent field, declared before opening; the dataset owns it.
  TSDBField& AddField(const std::string& name, TFieldType type, int32_t size = 0,
                      TFieldKind kind = TFieldKind::fkData);
  int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }
  TSDBField& Fields(int32_t index) const { return *fields_.at(static_cast<size_t>(index)); }
  TSDBField* FindField(std::string_view name) const;
  TSDBField& FieldByName(std::string_view name) const;
  // The columns (an open dataset's, read from its cursor) and the indexes.
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  const TIndexDefs& IndexDefs() const { return index_defs_; }

  // --- Editing -------------------------------------------------------------------------------
  void Edit();
  void Insert();
  void Append();
  // A subclass with states of its own (a table's key editing) ends them here too.
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // A whole record in one step (the values in field order; fewer values leave the rest as
  // initialised).
  void InsertRecord(const TSDBValues& values) { InternalInsertRecord(values, false); }
  void AppendRecord(const TSDBValues& values) { InternalInsertRecord(values, true); }
  // Posts a pending change that was modified, cancels one that was not.
  void CheckBrowseMode();
  void UpdateRecord();

  // --- Bookmarks -----------------------------------------------------------------------------
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    return a.IsEmpty() && b.IsEmpty() ? 0 : -1;
  }
  virtual bool BookmarkValid(const TBookmark& bookmark) { return !bookmark.IsEmpty(); }

  // --- Searching and filtering ---------------------------------------------------------------
  virtual bool Locate(std::string_view key_fields, const TSDBValues& key_values,
                      TLocateOptions options);
  virtual TSDBValues Lookup(std::string_view key_fields, const TSDBValues& key_values,
                            std::string_view result_fields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  const std::string& Filter() const { return filter_text_; }
  virtual void SetFilter(const std::string& text) { filter_text_ = text; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  const TFilterOptions& FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions options) { filter_options_ = options; }
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) {
    on_filter_record_ = std::move(handler);
  }

  // --- Large values --------------------------------------------------------------------------
  virtual std::unique_ptr<TSDBStream> CreateBlobStream(TSDBField& field, TBlobStreamMode mode);

  // --- Bound controls ------------------------------------------------------------------------
  // The data source this dataset follows (a detail table's master); none in this base.
  virtual TSDBDataSource* GetDataSource() const { return nullptr; }
  // Whether following `source` would make this dataset follow itself: the dataset of
  // `source`, the dataset that one follows, and so on, reaches this one.
  bool IsLinkedTo(const TSDBDataSource* source) const;
  void DisableControls() { ++disable_count_; }
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }
  void AddDataSource(TSDBDataSource& source);
  void RemoveDataSource(TSDBDataSource& source);
  // The window grows to the largest BufferCount of the data links (at least 1).
  void UpdateBufferCount();
  int ActiveRecord() const { return active_record_; }
  int BufferedRecordCount() const { return record_count_; }

  // --- Field values (for TSDBField) ----------------------------------------------------------
  // The buffer the current state works on (see GetActiveRecBuf); false when none or null.
  bool GetFieldData(const TSDBField& field, void* dest);
  // Raises Err::kDataSetNotInEditMode outside edit, insert, set key, calculate fields, filter
  // and new value states.
  void SetFieldData(TSDBField& field, const void* source);

  bool AutoCalcFields = true;
  TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnCalcFields,
      OnNewRecord;
  TErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // --- Record-level operations of the subclass ---------------------------------------------
  virtual uint8_t* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(uint8_t*& buffer) = 0;
  // Opens the cursor and makes the fields (CreateFields / BindFields / LayoutCalcFields).
  virtual void OpenCursor() = 0;
  virtual void CloseCursor() = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual TBookmark GetBookmarkData(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  // InternalInitRecord, ClearCalcFields, flag bfInserted.
  virtual void InitRecord(uint8_t* buffer);
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost() {}
  virtual void InternalCancel() {}
  virtual void InternalDelete() {}
  virtual void InternalRefresh() {}
  virtual void InternalAddRecord(uint8_t* buffer, bool append) = 0;
  // A new record was initialised: OnNewRecord (a detail table fills its master's key first).
  virtual void DoOnNewRecord() {
    if (OnNewRecord) OnNewRecord(*this);
  }
  virtual int64_t GetRecordCountOfCursor() { return 0; }
  virtual int64_t GetRecNoOfCursor() { return -1; }
  virtual void SetRecNoOfCursor(int64_t /*rec_no*/) {}
  virtual bool FindRecord(bool restart, bool go_forward);
  virtual bool GetDataFieldData(const TSDBField& field, void* dest) = 0;
  virtual void SetDataFieldData(TSDBField& field, const void* source) = 0;
  // Raises when the dataset may not change records.
  virtual void CheckCanModify();
  // The buffer of the set-key state (none in this base).
  virtual uint8_t* KeyBuffer() { return nullptr; }
  // An error a loop of the framework cannot pass on.
  virtual void HandleException(const std::exception& error);

  // --- Helpers for the subclass --------------------------------------------------------------
  // One field per field definition (FieldNo = position + 1).  The default fields the last
  // closing kept are taken again, in place of new ones, when they were made from definitions
  // of the same names, types and sizes.
  void CreateFields();
  // Binds every data field to the field definition of its name ("Field '%s' not found").
  void BindFields();
  // Default fields go (kept for CreateFields, which binds them again, when no caller changed
  // any setting of them); persistent fields are unbound.
  void DestroyDefaultFields();
  // BindFields for fields whose names are known in their places (names_in_places_): each
  // bound to the definition in its place when every place up to the last field holds a
  // definition of exactly the field's name; false, binding nothing, when one does not.
  bool BindFieldsInPlaces();
  // Of an open dataset whose field definitions changed: the default fields made again from
  // them, then every field bound anew (BindFields' errors).
  void RemakeFields();
  // Gives calculated and lookup fields their places; answers the area's size.
  int32_t LayoutCalcFields();
  void SetCalcAreaOffset(int32_t offset) { calc_area_offset_ = offset; }
  TFieldDefs& MutableFieldDefs() { return field_defs_; }
  TIndexDefs& MutableIndexDefs() { return index_defs_; }
  // The engine base type the value of a data field bound to `def` is held in (the subclass
  // knows its columns; this base takes the framework type's own).
  virtual TSDBBaseFieldType FieldValueType(const TFieldDef& def) const;
  bool DefaultFields() const { return default_fields_; }
  // Computes the calculated and lookup fields of `buffer` (calculate-fields state).
  void GetCalcFields(uint8_t* buffer);
  void ClearCalcFields(uint8_t* buffer);
  int32_t CalcFieldsSize() const { return calc_fields_size_; }
  uint8_t* ActiveBuffer() const { return buffers_[static_cast<size_t>(active_record_)]; }
  // The buffer field operations work on in the current state (null when none).
  uint8_t* GetActiveRecBuf();
  // The spare buffer beyond the window (a search reads into it).
  uint8_t* SpareBuffer() const { return buffers_[static_cast<size_t>(record_count_)]; }
  void SetFilterBuffer(uint8_t* buffer) { filter_buffer_ = buffer; }
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state) { state_ = state; }
  void SetState(TDataSetState state);
  void SetModified(bool value) { modified_ = value; }
  void CheckActive() const;
  void CheckInactive() const;
  void DataEvent(TDataEvent event, const TSDBField* field = nullptr, int distance = 0);
  void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(*this); }
  void DoAfterScroll() { if (AfterScroll) AfterScroll(*this); }
  // Re-reads the window around the cursor's record; `exact` raises "Record not found" when it
  // is gone, `center` puts it in the middle.
  void Resync(bool exact, bool center);
  // Resync(true, center) for a spare buffer that holds the cursor's record as read just now
  // (calculated fields and flag included): the window is built around it without reading it
  // again.
  void ResyncAtReadSpare(bool center);
  void UpdateCursorPos();
  void CursorPosChanged() { current_record_ = -1; }
  // Closes during destruction (subclasses call it from their destructor).
  void Destroy();
  // Empties the window of an open dataset (no record read, Bof and Eof), its buffers kept.
  void ClearWindow() { ClearBuffers(); }

 private:
  // The window rebuilt around the record in the spare buffer (the cursor stands on it).
  void FillWindowAroundSpare(bool center);
  void AllocateBuffers(int count);
  void FreeBuffers();
  void ClearBuffers();
  void ActivateBuffers();
  void MoveBuffer(int from, int to);
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void BeginInsertAppend();
  void EndInsertAppend();
  void InternalInsertRecord(const TSDBValues& values, bool append);
  template <class Operation>
  void CheckOperation(Operation operation, const TErrorEvent& error_event);
  void CalcLookupValue(TSDBField& field);

  TDataSetState state_ = TDataSetState::dsInactive;
  bool bof_ = true, eof_ = true;
  bool modified_ = false;
  std::vector<uint8_t*> buffers_;  // buffer_count_ + 1 while open
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  uint8_t* calc_buffer_ = nullptr;
  uint8_t* filter_buffer_ = nullptr;
  int32_t calc_area_offset_ = 0;
  int32_t calc_fields_size_ = 0;
  std::vector<std::unique_ptr<TSDBField>> fields_;
  bool default_fields_ = false;
  // The default fields of the last opening, untouched by any caller, for the next opening
  // of the same columns (CreateFields, then BindFields); never shown while closed.
  std::vector<std::unique_ptr<TSDBField>> spare_fields_;
  // The last full BindFields found every field of fields_ (spare_fields_) at the definition
  // in its own place: no two of their names are alike ignoring case, so while the definitions
  // before a field's place carry exactly those fields' names, the definition its name finds
  // is the one in its place (BindFieldsInPlaces).  False whenever the fields are others.
  bool names_in_places_ = false;
  bool spare_names_in_places_ = false;
  TFieldDefs field_defs_;
  TIndexDefs index_defs_;
  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  TFilterRecordEvent on_filter_record_;
  int disable_count_ = 0;
  std::vector<TSDBDataSource*> data_sources_;
};

}  // namespace sdb
