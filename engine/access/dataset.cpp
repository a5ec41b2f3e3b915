/*
 * Puts an engine cursor under the framework's dataset, which keeps the window of record buffers,
 * the field objects and the editing state. OpenCursor takes a use of the database, makes or adopts
 * a cursor, and InternalOpen derives field lists, key fields, buffer layout and filters from it;
 * CloseCursor undoes this in reverse. Record operations point the shared cursor's RecordBuffer at
 * one of the dataset's buffers and then call the cursor, so code that borrows the cursor for a
 * side task must put its position and buffer back. Engine definitions converted at one opening are
 * kept and compared at the next, to save converting them again.
 */
#include "engine/access/dataset.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/access/blob_stream.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/def_conversions.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/session.h"
#include "engine/platform/collation.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/design_time_mode.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

// Restores a cursor's position (BOF, EOF, record id) and current buffer when it goes.
class CursorPositionGuard {
 public:
  // Keeps the buffer pointer, not the bytes behind it: a read made under the guard has to go into
  // another buffer, or the record it overwrites stays overwritten.
  explicit CursorPositionGuard(TSDBCursor& cursor)
      : cursor_(cursor), bof_(cursor.BOF), eof_(cursor.EOF_), id_(cursor.RecordID),
        buffer_(cursor.RecordBuffer) {}
  ~CursorPositionGuard() {
    cursor_.BOF = bof_;
    cursor_.EOF_ = eof_;
    cursor_.RecordID = id_;
    cursor_.RecordBuffer = buffer_;
  }
  CursorPositionGuard(const CursorPositionGuard&) = delete;
  CursorPositionGuard& operator=(const CursorPositionGuard&) = delete;

 private:
  TSDBCursor& cursor_;
  uint8_t bof_, eof_;
  TSDBRecordID id_;
  uint8_t* buffer_;
};

// Engine values of a search's key values (the cursor borrows the pointers).
struct KeyVariants {
  // Each variant has its own heap block, so the addresses collected in pointers stay good while
  // owned grows. The object must outlive the cursor call that is given pointers, and both lists
  // follow the order of the key values.
  explicit KeyVariants(const TSDBValues& values) {
    for (const TSDBValue& value : values) {
      owned.push_back(std::make_unique<TSDBVariant>());
      value.ToVariant(*owned.back());
      pointers.push_back(owned.back().get());
    }
  }
  std::vector<std::unique_ptr<TSDBVariant>> owned;
  std::vector<const TSDBVariant*> pointers;
};

// Copies of engine definitions kept to compare with later ones (null for none); field copies
// keep each field's place, which Assign leaves out.
std::shared_ptr<const TSDBFieldDefs> CopyWithPlaces(const TSDBFieldDefs* source) {
  if (source == nullptr) return nullptr;
  auto copy = std::make_shared<TSDBFieldDefs>();
  copy->Assign(*source);
  for (int32_t i = 0; i < source->GetCount(); ++i)
    copy->GetItem(i)->FieldNo = source->GetItem(i)->FieldNo;
  return copy;
}

std::unique_ptr<TSDBConstraintDefs> CopyOf(const TSDBConstraintDefs* source) {
  if (source == nullptr) return nullptr;
  auto copy = std::make_unique<TSDBConstraintDefs>();
  copy->Assign(*source);
  return copy;
}

}  // namespace

// own_ is settled before the flag is set: a scope opened while the same reason is already on does
// not own it, so the inner scope of two leaves the flag to the outer one.
TSDBUseFlagScope::TSDBUseFlagScope(TSDBDataSet& dataset, int reason)
    : dataset_(dataset), reason_(reason), own_(!dataset.UseFlag(reason)) {
  if (own_) dataset_.SetUseFlag(reason_, true);
}

TSDBUseFlagScope::~TSDBUseFlagScope() {
  if (!own_) return;
  // Giving the database back closes a connection only the session used; nothing to report.
  DropFailure([&] { dataset_.SetUseFlag(reason_, false); });
}

TSDBDataSet::TSDBDataSet(TSDBComponentOwner* owner) : TSDBDataSetBase(owner) {}

// A use flag still set here means the database still lists this dataset, so it is taken off that
// list before the object goes. The spare buffers are freed last because FreeRecordBuffer adds
// blocks to that list as long as there is a cursor.
TSDBDataSet::~TSDBDataSet() {
  Destroy();
  if (use_flags_ != 0 && database_ != nullptr) database_->RemoveDataSet(*this);
  FreeEngineCursor();
  FreeSpareBuffers();
}

// A handed-in cursor takes precedence over the dataset's own; null means that neither exists,
// which is the normal state of a closed dataset.
TSDBLocalCursor* TSDBDataSet::Cursor() const {
  return attached_cursor_ != nullptr ? attached_cursor_ : cursor_.get();
}

// The caller chooses the error code, so the same missing cursor is reported in terms of the
// operation that needed it.
TSDBLocalCursor& TSDBDataSet::RequireCursor(CataloguedErr code) const {
  TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr) SdbRaise(code);
  return *cursor;
}

bool TSDBDataSet::IsReadOnly() const {
  const TSDBLocalCursor* cursor = Cursor();
  return read_only_ || (cursor != nullptr && cursor->ReadOnly != 0);
}

// --- Properties -----------------------------------------------------------------------------------

void TSDBDataSet::SetDatabaseName(const std::string& name) {
  // While the component is being loaded the name is stored without checks. Later a change needs a
  // closed dataset with no use flag set, because database_ would otherwise still belong to the old
  // name; setting the same name again is accepted even when open.
  if (!Loading()) {
    if (name == database_name_) return;
    CheckInactive();
    if (use_flags_ != 0) DatabaseError(dbtext::kDatabaseOpen, this);
  }
  database_name_ = name;
  // The flag follows the name in both directions: the memory database's name turns it on, another
  // name turns it off.
  in_memory_ = platform::CompareStringA(name, TSDBLocalSession::kMemoryDatabaseName, true) == 0;
}

void TSDBDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  session_name_ = name;
}

// Turning the flag on also replaces the database name, so that the two agree; turning it off
// leaves the name alone.
void TSDBDataSet::SetInMemory(bool value) {
  CheckInactive();
  in_memory_ = value;
  if (value) database_name_ = std::string(TSDBLocalSession::kMemoryDatabaseName);
}

void TSDBDataSet::SetReadOnly(bool value) {
  CheckInactive();
  read_only_ = value;
}

// --- Database -------------------------------------------------------------------------------------

TSDBDatabase& TSDBDataSet::GetDatabase() {
  // The session looks the database up by name and opens it for this dataset; SetUseFlag balances
  // the call with CloseDatabaseFor when the last use ends.
  return Sessions().GetSession(session_name_).OpenDatabaseFor(database_name_, Owner());
}

// Each reason is one bit of a 16-bit set, so reasons run from 0 to 15. The first bit set opens the
// database and the last one cleared gives it back. With reasons 0 and 3 on the set is 9; clearing
// reason 0 leaves 8 and the database stays, clearing reason 3 then releases it. Repeating a call
// changes nothing.
void TSDBDataSet::SetUseFlag(int reason, bool on) {
  const uint16_t bit = static_cast<uint16_t>(1u << reason);
  if (on) {
    if ((use_flags_ & bit) != 0) return;
    if (use_flags_ == 0) {
      // Where the named session does not know the database but the default session has one of that
      // name, that database is asked to link to its session first, so that the lookup below does
      // not miss it.
      if (!session_name_.empty() && !database_name_.empty()) {
        TSDBSessionList& list = Sessions();
        TSDBSession* named = list.FindSession(session_name_);
        if (named != nullptr && named->FindDatabase(database_name_) == nullptr) {
          if (TSDBDatabase* stray = list.DefaultSession().FindDatabase(database_name_))
            stray->LinkSession(/*raise=*/true);
        }
      }
      database_ = &GetDatabase();
      database_->AddDataSet(*this);
    }
    // The bit is set after the database was obtained: if opening it throws, the set is still empty
    // and the next attempt starts from the beginning.
    use_flags_ |= bit;
  } else {
    if ((use_flags_ & bit) == 0) return;
    use_flags_ &= static_cast<uint16_t>(~bit);
    if (use_flags_ != 0) return;
    TSDBDatabase* database = database_;
    // Forgotten before the calls below: should closing end in DatabaseFreed for this database,
    // that method finds another pointer and returns at once. The local copy serves the rest.
    database_ = nullptr;
    if (database == nullptr) return;
    database->RemoveDataSet(*this);
    if (TSDBSession* session = database->Session()) session->CloseDatabaseFor(*database);
  }
}

// Called for a database that is going away. Close normally clears the use flag itself; the two
// assignments after it make sure that no pointer or flag survives a close that failed part of the
// way.
void TSDBDataSet::DatabaseFreed(TSDBDatabase& database) {
  if (database_ != &database) return;
  DropFailure([&] { Close(); });
  database_ = nullptr;
  use_flags_ = 0;
}

void TSDBDataSet::FreeEngineCursor() {
  if (attached_cursor_ != nullptr) {
    // The cursor stays with its maker: it must not keep pointing at this dataset's buffers.
    attached_cursor_->RecordBuffer = nullptr;
    attached_cursor_->OldRecordBuffer = nullptr;
    attached_cursor_ = nullptr;
  }
  if (cursor_) {
    // The buffers belong to the dataset, not to the cursor, so the cursor is made to forget them
    // before it is destroyed.
    cursor_->RecordBuffer = nullptr;
    cursor_->OldRecordBuffer = nullptr;
    // The next cursor of this component takes the definition lists where they still hold.
    kept_cursor_defs_ = TSDBKeptCursorDefs();
    // The cursor is given the address of the dataset's member and leaves its lists there as it
    // goes, so this must be set before the reset. InitFieldDefs offers them to the next cursor.
    cursor_->LeaveDefinitionsIn = &kept_cursor_defs_;
    cursor_.reset();
  }
}

// --- Opening and closing --------------------------------------------------------------------------

void TSDBDataSet::OpenCursor() {
  if (database_name_.empty()) DatabaseError(dbtext::kDatabaseNameBlank, this);
  // Outside the try block: if the database cannot be had, no cursor or buffer exists yet and there
  // is nothing to undo.
  SetUseFlag(0, true);
  try {
    // An attached cursor is used as it is; a new one is made when there is none.
    if (Cursor() == nullptr) cursor_ = CreateEngineCursor();
    if (Cursor() == nullptr) SdbRaise(Err::kCannotCreateTableHandle);
    InternalOpen();
  } catch (...) {
    // The undoing runs in this order because InternalClose needs the cursor to release buffers,
    // and the cursor has to go before the database is given back. InternalClose also copes with
    // having no cursor, the case when creating it failed.
    DropFailure([&] { InternalClose(); });
    FreeEngineCursor();
    SetUseFlag(0, false);
    throw;
  }
}

// The steps build on one another: definitions first, then key fields and field objects, then the
// calculated-field layout, which settles the buffer size. No record buffer may be allocated before
// that size is final.
void TSDBDataSet::InternalOpen() {
  TSDBLocalCursor& cursor = *Cursor();
  // A handed-in cursor keeps the columns its maker gave it.
  const bool keep_defs = attached_cursor_ != nullptr && !cursor.KeepFieldDefs;
  // KeepFieldDefs is switched on for this one call and put back on both ways out, so the maker of
  // the cursor finds its setting unchanged.
  if (keep_defs) cursor.KeepFieldDefs = true;
  try {
    InitFieldDefs(cursor);
  } catch (...) {
    if (keep_defs) cursor.KeepFieldDefs = false;
    throw;
  }
  if (keep_defs) cursor.KeepFieldDefs = false;
  ComputeKeyFields();
  DropOldCopy();
  if (DefaultFields()) CreateFields();
  BindFields();
  const int32_t calc_size = LayoutCalcFields();
  // The cursor's buffers carry the calculated-field area after its own tail.
  SetCalcAreaOffset(cursor.RecordBufferSize);
  // With an engine buffer of 120 bytes and 16 bytes of calculated fields, the area starts at
  // offset 120 and the size becomes 136. The copy allocated below, and the whole-buffer copy in
  // InternalEdit, therefore include the calculated values.
  cursor.RecordBufferSize += calc_size;
  int32_t widest = 0;
  if (cursor.FieldDefs)
    for (int32_t i = 0; i < cursor.FieldDefs->GetCount(); ++i)
      widest = std::max(widest, cursor.FieldDefs->GetItem(i)->DataSize);
  // Two bytes more than the widest column leave room for a terminator, wide or narrow: a widest
  // column of 40 bytes gives a scratch area of 42.
  scratch_.assign(static_cast<size_t>(widest) + 2, 0);
  old_copy_ = AllocRecordBuffer();
  if (Filtered()) ActivateFilters(true);
  AfterCursorOpened();
}

// Rebuilds the framework's list from the fields the cursor shows; a cursor without field
// definitions leaves it empty. Missing constraint definitions are treated as an empty list.
void TSDBDataSet::VisibleFieldDefsFrom(const TSDBLocalCursor& cursor) {
  TFieldDefs& defs = MutableFieldDefs();
  defs.Clear();
  if (!cursor.FieldDefs) return;
  const TSDBConstraintDefs no_constraints;
  const TSDBConstraintDefs& constraints =
      cursor.ConstraintDefs ? *cursor.ConstraintDefs : no_constraints;
  EngineFieldDefsToFieldDefs(*cursor.FieldDefs, constraints, defs);
  for (int32_t i = 0; i < defs.Count(); ++i) {
    TFieldDef& def = defs.Items(i);
    // Numbers count from 1 in the order shown, so FieldNo - 1 is the index into the cursor's
    // FieldDefs. The field access methods below rely on this.
    def.FieldNo = i + 1;
    if (def.DataType == TFieldType::ftGuid) def.Size = 38;
  }
}

// Has the cursor load its definitions, then converts no more of them than changed since the last
// conversion. converted_unchanged_ reports whether everything could stay, which ResumeEngineCursor
// needs to know. The checks go from cheap to thorough: equal stamps, then a comparison of the
// lists, then a conversion of the part that differs.
void TSDBDataSet::InitFieldDefs(TSDBLocalCursor& cursor) {
  converted_unchanged_ = false;
  cursor.DesignMode = DesignTimeMode ? 1 : 0;
  // Kept lists go to the dataset's own cursor; an attached one has definitions from its maker.
  // They are moved out, so they can be offered once.
  if (&cursor == cursor_.get() && kept_cursor_defs_.TableFieldDefs)
    cursor.OfferDefinitions(std::move(kept_cursor_defs_));
  cursor.InitFieldDefs();
  // Without definitions there is nothing to describe: the lists are emptied and converted_ is
  // cleared, so the next opening does not compare against old copies.
  if (!cursor.FieldDefs) {
    converted_ = false;
    converted_stamp_ = 0;
    MutableFieldDefs().Clear();
    adv_fields_pending_ = false;
    adv_field_defs_.Clear();
    return;
  }
  // Lists the table's at the stamp the last conversion was made at are the lists converted
  // then (the cursor vouches for all of them, its visible ones unprojected, also where it
  // kept its visible list: TSDBLocalCursor::InitFieldDefs).
  const uint64_t stamp = cursor.DefinitionsStamp;
  if (KeepConvertedDefinitions && converted_ && converted_visible_ && stamp != 0 &&
      stamp == converted_stamp_) {
    assert(SameEngineConstraintDefs(cursor.ConstraintDefs.get(), converted_constraints_.get()));
    assert(SameEngineFieldDefs(cursor.TableFieldDefs.get(), converted_fields_.get()));
    assert(SameFieldsInPlaces(cursor.FieldDefs.get(), converted_visible_.get()));
    converted_unchanged_ = true;
    return;
  }
  // Zero never matches in the test above. Should something below throw, the next opening cannot
  // take the short way on a half-finished conversion.
  converted_stamp_ = 0;
  // What the last opening converted stands for the part whose engine definitions are the
  // same: the advanced lists and the restructure copy come from the table's fields, the
  // framework's list from the fields the cursor shows (a projection's among them).
  const bool same_constraints =
      KeepConvertedDefinitions && converted_ &&
      SameEngineConstraintDefs(cursor.ConstraintDefs.get(), converted_constraints_.get());
  // Both comparisons include the constraints, because the conversion works them into the field
  // lists: a changed constraint alone makes both lists count as changed.
  const bool same_table = same_constraints && SameEngineFieldDefs(cursor.TableFieldDefs.get(),
                                                                  converted_fields_.get());
  const bool same_visible =
      same_constraints && SameFieldsInPlaces(cursor.FieldDefs.get(), converted_visible_.get());
  // The stamp differs but the contents are equal, so the converted lists stay and the new stamp is
  // remembered for the quick test next time.
  if (same_table && same_visible) {
    converted_unchanged_ = true;
    converted_stamp_ = stamp;
    return;
  }
  // Cleared until the end of the method, so that an exception in between leaves the lists marked
  // as not converted.
  converted_ = false;
  if (!same_visible) VisibleFieldDefsFrom(cursor);
  if (!same_table) {
    adv_fields_pending_ = false;
    adv_field_defs_.Clear();
    if (cursor.TableFieldDefs) {
      const TSDBConstraintDefs no_constraints;
      const TSDBConstraintDefs& constraints =
          cursor.ConstraintDefs ? *cursor.ConstraintDefs : no_constraints;
      if (KeepConvertedDefinitions) {
        // Converted when first asked for, from the copies kept below; what the conversion
        // would raise is raised now, at the opening, as before.
        CheckEngineConstraintTargets(*cursor.TableFieldDefs, constraints);
      } else {
        // Without kept definitions there will be no copies to convert from later, so the advanced
        // list and the restructure copy are made at once.
        EngineFieldDefsToAdvFieldDefs(*cursor.TableFieldDefs, constraints, adv_field_defs_);
        restructure_field_defs_.Assign(adv_field_defs_);
      }
    }
  }
  if (!KeepConvertedDefinitions) return;
  if (!same_constraints) converted_constraints_ = CopyOf(cursor.ConstraintDefs.get());
  if (!same_table) {
    converted_fields_ = CopyWithPlaces(cursor.TableFieldDefs.get());
    // The pending mark is set together with the copy it depends on: whenever it is on,
    // converted_fields_ is not null and ConvertAdvFieldDefs may use it unchecked.
    adv_fields_pending_ = converted_fields_ != nullptr;
  }
  if (!same_visible) {
    // A result shown through a projection last time shows the fields it showed before it.
    // A cursor that shows the table's fields as they are (most do) is compared with the one
    // copy of them: a second copy would only be the same list again.
    if (SameFieldsInPlaces(cursor.FieldDefs.get(), shown_before_projection_.get()))
      converted_visible_ = std::move(shown_before_projection_);
    else if (converted_fields_ != nullptr &&
             SameFieldsInPlaces(cursor.FieldDefs.get(), converted_fields_.get()))
      converted_visible_ = converted_fields_;
    else
      converted_visible_ = CopyWithPlaces(cursor.FieldDefs.get());
  }
  // Everything is in place, so the lists and the stamp are declared valid together.
  converted_ = true;
  converted_stamp_ = stamp;
}

// Does the conversion that InitFieldDefs put off. It works from the kept copies and not from the
// cursor, so it can also run after the dataset was closed. The mark is dropped first, which makes
// further calls return at once.
void TSDBDataSet::ConvertAdvFieldDefs() {
  if (!adv_fields_pending_) return;
  adv_fields_pending_ = false;
  const TSDBConstraintDefs no_constraints;
  const TSDBConstraintDefs& constraints =
      converted_constraints_ ? *converted_constraints_ : no_constraints;
  EngineFieldDefsToAdvFieldDefs(*converted_fields_, constraints, adv_field_defs_);
  restructure_field_defs_.Assign(adv_field_defs_);
}

// The engine's own base type is taken where the definition's number falls within the cursor's
// visible fields; a definition outside that range, or a dataset without a cursor, gets the
// framework's answer.
TSDBBaseFieldType TSDBDataSet::FieldValueType(const TFieldDef& def) const {
  const TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr || !cursor->FieldDefs || def.FieldNo <= 0 ||
      def.FieldNo > cursor->FieldDefs->GetCount())
    return TSDBDataSetBase::FieldValueType(def);
  return cursor->FieldDefs->GetItem(def.FieldNo - 1)->BaseType;
}

// Collects the table positions of the current index's columns, counted from 1, and the sum of
// their sizes. Columns at places 0 and 3 with 4 and 20 bytes give the numbers 1 and 4 and a key
// size of 24. Without an index name both stay empty, which SetDataFieldData takes as no
// restriction.
void TSDBDataSet::ComputeKeyFields() {
  key_field_numbers_.clear();
  key_size_ = 0;
  TSDBLocalCursor& cursor = *Cursor();
  if (cursor.IndexName.empty()) return;
  const TSDBIndexDef* index =
      cursor.IndexDefs ? cursor.IndexDefs->GetDefByName(cursor.IndexName) : nullptr;
  if (index == nullptr) SdbRaiseFmt(Err::kCannotFindIndex, "Cannot find index %s", {cursor.IndexName});
  for (int32_t c = 0; c < index->GetColumnCount(); ++c) {
    const auto& column = index->GetColumn(c);
    if (!cursor.TableFieldDefs) continue;
    const int32_t position = cursor.TableFieldDefs->IndexOfName(column.FieldName);
    // A column not found in the table gives position -1 and so number 0, which matches no field
    // and adds nothing to the key size.
    key_field_numbers_.push_back(position + 1);
    if (position >= 0) key_size_ += cursor.TableFieldDefs->GetItem(position)->DataSize;
  }
}

// Also runs after an opening that failed halfway, so each step copes with things that were not set
// up yet.
void TSDBDataSet::InternalClose() {
  if (TSDBLocalCursor* cursor = Cursor()) {
    if (old_copy_ != nullptr) {
      // The cursor must let go of the copy before the block is released, since the block may be
      // handed out again as a spare buffer.
      if (cursor->OldRecordBuffer == old_copy_) cursor->OldRecordBuffer = nullptr;
      FreeRecordBuffer(old_copy_);
    }
    // The callback is removed when it points at this dataset; one set for another owner stays on
    // the cursor.
    if (TSDBLocalCursor* c = Cursor(); c != nullptr && c->FilterCallbackData == this) {
      c->FilterCallback = nullptr;
      c->FilterCallbackData = nullptr;
    }
  }
  old_copy_ = nullptr;
  DropOldCopy();
  DestroyDefaultFields();
  // The framework's lists and the restructure copies stay: they describe the table while
  // it is closed (a component keeping its converted definitions keeps all).
  if (!KeepConvertedDefinitions) {
    adv_fields_pending_ = false;
    adv_field_defs_.Clear();
    adv_index_defs_.Clear();
  }
  key_field_numbers_.clear();
  key_size_ = 0;
}

// ResumeEngineCursor leaves out most of InternalOpen: it creates no fields, adds no calculated
// area to the buffer size and activates no filter. A dataset that needs any of this cannot be
// suspended, nor one whose definitions are not kept for the comparison on return.
bool TSDBDataSet::CanSuspendEngineCursor() const {
  return attached_cursor_ == nullptr && cursor_ != nullptr && KeepConvertedDefinitions &&
         converted_ && converted_visible_ != nullptr && !cursor_->KeepFieldDefs && !Filtered() &&
         CalcFieldsSize() == 0;
}

// Closes the table and ends the dataset's use of the database, but keeps the cursor object, the
// field objects and the allocated copy buffer for ResumeEngineCursor.
void TSDBDataSet::SuspendEngineCursor() {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  ClearWindow();
  if (old_copy_ != nullptr && cursor.OldRecordBuffer == old_copy_) cursor.OldRecordBuffer = nullptr;
  DropOldCopy();
  // The size the retained buffers were allocated with; on return it must match, because later code
  // copies RecordBufferSize bytes into them.
  suspended_buffer_size_ = cursor.RecordBufferSize;
  kept_cursor_defs_ = TSDBKeptCursorDefs();
  cursor.CloseForReopen(&kept_cursor_defs_);
  SetUseFlag(0, false);
}

// Reopens a suspended cursor through the caller's function. True means that the old fields and
// buffers still fit the table; false means that they cannot be used and a full opening is needed.
bool TSDBDataSet::ResumeEngineCursor(const std::function<bool(TSDBLocalCursor&)>& reopen) {
  if (database_name_.empty()) return false;
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  // From here on a false result leaves use flag 0 set and the cursor in whatever state it reached;
  // nothing in this method takes that back.
  SetUseFlag(0, true);
  if (!reopen(cursor)) return false;
  InitFieldDefs(cursor);
  if (!converted_unchanged_ || cursor.RecordBufferSize != suspended_buffer_size_) return false;
  ComputeKeyFields();
  // Where an opening's first fetch would have read its record.
  cursor.RecordBuffer = SpareBuffer();
  return true;
}

// Buffers are released through the cursor and the cursor works on the database, so the three go in
// this order.
void TSDBDataSet::CloseCursor() {
  InternalClose();
  FreeEngineCursor();
  SetUseFlag(0, false);
}

namespace {

// Record buffers a dataset keeps between a close and the next opening: its window's and the
// copy of the record before editing.
constexpr size_t kSpareBuffers = 4;

}  // namespace

uint8_t* TSDBDataSet::AllocRecordBuffer() {
  const TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  // A buffer kept from the last opening serves when its size is the cursor's: cleared, it is
  // what a new one is.
  for (size_t i = spare_buffers_.size(); i-- > 0;) {
    // The search runs from the end, so the block released last is tried first.
    uint8_t* spare = spare_buffers_[i];
    // The match must be exact, as buffers are copied and cleared by RecordBufferSize. A block of
    // another size is passed over and stays in the list.
    if (MemoryManager().GetMemSize(spare) != cursor.RecordBufferSize) continue;
    spare_buffers_.erase(spare_buffers_.begin() + static_cast<std::ptrdiff_t>(i));
    std::memset(spare, 0, static_cast<size_t>(cursor.RecordBufferSize));
    return spare;
  }
  return cursor.AllocRecordBuffer();
}

// Releases a buffer and sets the caller's pointer to null; a null pointer is accepted. With a
// cursor the block joins the spare list while that holds fewer than four, otherwise the cursor
// frees it.
void TSDBDataSet::FreeRecordBuffer(uint8_t*& buffer) {
  if (buffer == nullptr) return;
  if (TSDBLocalCursor* cursor = Cursor()) {
    if (cursor->RecordBuffer == buffer) cursor->RecordBuffer = nullptr;
    if (spare_buffers_.size() < kSpareBuffers) {
      // What the cursor's release does short of freeing the block (the large values the
      // buffer refers to go), the block kept for the next opening.
      if (cursor->TableData != nullptr) cursor->TableData->ReleaseRecordBuffer(buffer);
      spare_buffers_.push_back(buffer);
    } else {
      cursor->FreeRecordBuffer(buffer);
    }
  } else {
    // Without a cursor nothing can release what the buffer refers to, so the plain block goes back
    // to the memory manager.
    MemoryManager().FreeAndNillMem(buffer);
  }
  buffer = nullptr;
}

void TSDBDataSet::FreeSpareBuffers() noexcept {
  for (uint8_t*& spare : spare_buffers_) {
    void* block = spare;
    // Each block is freed under its own DropFailure, so trouble with one does not keep the others
    // from being freed.
    DropFailure([&] { MemoryManager().FreeAndNillMem(block); });
  }
  spare_buffers_.clear();
}

void TSDBDataSet::SwitchToIndex(const std::string& index_name) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  // The cursor is first brought to the dataset's active record, so the change of index starts from
  // the record the user sees.
  UpdateCursorPos();
  // A copy, not a reference: SetIndexName changes the member it is taken from.
  const std::string previous = cursor.IndexName;
  cursor.SetIndexName(index_name);
  try {
    ComputeKeyFields();
  } catch (...) {
    // An index missing from the definitions is noticed in ComputeKeyFields, after the cursor has
    // already switched. The old name is put back and the key fields computed again, so that cursor
    // and key list agree before the error goes on.
    cursor.SetIndexName(previous);
    ComputeKeyFields();
    throw;
  }
}

// --- Records --------------------------------------------------------------------------------------

void TSDBDataSet::TakeReadRecord(const TSDBLocalCursor& cursor, uint8_t* buffer) {
  GetCalcFields(buffer);
  // One byte directly behind the record id holds the bookmark flag; GetBookmarkFlag and
  // SetBookmarkFlag use the same place.
  buffer[cursor.RecordIDOffset + TSDBCursor::kRecordIDSize] =
      static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
}

// Reads straight into the given buffer. Running off either end is a normal result and does not
// raise; do_check decides whether a failed read raises or comes back as grError. The cursor keeps
// pointing at the buffer afterwards.
TGetResult TSDBDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  cursor.RecordBuffer = buffer;
  // The framework's modes are the engine's, in the same order.
  const TSDBGetRecordResult result =
      cursor.GetRecord(static_cast<TSDBGetRecordMode>(static_cast<uint8_t>(mode)));
  switch (result) {
    case grrRecord:
      TakeReadRecord(cursor, buffer);
      return TGetResult::grOK;
    case grrBOF:
      return TGetResult::grBOF;
    case grrEOF:
      return TGetResult::grEOF;
    default:
      if (do_check) {
        // A wait for the table's read lock that gave up is reported as the lock it waited for.
        if (cursor.ReadLockRefused) RaiseIfEngineError(TSDBCursorStatus::kTableLocked, "");
        SdbRaise(Err::kCannotRetrieveRecord);
      }
      return TGetResult::grError;
  }
}

void TSDBDataSet::InternalFirst() { RequireCursor(Err::kDataSetNoCursor).First(); }
void TSDBDataSet::InternalLast() { RequireCursor(Err::kDataSetNoCursor).Last(); }

void TSDBDataSet::InternalSetToRecord(uint8_t* buffer) {
  InternalGotoBookmark(GetBookmarkData(buffer));
}

// Sets the position without reading, so an id that no longer exists goes unnoticed here;
// BookmarkValid makes a read to find out. A bookmark too short to hold a record id leaves the id
// as it was.
void TSDBDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  if (bookmark.Size() >= sizeof(TSDBRecordID))
    std::memcpy(&cursor.RecordID, bookmark.Data(), sizeof(TSDBRecordID));
  // The cursor now stands on a record, so marks left from an earlier run past either end must not
  // stop the next move.
  cursor.BOF = 0;
  cursor.EOF_ = 0;
}

TBookmark TSDBDataSet::GetBookmarkData(const uint8_t* buffer) const {
  const TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  return TBookmark(buffer + cursor.RecordIDOffset, TSDBCursor::kRecordIDSize);
}

void TSDBDataSet::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  const TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  if (bookmark.Size() >= static_cast<size_t>(TSDBCursor::kRecordIDSize))
    std::memcpy(buffer + cursor.RecordIDOffset, bookmark.Data(), TSDBCursor::kRecordIDSize);
}

TBookmarkFlag TSDBDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  const TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  const uint8_t flag = buffer[cursor.RecordIDOffset + TSDBCursor::kRecordIDSize];
  // Values outside 1 to 3 count as current, so a freshly cleared buffer with flag 0 reads as
  // bfCurrent.
  return flag >= 1 && flag <= 3 ? static_cast<TBookmarkFlag>(flag) : TBookmarkFlag::bfCurrent;
}

void TSDBDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  const TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  buffer[cursor.RecordIDOffset + TSDBCursor::kRecordIDSize] = static_cast<uint8_t>(flag);
}

void TSDBDataSet::InternalInitRecord(uint8_t* buffer) {
  RequireCursor(Err::kDataSetNoCursor).InitRecord(buffer, true);
}

void TSDBDataSet::InitRecord(uint8_t* buffer) {
  TSDBDataSetBase::InitRecord(buffer);
  const TSDBLocalCursor& cursor = *Cursor();
  // Page -1 with record number 0xFFFF stands for no stored record, so a new record does not carry
  // an id left in the buffer.
  TSDBRecordID none;
  none.PageNo = -1;
  none.RecordNo = 0xFFFF;
  std::memcpy(buffer + cursor.RecordIDOffset, &none, sizeof none);
}

int64_t TSDBDataSet::GetRecordCountOfCursor() {
  return RequireCursor(Err::kDataSetNoCursor).GetRecordCount();
}

// The number is that of the active record, which need not be where the cursor stands. The cursor
// is moved there by record id, asked, and put back by the guard; without an active buffer the
// answer is -1.
int64_t TSDBDataSet::GetRecNoOfCursor() {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr) return -1;
  CursorPositionGuard guard(cursor);
  InternalSetToRecord(buffer);
  return cursor.GetRecNo();
}

void TSDBDataSet::SetRecNoOfCursor(int64_t rec_no) {
  RequireCursor(Err::kDataSetNoCursor).SetRecNo(rec_no);
}

// --- Field data -----------------------------------------------------------------------------------

uint8_t* TSDBDataSet::Scratch(int32_t size) {
  // The size asked for plus two, all zero, guarantees a terminator behind a value that fills its
  // column. There is one such area for the dataset: the next call clears it and may move it, so a
  // pointer from here is good until then.
  if (scratch_.size() < static_cast<size_t>(size) + 2) scratch_.assign(static_cast<size_t>(size) + 2, 0);
  std::fill(scratch_.begin(), scratch_.end(), 0);
  return scratch_.data();
}

// Delivers a stored field in the form the framework's field object expects; false means no value.
// Fields numbered 0 or below are not stored in the table and give false here.
bool TSDBDataSet::GetDataFieldData(const TSDBField& field, void* dest) {
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr || field.FieldNo() <= 0) return false;
  TSDBLocalCursor& cursor = RequireCursor(Err::kGetFieldDataNoCursor);
  const int32_t no = field.FieldNo() - 1;
  // Without a destination the call merely asks whether the field has a value.
  if (dest == nullptr) return cursor.GetFieldData(no, buffer, nullptr);
  const TSDBFieldDef& def = *cursor.FieldDefs->GetItem(no);
  const BT type = field.ValueType();
  switch (type) {
    case BT::kDate:
    case BT::kTime: {
      int32_t number = 0;
      if (!cursor.GetFieldData(no, buffer, &number)) return false;
      // The engine stores dates and times as whole numbers; the framework's fields hold them as a
      // double, so eight bytes are written to dest.
      const double value =
          type == BT::kDate ? DateNumberToDateTime(number) : TimeNumberToDateTime(number);
      std::memcpy(dest, &value, sizeof value);
      return true;
    }
    case BT::kDateTime: {
      TSDBTimeStamp stamp{};
      if (!cursor.GetFieldData(no, buffer, &stamp)) return false;
      const double value = TimeStampToDateTime(stamp);
      std::memcpy(dest, &value, sizeof value);
      return true;
    }
    default:
      break;
  }
  if (IsStringType(type) || type == BT::kBytes || type == BT::kVarBytes) {
    // Column and field may differ in width. The value is read at the column's full width first and
    // then cut to the field's, so dest is never written by the column's size.
    uint8_t* scratch = Scratch(def.DataSize);
    if (!cursor.GetFieldData(no, buffer, scratch)) return false;
    auto* out = static_cast<uint8_t*>(dest);
    // Clearing the whole destination first supplies the terminator, and no remains of an earlier
    // value follow a shorter one.
    std::memset(out, 0, static_cast<size_t>(field.DataSize()));
    if (IsNarrowBaseType(type)) {
      const size_t length = std::min(std::strlen(reinterpret_cast<const char*>(scratch)),
                                     static_cast<size_t>(field.Size()));
      std::memcpy(out, scratch, length);
    } else if (IsWideBaseType(type)) {
      const auto* text = reinterpret_cast<const char16_t*>(scratch);
      // For a column of 22 bytes the loop below looks at characters 0 to 10 at most, so it stays
      // inside the column even when no terminator is found.
      size_t length = 0;
      while (static_cast<int32_t>(length * 2 + 2) <= def.DataSize && text[length] != u'\0') ++length;
      // A value longer than the field keeps its first Size - 1 characters.
      if (length > static_cast<size_t>(field.Size()))
        length = field.Size() > 0 ? static_cast<size_t>(field.Size()) - 1 : 0;
      // With a field Size of 5, a text of 5 characters is copied whole, while one of 8 comes out
      // as its first 4.
      std::memcpy(out, text, length * sizeof(char16_t));
    } else {
      std::memcpy(out, scratch, static_cast<size_t>(std::min(field.DataSize(), def.DataSize)));
    }
    return true;
  }
  return cursor.GetFieldData(no, buffer, dest);
}

void TSDBDataSet::SetDataFieldData(TSDBField& field, const void* source) {
  uint8_t* buffer = GetActiveRecBuf();
  TSDBLocalCursor& cursor = RequireCursor(Err::kSetFieldDataNoCursor);
  // While a search key is being filled in, a field must belong to the current index. This is
  // checked before the buffer test below, so a wrong field is reported in any case.
  if (State() == TDataSetState::dsSetKey) {
    // Translates the visible number into a table position counted from 1, the form
    // ComputeKeyFields uses. Visible field 2 whose engine definition has FieldNo 4 gives 5, which
    // is then looked for among the key numbers.
    const int32_t table_no = field.FieldNo() > 0 && cursor.FieldDefs
                                 ? cursor.FieldDefs->GetItem(field.FieldNo() - 1)->FieldNo + 1
                                 : 0;
    if (table_no == 0 ||
        (!key_field_numbers_.empty() &&
         std::find(key_field_numbers_.begin(), key_field_numbers_.end(), table_no) ==
             key_field_numbers_.end()))
      SdbRaiseFmt(Err::kFieldNotInIndex, "Field %s is not in the current index",
                  {field.DisplayName()});
  }
  if (buffer == nullptr || field.FieldNo() <= 0) return;
  const int32_t no = field.FieldNo() - 1;
  // A null source stores the field's null state instead of a value.
  if (source == nullptr) {
    cursor.SetFieldData(no, buffer, nullptr);
    return;
  }
  const TSDBFieldDef& def = *cursor.FieldDefs->GetItem(no);
  const BT type = field.ValueType();
  double value = 0;
  switch (type) {
    case BT::kDate:
    case BT::kTime: {
      std::memcpy(&value, source, sizeof value);
      const int32_t number =
          type == BT::kDate ? DateTimeToDateNumber(value) : DateTimeToTimeNumber(value);
      cursor.SetFieldData(no, buffer, &number);
      return;
    }
    case BT::kDateTime: {
      std::memcpy(&value, source, sizeof value);
      const TSDBTimeStamp stamp = DateTimeToTimeStamp(value);
      cursor.SetFieldData(no, buffer, &stamp);
      return;
    }
    default:
      break;
  }
  if (IsStringType(type) || type == BT::kBytes || type == BT::kVarBytes) {
    uint8_t* scratch = Scratch(def.DataSize);
    // The field's value, cut to the narrower of field and column, terminator kept.
    const size_t room = static_cast<size_t>(
        IsWideBaseType(type) ? def.DataSize - 2
                             : (IsNarrowBaseType(type) ? def.DataSize - 1 : def.DataSize));
    // Counted in bytes, so wide text adds two for each character.
    size_t length = 0;
    if (IsNarrowBaseType(type))
      length = std::strlen(static_cast<const char*>(source));
    else if (IsWideBaseType(type))
      for (const auto* p = static_cast<const char16_t*>(source); p[length / 2] != u'\0';) length += 2;
    else
      length = static_cast<size_t>(field.DataSize());
    // For a wide column of 22 bytes the room is 20: a text of 12 characters is 24 bytes long and
    // loses its last two. The scratch area was cleared, so the terminator is already there.
    std::memcpy(scratch, source, std::min(length, room));
    cursor.SetFieldData(no, buffer, scratch);
    return;
  }
  cursor.SetFieldData(no, buffer, source);
}

// --- Editing --------------------------------------------------------------------------------------

void TSDBDataSet::CheckCanModify() {
  if (IsReadOnly()) SdbRaise(Err::kEditReadOnly);
}

void TSDBDataSet::InternalEdit() {
  // Returns quietly; CheckCanModify is the place that raises for a read-only dataset.
  if (IsReadOnly()) return;
  TSDBLocalCursor& cursor = RequireCursor(Err::kEditNoBuffer);
  if (IsEmpty()) SdbRaise(Err::kEditNoBuffer);
  uint8_t* buffer = ActiveBuffer();
  // The record is saved before the cursor starts the edit, because InternalPost hands this copy to
  // the cursor as the old record. has_old_copy_ tells whether its contents count; the block itself
  // stays allocated while the dataset is open.
  std::memcpy(old_copy_, buffer, static_cast<size_t>(cursor.RecordBufferSize));
  has_old_copy_ = true;
  cursor.RecordBuffer = buffer;
  cursor.Edit();
  // A refused edit has no old record to compare with later, so the copy is dropped before the
  // error is raised.
  if (cursor.Status() != TSDBCursorStatus::kDone) {
    DropOldCopy();
    RaiseIfEngineError(cursor.Status(), cursor.ErrorText());
  }
}

void TSDBDataSet::InternalInsert() {
  if (IsReadOnly()) return;
  RequireCursor(Err::kDataSetNoCursor).Insert();
}

void TSDBDataSet::InternalPost() {
  if (!Active()) SdbRaise(Err::kPostNotOpened);
  const TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
    SdbRaise(Err::kPostNotEditing);
  if (IsReadOnly()) SdbRaise(Err::kPostReadOnly);
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  const bool inserting = state == TDataSetState::dsInsert;
  cursor.RecordBuffer = GetActiveRecBuf();
  // The cursor needs the old record for a change; an insertion has none and passes null. The
  // pointer is lent for the Post call and withdrawn on both ways out.
  cursor.OldRecordBuffer = !inserting && has_old_copy_ ? old_copy_ : nullptr;
  try {
    cursor.Post(inserting);
  } catch (...) {
    cursor.OldRecordBuffer = nullptr;
    throw;
  }
  cursor.OldRecordBuffer = nullptr;
  // A failed post keeps the copy for the next try.
  if (!inserting && cursor.Status() == TSDBCursorStatus::kDone) DropOldCopy();
  // Raised last, after the borrowed pointer and the copy have been dealt with.
  RaiseIfEngineError(cursor.Status(), cursor.ErrorText());
}

void TSDBDataSet::InternalCancel() {
  DropOldCopy();
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  // The cursor works on the active record's buffer and is told whether an insertion or an edit is
  // being given up.
  cursor.RecordBuffer = GetActiveRecBuf();
  cursor.Cancel(State() == TDataSetState::dsInsert);
  RaiseIfEngineError(cursor.Status(), cursor.ErrorText());
}

void TSDBDataSet::InternalDelete() {
  if (!Active()) SdbRaise(Err::kDeleteNotOpened);
  if (IsReadOnly()) SdbRaise(Err::kDeleteReadOnly);
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr) SdbRaise(Err::kDeleteNoBuffer);
  TSDBLocalCursor& cursor = RequireCursor(Err::kDeleteNoBuffer);
  cursor.RecordBuffer = buffer;
  cursor.Delete();
  RaiseIfEngineError(cursor.Status(), cursor.ErrorText());
}

void TSDBDataSet::InternalAddRecord(uint8_t* buffer, bool /*append*/) {
  if (!Active()) SdbRaise(Err::kAddRecordNotOpened);
  if (State() != TDataSetState::dsInsert) SdbRaise(Err::kAddRecordNotInserting);
  if (IsReadOnly()) SdbRaise(Err::kAddRecordReadOnly);
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  // The record comes from the given buffer, not from the active one, and is posted as an insertion
  // without an old record. The append request makes no difference here.
  cursor.RecordBuffer = buffer;
  cursor.Post(true);
  // Every refused add is reported; -1 keeps its plain text.
  if (cursor.Status() == TSDBCursorStatus::kInsertRefused) DatabaseError(dbtext::kErrorAddingRecord);
  RaiseIfEngineError(cursor.Status(), cursor.ErrorText());
}

// --- Bookmarks ------------------------------------------------------------------------------------

int TSDBDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks are settled without touching the cursor: two are equal, and a single empty one
  // sorts after the other.
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  if (b.IsEmpty()) return -1;
  if (a.IsEmpty()) return 1;
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  CursorPositionGuard guard(cursor);
  // Record ids say nothing about order, so each bookmark is turned into its record number under
  // the cursor's current order. The read goes into the spare buffer to leave the active record
  // alone. Numbers 7 and 3 give 1; a record that cannot be read counts as -1 and so sorts before
  // the readable ones.
  auto position = [&](const TBookmark& bookmark) -> int64_t {
    InternalGotoBookmark(bookmark);
    cursor.RecordBuffer = SpareBuffer();
    if (cursor.GetRecord(grmCurrent) != grrRecord) return -1;
    return cursor.GetRecNo();
  };
  const int64_t first = position(a);
  const int64_t second = position(b);
  if (first == second) return 0;
  return first > second ? 1 : -1;
}

bool TSDBDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.IsEmpty() || !Active()) return false;
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  CursorPositionGuard guard(cursor);
  // Going to the bookmark accepts any id, so the answer comes from actually reading the record,
  // into the spare buffer and under the guard.
  InternalGotoBookmark(bookmark);
  cursor.RecordBuffer = SpareBuffer();
  return cursor.GetRecord(grmCurrent) == grrRecord;
}

// --- Filters and searches -------------------------------------------------------------------------

bool TSDBDataSet::FilterRecord(const uint8_t* buffer, void* data) {
  // The cursor calls this static function for a record it is testing; data is the dataset that
  // ActivateFilters registered.
  auto* dataset = static_cast<TSDBDataSet*>(data);
  if (!dataset->Filtered() || !dataset->OnFilterRecord()) return true;
  // The temporary state and the filter buffer make the handler's field reads see the record under
  // test instead of the active one.
  const TDataSetState saved = dataset->SetTempState(TDataSetState::dsFilter);
  dataset->SetFilterBuffer(const_cast<uint8_t*>(buffer));
  bool accept = true;
  try {
    dataset->OnFilterRecord()(*dataset, accept);
  } catch (const std::exception& e) {
    // An exception from the handler goes to the dataset's own handling; accept keeps the value it
    // had then, which is true unless the handler had changed it.
    dataset->HandleException(e);
  }
  dataset->RestoreState(saved);
  return accept;
}

void TSDBDataSet::ActivateFilters(bool on) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kFilterNoCursor);
  // Text filter and handler are independent, and both may be active. An empty text cancels one set
  // earlier, and the callback is registered when there is a handler to call.
  if (on) {
    if (!Filter().empty())
      cursor.SetFilterText(Filter(), FilterOptions().CaseInsensitive,
                           !FilterOptions().NoPartialCompare);
    else
      cursor.CancelFilter();
    cursor.FilterCallback = OnFilterRecord() ? &TSDBDataSet::FilterRecord : nullptr;
    cursor.FilterCallbackData = OnFilterRecord() ? this : nullptr;
  } else {
    cursor.CancelFilter();
    cursor.FilterCallback = nullptr;
    cursor.FilterCallbackData = nullptr;
  }
  // Which records pass has changed in either direction, so the cursor's bitmap of them no longer
  // holds.
  cursor.ResetRecordBitmap();
}

void TSDBDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TSDBDataSetBase::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  if (value != Filtered()) {
    // The cursor is switched before the property: if the filter text is refused with an exception,
    // Filtered keeps its old value.
    ActivateFilters(value);
    TSDBDataSetBase::SetFiltered(value);
  }
  First();
}

void TSDBDataSet::SetFilter(const std::string& text) {
  if (Active()) CheckBrowseMode();
  // Stored first because ActivateFilters reads the text from the property.
  TSDBDataSetBase::SetFilter(text);
  if (Active() && Filtered()) {
    ActivateFilters(true);
    First();
  }
}

void TSDBDataSet::SetFilterOptions(TFilterOptions options) {
  if (Active()) CheckBrowseMode();
  TSDBDataSetBase::SetFilterOptions(options);
  if (Active() && Filtered()) {
    ActivateFilters(true);
    First();
  }
}

void TSDBDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (!Active()) {
    TSDBDataSetBase::SetOnFilterRecord(std::move(handler));
    return;
  }
  CheckBrowseMode();
  // Both facts are taken before the handler is moved away, since the parameter cannot be relied on
  // afterwards.
  const bool had = static_cast<bool>(OnFilterRecord());
  const bool has = static_cast<bool>(handler);
  TSDBDataSetBase::SetOnFilterRecord(std::move(handler));
  // The cursor knows just whether there is a handler. FilterRecord fetches the current one from
  // the dataset on each call, so replacing one handler by another needs no new registration, only
  // the reread below.
  if (had != has) ActivateFilters(Filtered());
  if (Filtered()) First();
}

bool TSDBDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  TSDBLocalCursor& cursor = RequireCursor(Err::kFilterNoCursor);
  // Without restart the search goes on from the active record, so the cursor has to stand there
  // first.
  UpdateCursorPos();
  CursorPosChanged();
  // The find operations use the filter text even while Filtered is off.
  const bool switched = !Filtered();
  // This brings in the text filter alone: FilterRecord accepts every record while Filtered is off.
  if (switched) ActivateFilters(true);
  TGetResult result = TGetResult::grError;
  try {
    uint8_t* buffer = SpareBuffer();
    if (go_forward) {
      if (restart) cursor.First();
      result = GetRecord(buffer, TGetMode::gmNext, false);
    } else {
      if (restart) cursor.Last();
      result = GetRecord(buffer, TGetMode::gmPrior, false);
    }
  } catch (...) {
    if (switched) ActivateFilters(false);
    throw;
  }
  // The borrowed filter is lifted before Resync, so the window around the found record shows its
  // unfiltered neighbours again.
  if (switched) ActivateFilters(false);
  if (result != TGetResult::grOK) return false;
  Resync(true, true);
  DoAfterScroll();
  return true;
}

bool TSDBDataSet::Locate(std::string_view key_fields, const TSDBValues& key_values,
                         TLocateOptions options) {
  DoBeforeScroll();
  CheckBrowseMode();
  CursorPosChanged();
  TSDBLocalCursor& cursor = RequireCursor(Err::kFilterNoCursor);
  KeyVariants keys(key_values);
  uint8_t* buffer = SpareBuffer();
  // The cursor reads candidates into the spare buffer. The state and filter buffer direct field
  // reads made during the search there, and both ways out restore the state before the window is
  // touched.
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  SetFilterBuffer(buffer);
  cursor.RecordBuffer = buffer;
  bool found = false;
  try {
    found = cursor.Locate(key_fields, keys.pointers, options.CaseInsensitive, options.PartialKey);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  // A failed search leaves the window as it was, without a scroll event afterwards.
  if (!found) return false;
  Resync(true, true);
  DoAfterScroll();
  return true;
}

// Finds a record whose field is at least the given value, and makes it the active one. Apart from
// the comparison and the shortcut at the end it works as Locate does.
bool TSDBDataSet::LocateAtLeast(std::string_view field_name, const TSDBVariant& value) {
  DoBeforeScroll();
  CheckBrowseMode();
  CursorPosChanged();
  TSDBLocalCursor& cursor = RequireCursor(Err::kFilterNoCursor);
  uint8_t* buffer = SpareBuffer();
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  SetFilterBuffer(buffer);
  cursor.RecordBuffer = buffer;
  bool found = false;
  try {
    // Operator code 5: ">=".
    found = cursor.LocateByValue(field_name, 5, value);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  if (!found) return false;
  // Valid while the spare buffer is still the one given to the seek. TakeReadRecord then adds what
  // GetRecord would have: the calculated fields and the bookmark flag.
  if (cursor.KeyRecordRead && buffer == SpareBuffer()) {
    // The seek read the record it found into the spare buffer: the window is built around it
    // as read, not read once more.
    TakeReadRecord(cursor, buffer);
    ResyncAtReadSpare(true);
  } else {
    Resync(true, true);
  }
  DoAfterScroll();
  return true;
}

// Finds a record and returns its fields without moving the dataset. The key must match whole and
// in its exact case. A closed dataset or a failed search gives an empty list, a hit gives one
// value for each name in result_fields, in that order.
TSDBValues TSDBDataSet::Lookup(std::string_view key_fields, const TSDBValues& key_values,
                               std::string_view result_fields) {
  TSDBValues answer;
  if (!Active()) return answer;
  TSDBLocalCursor& cursor = RequireCursor(Err::kFilterNoCursor);
  KeyVariants keys(key_values);
  uint8_t* buffer = SpareBuffer();
  CursorPositionGuard guard(cursor);
  cursor.RecordBuffer = buffer;
  if (!cursor.Locate(key_fields, keys.pointers, false, false)) return answer;
  // Calculated fields are filled in first, so that they can be among the results.
  GetCalcFields(buffer);
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  SetFilterBuffer(buffer);
  try {
    for (const std::string& name : SplitFieldNames(result_fields)) answer.push_back(FieldByName(name).Value());
  } catch (...) {
    RestoreState(saved);
    // The cursor was used behind the window's back; the dataset is told, so that it does not take
    // the cursor to be on the active record.
    CursorPosChanged();
    throw;
  }
  RestoreState(saved);
  CursorPosChanged();
  return answer;
}

// --- Large values ---------------------------------------------------------------------------------

std::unique_ptr<TSDBStream> TSDBDataSet::CreateBlobStream(TSDBField& field, TBlobStreamMode mode) {
  if (mode != TBlobStreamMode::bmRead && IsReadOnly()) SdbRaise(Err::kCreateBlobReadOnly);
  auto stream = std::make_unique<TSDBBLOBStream>(field, mode);
  // Refreshing would end an edit in progress: only a browsing dataset refreshes for a stream
  // it could not open, and only its buffers (a query that ran again would free the field the
  // stream reads).
  if (!stream->HasEngineStream() && !refreshing_for_blob_ && State() == TDataSetState::dsBrowse) {
    // Refreshing may ask for large values again and so come back here; the mark stops a second
    // refresh inside the first. It is cleared on both ways out.
    refreshing_for_blob_ = true;
    try {
      TSDBDataSetBase::Refresh();
    } catch (...) {
      refreshing_for_blob_ = false;
      throw;
    }
    refreshing_for_blob_ = false;
  }
  return stream;
}

TSDBLocalBLOBStream* TSDBDataSet::OpenEngineBlob(TSDBField& field, TBlobStreamMode mode) {
  const TDataSetState state = State();
  const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
  if (mode != TBlobStreamMode::bmRead && !editing) SdbRaise(Err::kBlobNotEditing);
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  const TSDBBlobOpenMode engine_mode = mode == TBlobStreamMode::bmRead ? TSDBBlobOpenMode::kRead
                                       : mode == TBlobStreamMode::bmWrite
                                           ? TSDBBlobOpenMode::kWrite
                                           : TSDBBlobOpenMode::kReadWrite;
  uint8_t* buffer = GetActiveRecBuf();
  TSDBStream* stream = nullptr;
  if (buffer != nullptr) {
    // The cursor stands on the active record with its buffer just for the opening; the guard's
    // scope ends before the return and puts back position and buffer.
    CursorPositionGuard guard(cursor);
    InternalSetToRecord(buffer);
    cursor.RecordBuffer = buffer;
    stream = cursor.OpenBlob(state == TDataSetState::dsInsert, state == TDataSetState::dsEdit,
                             field.FieldNo() - 1, engine_mode);
  } else {
    // With no active record the value is opened as that of a record being inserted, since there is
    // no stored one to go to.
    stream = cursor.OpenBlob(true, false, field.FieldNo() - 1, engine_mode);
  }
  return static_cast<TSDBLocalBLOBStream*>(stream);
}

void TSDBDataSet::CloseEngineBlob(TSDBField& field) {
  TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr || field.FieldNo() <= 0) return;
  uint8_t* buffer = GetActiveRecBuf();
  uint8_t* saved = cursor->RecordBuffer;
  // The cursor finds the open value through its current buffer, so the active one is lent for the
  // call and the former pointer put back, also after an exception.
  if (buffer != nullptr) cursor->RecordBuffer = buffer;
  try {
    cursor->CloseBlob(field.FieldNo() - 1);
  } catch (...) {
    cursor->RecordBuffer = saved;
    throw;
  }
  cursor->RecordBuffer = saved;
}

void TSDBDataSet::NotifyBlobModified(TSDBField& field) {
  DataEvent(TDataEvent::deFieldChange, &field);
}

// --- For the relational operators -----------------------------------------------------------------

void TSDBDataSet::GetFieldValue(TSDBVariant& value, int32_t field_no, bool physical) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  const TSDBFieldDef* def = nullptr;
  TSDBField* field = nullptr;
  // Here field_no counts from 0, in the table's own list when physical is set and in the visible
  // list otherwise.
  if (physical) {
    if (cursor.TableFieldDefs && field_no >= 0 && field_no < cursor.TableFieldDefs->GetCount())
      def = cursor.TableFieldDefs->GetItem(field_no);
    if (def != nullptr && IsBlobBaseType(def->BaseType) && cursor.FieldDefs) {
      // Goes from table place to visible place to field object: table place 5 shown as visible
      // place 2 belongs to the field with FieldNo 3. A column that no field shows leaves field
      // null, and the cursor is asked directly below.
      for (int32_t i = 0; i < cursor.FieldDefs->GetCount() && field == nullptr; ++i)
        if (cursor.FieldDefs->GetItem(i)->FieldNo == field_no)
          for (int32_t f = 0; f < FieldCount(); ++f)
            if (Fields(f).FieldNo() == i + 1) field = &Fields(f);
    }
  } else if (cursor.FieldDefs && field_no >= 0 && field_no < cursor.FieldDefs->GetCount()) {
    def = cursor.FieldDefs->GetItem(field_no);
    for (int32_t f = 0; f < FieldCount() && field == nullptr; ++f)
      if (Fields(f).FieldNo() == field_no + 1) field = &Fields(f);
  }
  if (def != nullptr && IsBlobBaseType(def->BaseType) && field != nullptr) {
    // Cleared to the column's type first, so an empty large value leaves the variant cleared but
    // typed.
    value.Clear(def->BaseType);
    std::unique_ptr<TSDBStream> stream = std::make_unique<TSDBBLOBStream>(*field, TBlobStreamMode::bmRead);
    const int64_t size = stream->Size();
    if (size <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream->SetPosition(0);
    const int32_t read = stream->Read(bytes.data(), static_cast<int32_t>(size));
    // The length is what was actually read, not what the stream announced.
    if (read > 0) value.SetData(bytes.data(), read, def->BaseType, true);
    return;
  }
  uint8_t* saved = cursor.RecordBuffer;
  if (uint8_t* buffer = GetActiveRecBuf()) cursor.RecordBuffer = buffer;
  try {
    cursor.GetFieldValue(value, field_no, physical);
  } catch (...) {
    cursor.RecordBuffer = saved;
    throw;
  }
  cursor.RecordBuffer = saved;
}

void TSDBDataSet::SetFieldValue(TSDBVariant& value, int32_t field_no, bool physical) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  const TSDBFieldDef* visible = cursor.FieldDefs && field_no >= 0 && field_no < cursor.FieldDefs->GetCount()
                                    ? cursor.FieldDefs->GetItem(field_no)
                                    : nullptr;
  // Ordinary values, and null for any type, are written by the cursor into the active buffer. A
  // large value that is not null has to go through a stream.
  if (visible == nullptr || !IsBlobAdvancedType(visible->AdvancedType) || value.IsNull()) {
    cursor.SetFieldValue(value, field_no, physical, GetActiveRecBuf());
    return;
  }
  TSDBField* field = nullptr;
  for (int32_t f = 0; f < FieldCount() && field == nullptr; ++f)
    if (Fields(f).FieldNo() == field_no + 1) field = &Fields(f);
  if (field == nullptr) return;
  TSDBBLOBStream stream(*field, TBlobStreamMode::bmWrite);
  // The stream is closed at the end of the method; a value of size 0 writes nothing into it.
  if (value.Size() > 0) stream.WriteBuffer(value.Data(), value.Size());
}

void TSDBDataSet::ApplyCursorExpression(ISDBExpression* expression, ISDBAO* op,
                                        TSDBCursor* outer_cursor) {
  RequireCursor(Err::kDataSetNoCursor).SetFilter(expression, op, outer_cursor);
}

bool TSDBDataSet::CheckRecordConstraints(bool is_insert) {
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  uint8_t* saved = cursor.RecordBuffer;
  // The constraints are tested against the active record where there is one; otherwise the
  // cursor's current buffer is used.
  if (uint8_t* buffer = GetActiveRecBuf()) cursor.RecordBuffer = buffer;
  bool passes = false;
  try {
    passes = cursor.CheckConstraints(is_insert);
  } catch (...) {
    cursor.RecordBuffer = saved;
    throw;
  }
  cursor.RecordBuffer = saved;
  return passes;
}

// Limits the visible fields to the named ones under their new names. It needs browse state,
// because the field objects are made anew while the records stay open.
void TSDBDataSet::ProjectFields(const std::vector<std::string>& field_names,
                                const std::vector<std::string>& new_names) {
  CheckBrowseMode();
  TSDBLocalCursor& cursor = RequireCursor(Err::kDataSetNoCursor);
  cursor.SetProjection(field_names, new_names);
  // The buffers keep the table's record layout: only the definitions and fields change.
  VisibleFieldDefsFrom(cursor);
  // The framework's list is the projection's now; what it was converted from before is kept
  // for the next opening, which shows the fields as they were.
  if (converted_visible_) shown_before_projection_ = std::move(converted_visible_);
  // No stamp now stands for the converted lists, so the next InitFieldDefs has to compare them.
  // After a second projection converted_visible_ is already empty, so the list saved by the first
  // one, with the original fields, is still the one kept.
  converted_stamp_ = 0;
  // The field objects must match the new definitions before First reads a record and shows it
  // through them.
  RemakeFields();
  First();
}

}  // namespace sdb
