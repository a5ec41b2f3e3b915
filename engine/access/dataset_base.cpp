/*
 * Keeps a movable window of record buffers over a cursor that a subclass supplies, and drives the
 * states, events and field values of a dataset on top of it. Navigation and editing first settle a
 * pending change through CheckBrowseMode, then place the cursor from the active buffer's bookmark
 * and read records into the spare buffer behind the window, which is rotated into place.
 * current_record_ remembers which buffer the cursor stands on, so code that moves the cursor
 * otherwise must reset it or rebuild the window with Resync. DataEvent carries the outcome to the
 * data sources unless controls are disabled.
 */
#include "engine/access/dataset_base.h"

#include <algorithm>

#include "engine/access/data_source.h"
#include "engine/access/database_error.h"
#include "engine/access/ui_hooks.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

// dsSetKey is left out on purpose of these two: callers that also accept key editing test for it
// separately.
bool InEditModes(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

}  // namespace

// " A; ;B" gives "A" and "B"; an empty string gives an empty list.
std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) list.emplace_back(name);
    // When no separator is left, end is names.size(), so start becomes one more than the size and
    // the loop ends.
    start = end + 1;
  }
  return list;
}

std::string JoinFieldNames(const std::vector<std::string>& names, char separator) {
  std::string list;
  for (const std::string& name : names) {
    // The separator depends on the text built so far, not on the position, so an empty first name
    // leaves no leading separator.
    if (!list.empty()) list += separator;
    list += name;
  }
  return list;
}

TSDBDataSetBase::TSDBDataSetBase(TSDBComponentOwner* owner) : TSDBComponent(owner) {}

TSDBDataSetBase::~TSDBDataSetBase() {
  // Loops over a copy, so a source that takes itself off data_sources_ while being told cannot
  // invalidate the iteration.
  for (TSDBDataSource* source : std::vector<TSDBDataSource*>(data_sources_)) source->DataSetFreed();
  data_sources_.clear();
}

// Must run from the subclass's destructor: closing the cursor and freeing buffers are virtual
// calls, and the subclass's versions are gone once the base destructor runs. Unlike
// SetActive(false), it raises no close events.
void TSDBDataSetBase::Destroy() {
  // A destructor cannot report.
  DropFailure([&] {
    if (Active()) {
      if (InEditModes(state_)) {
        // Has its own DropFailure so that a failing cancel still lets the cursor be closed below.
        DropFailure([&] { Cancel(); });
      }
      // Set directly rather than through SetState, so no deUpdateState goes out during
      // destruction.
      state_ = TDataSetState::dsInactive;
      CloseCursor();
    }
  });
  FreeBuffers();
}

// --- Errors and checks ----------------------------------------------------------------------------

void TSDBDataSetBase::CheckActive() const {
  if (!Active()) DatabaseError(dbtext::kDataSetClosed, this);
}

void TSDBDataSetBase::CheckInactive() const {
  if (Active()) DatabaseError(dbtext::kDataSetOpen, this);
}

// This base refuses every change; a subclass that allows editing has to override it, or Edit,
// Insert and Append stop here.
void TSDBDataSetBase::CheckCanModify() {
  DatabaseError("Cannot modify a read-only dataset", this);
}

void TSDBDataSetBase::HandleException(const std::exception& error) { UiHooks().ShowException(error); }

template <class Operation>
void TSDBDataSetBase::CheckOperation(Operation operation, const TErrorEvent& error_event) {
  for (;;) {
    try {
      // Repeated on each try, because a failed attempt or the error handler may have left the
      // cursor on another record.
      UpdateCursorPos();
      operation();
      return;
    } catch (const ESDBAbort&) {
      throw;
    } catch (const std::exception& e) {
      TDataAction action = TDataAction::daFail;
      if (error_event) error_event(*this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw ESDBAbort();
    }
  }
}

// --- State and events -----------------------------------------------------------------------------

void TSDBDataSetBase::SetState(TDataSetState state) {
  // Setting the state already held does nothing at all: modified_ keeps its value and no event is
  // sent.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Swaps the state without an event and without touching modified_, for short internal work. The
// caller must hand the returned state to RestoreState on every way out, exceptions included.
TDataSetState TSDBDataSetBase::SetTempState(TDataSetState state) {
  const TDataSetState old = state_;
  state_ = state;
  return old;
}

void TSDBDataSetBase::DataEvent(TDataEvent event, const TSDBField* field, int distance) {
  if (event == TDataEvent::deFieldChange && field != nullptr) {
    // Only a stored field marks the record as modified; a change to a calculated or lookup field
    // alone does not make CheckBrowseMode post.
    if (field->FieldKind() == TFieldKind::fkData) modified_ = true;
    if (field->OnChange) field->OnChange(const_cast<TSDBField&>(*field));
  }
  // Disabled controls miss the display events, but the two events that precede posting or leaving
  // a record still go through, so input pending in a control is not lost.
  if (disable_count_ != 0 && event != TDataEvent::deUpdateRecord &&
      event != TDataEvent::deCheckBrowseMode)
    return;
  // A copy again, since a handler may add or remove data sources during the loop.
  for (TSDBDataSource* source : std::vector<TSDBDataSource*>(data_sources_))
    source->DataEvent(event, field, distance);
}

// Calls nest with DisableControls, and only the last one notifies. It sends the state and the
// whole data set anew because events raised in between were dropped, not queued. A surplus call is
// ignored.
void TSDBDataSetBase::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ != 0) return;
  DataEvent(TDataEvent::deUpdateState);
  if (Active()) DataEvent(TDataEvent::deDataSetChange);
}

bool TSDBDataSetBase::IsLinkedTo(const TSDBDataSource* source) const {
  while (source != nullptr) {
    const TSDBDataSetBase* dataset = source->DataSet();
    if (dataset == nullptr) return false;
    if (dataset == this) return true;
    source = dataset->GetDataSource();
  }
  return false;
}

// Adding the same source twice keeps one entry. The window is sized again because the new source's
// links may ask for more records.
void TSDBDataSetBase::AddDataSource(TSDBDataSource& source) {
  if (std::find(data_sources_.begin(), data_sources_.end(), &source) == data_sources_.end())
    data_sources_.push_back(&source);
  UpdateBufferCount();
}

// The window keeps its size here; it is only measured again at the next UpdateBufferCount or
// opening.
void TSDBDataSetBase::RemoveDataSource(TSDBDataSource& source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), &source),
                      data_sources_.end());
}

// --- Record buffers -------------------------------------------------------------------------------

void TSDBDataSetBase::AllocateBuffers(int count) {
  FreeBuffers();
  buffers_.reserve(static_cast<size_t>(count) + 1);
  // The bound is inclusive to make the spare: a count of 5 allocates 6 buffers, and with a full
  // window index 5 is the spare.
  for (int i = 0; i <= count; ++i) buffers_.push_back(AllocRecordBuffer());
  buffer_count_ = count;
  ClearBuffers();
}

void TSDBDataSetBase::FreeBuffers() {
  for (uint8_t*& buffer : buffers_) FreeRecordBuffer(buffer);
  buffers_.clear();
  buffer_count_ = 0;
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
}

// Fits the window to the largest request, at least 1; it shrinks as well as grows. Does nothing
// while closed or before the buffers exist, as opening measures the links itself.
void TSDBDataSetBase::UpdateBufferCount() {
  if (!Active() || buffers_.empty()) return;
  int wanted = 1;
  for (TSDBDataSource* source : data_sources_)
    for (TSDBDataLink* link : source->Links()) wanted = std::max(wanted, link->BufferCount());
  if (wanted == buffer_count_) return;
  // A new window, read again around the current record.
  UpdateCursorPos();
  // Noted before ClearBuffers sets the count to zero. The cursor was placed just above for the
  // same reason: the old buffers hold the bookmarks that are needed to find the record.
  const bool had_records = record_count_ > 0;
  std::vector<uint8_t*> old = std::move(buffers_);
  buffers_.clear();
  for (uint8_t*& buffer : old) FreeRecordBuffer(buffer);
  buffers_.reserve(static_cast<size_t>(wanted) + 1);
  for (int i = 0; i <= wanted; ++i) buffers_.push_back(AllocRecordBuffer());
  buffer_count_ = wanted;
  ClearBuffers();
  // active_record_ is 0 by now, so the current record becomes the first row of the new window,
  // with later records filled in behind it.
  if (had_records) Resync(false, false);
}

// The empty window: both ends are reached and the cursor position counts as unknown. The buffers
// stay allocated.
void TSDBDataSetBase::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

// The window of exactly one record, held in buffers_[0], with the cursor standing on it. Callers
// must have put the record there first.
void TSDBDataSetBase::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

// Rotates pointers and copies no record. With [A,B,C,D], moving 3 to 0 gives [D,A,B,C], and moving
// 0 to 3 gives [B,C,D,A].
void TSDBDataSetBase::MoveBuffer(int from, int to) {
  if (from == to) return;
  uint8_t* buffer = buffers_[static_cast<size_t>(from)];
  if (from < to) {
    for (int i = from; i < to; ++i) buffers_[static_cast<size_t>(i)] = buffers_[static_cast<size_t>(i) + 1];
  } else {
    for (int i = from; i > to; --i) buffers_[static_cast<size_t>(i)] = buffers_[static_cast<size_t>(i) - 1];
  }
  buffers_[static_cast<size_t>(to)] = buffer;
}

// Places the cursor on the record of a buffer and skips the work when it already stands there.
// Rows without a record of their own at an end, flagged bfBOF or bfEOF, send it to that end.
void TSDBDataSetBase::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  uint8_t* buffer = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(buffer);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TSDBDataSetBase::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

bool TSDBDataSetBase::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  if (record_count_ > 0) {
    SetCurrentRecord(record_count_ - 1);
    // When the last buffered row is the one being inserted and its flag is bfCurrent, the cursor
    // was just set to the record whose bookmark it carries. That record itself follows the new
    // row, so it is read with gmCurrent; gmNext would skip it.
    if (state_ == TDataSetState::dsInsert && current_record_ == active_record_ &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  const bool found = GetRecord(buffers_[static_cast<size_t>(record_count_)], mode, true) ==
                     TGetResult::grOK;
  // The record was read into the spare. In a window of 3 holding [A,B,C] with D in the spare, the
  // rotation gives [B,C,D] and A's buffer becomes the new spare.
  if (found) {
    if (record_count_ == 0)
      ActivateBuffers();
    else if (record_count_ < buffer_count_)
      ++record_count_;
    else
      MoveBuffer(0, record_count_);
    current_record_ = record_count_ - 1;
  } else {
    // After a failed read the cursor may stand on no buffered record, so the next SetCurrentRecord
    // must place it again.
    CursorPosChanged();
  }
  return found;
}

bool TSDBDataSetBase::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  const bool found = GetRecord(buffers_[static_cast<size_t>(record_count_)], TGetMode::gmPrior,
                               true) == TGetResult::grOK;
  if (found) {
    if (record_count_ == 0) {
      ActivateBuffers();
    } else {
      // The spare goes to the front. In a full window the last row drops out and becomes the
      // spare; otherwise the window grows, and active_record_ moves up by one to stay on the same
      // record.
      MoveBuffer(record_count_, 0);
      if (record_count_ < buffer_count_) {
        ++record_count_;
        ++active_record_;
      }
    }
    current_record_ = 0;
  } else {
    CursorPosChanged();
  }
  return found;
}

int TSDBDataSetBase::GetNextRecords() {
  int count = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++count;
  return count;
}

int TSDBDataSetBase::GetPriorRecords() {
  int count = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++count;
  return count;
}

// Needs the cursor already placed, as it reads from there and not from the active buffer. Without
// `exact` it takes the record itself, else the next, else the prior one, so a deleted or filtered
// record gives way to a neighbour; if none is found the window ends up empty.
void TSDBDataSetBase::Resync(bool exact, bool center) {
  uint8_t* spare = buffers_[static_cast<size_t>(record_count_)];
  if (exact) {
    CursorPosChanged();
    if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK)
      DatabaseError(dbtext::kRecordNotFound, this);
  } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  FillWindowAroundSpare(center);
}

void TSDBDataSetBase::ResyncAtReadSpare(bool center) {
  CursorPosChanged();
  FillWindowAroundSpare(center);
}

void TSDBDataSetBase::FillWindowAroundSpare(bool center) {
  // The number of records wanted before the current one. Centred in a window of 5 this is 2, in
  // one of 4 it is 1; otherwise the record keeps the row it had.
  int count = center ? (buffer_count_ - 1) / 2 : active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    // Following records fill the rest; near the end of the data there are too few, and
    // GetPriorRecords then tops up the window from the front.
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // Controls are told even on failure, because the old window is already gone.
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange);
}

// --- Opening and closing --------------------------------------------------------------------------

void TSDBDataSetBase::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    if (BeforeOpen) BeforeOpen(*this);
    // Decided before OpenCursor makes any fields: with none declared by the caller, the ones made
    // now belong to this opening and go with it.
    default_fields_ = fields_.empty();
    try {
      OpenCursor();
      int wanted = 1;
      for (TSDBDataSource* source : data_sources_)
        for (TSDBDataLink* link : source->Links()) wanted = std::max(wanted, link->BufferCount());
      AllocateBuffers(wanted);
      state_ = TDataSetState::dsBrowse;  // reads below run in browse state
      GetNextRecords();
      // The first read cleared both flags; a freshly opened dataset stands at its beginning, and
      // at its end too when it has no records.
      bof_ = true;
      eof_ = record_count_ == 0;
    } catch (...) {
      state_ = TDataSetState::dsInactive;
      // The cleanup's own failures are dropped so that the caller gets the error that stopped the
      // opening.
      DropFailure([&] {
        FreeBuffers();
        CloseCursor();
      });
      throw;
    }
    // Put back for a moment because SetState ignores an unchanged state; this way the change to
    // browse is announced once, with the window already filled.
    state_ = TDataSetState::dsInactive;
    SetState(TDataSetState::dsBrowse);
    if (AfterOpen) AfterOpen(*this);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (InEditModes(state_)) Cancel();
    if (BeforeClose) BeforeClose(*this);
    // Announced before the buffers go, so controls see a closed dataset rather than freed records.
    // An exception from BeforeClose leaves the dataset open.
    SetState(TDataSetState::dsInactive);
    FreeBuffers();
    CloseCursor();
    bof_ = eof_ = true;
    if (AfterClose) AfterClose(*this);
  }
}

// --- Navigation -----------------------------------------------------------------------------------

void TSDBDataSetBase::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  // Set again after reading, since the first record found clears the flag in ActivateBuffers.
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TSDBDataSetBase::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Each prior record pushes active_record_ up by one, so the last record stays current: a full
    // window of 3 ends with active_record_ 2.
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  eof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// Returns the signed number of steps made: MoveBy(5) with two records left returns 2, sets eof_
// and stays on the last record. Moving further past an end already reached returns 0 and raises no
// scroll events, though a pending change has been settled and BeforeScroll has run.
int TSDBDataSetBase::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    const int old_record_count = record_count_;
    int scroll_count = 0;
    auto finish = [&] {
      // Tells controls how far the rows shifted. In a window of 3 showing records 1 to 3 with the
      // third active, MoveBy(2) ends on records 3 to 5 with scroll_count -2. A changed row count
      // calls for a full redraw instead.
      if (record_count_ != old_record_count)
        DataEvent(TDataEvent::deDataSetChange);
      else
        DataEvent(TDataEvent::deDataSetScroll, nullptr, scroll_count);
    };
    try {
      while (distance > 0) {
        if (active_record_ < record_count_ - 1) {
          ++active_record_;
        } else {
          const int shift = record_count_ < buffer_count_ ? 0 : 1;
          if (GetNextRecord()) {
            scroll_count -= shift;
          } else {
            eof_ = true;
            break;
          }
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (active_record_ > 0) {
          --active_record_;
        } else {
          const int shift = record_count_ < buffer_count_ ? 0 : 1;
          if (GetPriorRecord()) {
            scroll_count += shift;
          } else {
            bof_ = true;
            break;
          }
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
    DoAfterScroll();
  }
  return moved;
}

int64_t TSDBDataSetBase::RecordCount() {
  if (!Active()) return 0;
  return GetRecordCountOfCursor();
}

int64_t TSDBDataSetBase::RecNo() {
  if (!Active() || state_ == TDataSetState::dsInsert) return -1;
  return GetRecNoOfCursor();
}

void TSDBDataSetBase::SetRecNo(int64_t rec_no) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetRecNoOfCursor(rec_no);
  // Exact, so a position without a record raises an error instead of settling on a neighbour.
  Resync(true, true);
  DoAfterScroll();
}

void TSDBDataSetBase::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(*this);
  // The cursor may stand elsewhere after filling the window; it has to be on the active record for
  // the refresh to come back to it.
  UpdateCursorPos();
  InternalRefresh();
  Resync(false, false);
  if (AfterRefresh) AfterRefresh(*this);
}

// --- Fields ---------------------------------------------------------------------------------------

TSDBField& TSDBDataSetBase::AddField(const std::string& name, TFieldType type, int32_t size,
                                     TFieldKind kind) {
  CheckInactive();
  // Fields declared by the caller end the reuse of default ones, so those kept from the last
  // closing are released.
  spare_fields_.clear();
  names_in_places_ = false;
  fields_.push_back(std::make_unique<TSDBField>(*this, name, type, size, kind));
  fields_.back()->SetIndex(static_cast<int32_t>(fields_.size()) - 1);
  return *fields_.back();
}

TSDBField* TSDBDataSetBase::FindField(std::string_view name) const {
  for (const auto& field : fields_)
    if (SameNameIgnoreCase(field->FieldName(), name)) return field.get();
  return nullptr;
}

TSDBField& TSDBDataSetBase::FieldByName(std::string_view name) const {
  TSDBField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt(dbtext::kFieldNotFound, {name}, this);
  return *field;
}

void TSDBDataSetBase::CreateFields() {
  // The default fields of the last opening serve again when the columns are the same in
  // names, types and sizes; a field made now would equal them member by member.
  std::vector<std::unique_ptr<TSDBField>> spares = std::move(spare_fields_);
  spare_fields_.clear();
  const bool spare_names_in_places = spare_names_in_places_;
  spare_names_in_places_ = false;
  // Any difference, including the case of a name, gives up all the kept fields; they are never
  // mixed with new ones.
  bool same = fields_.empty() && spares.size() == static_cast<size_t>(field_defs_.Count());
  for (int32_t i = 0; same && i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_.Items(i);
    const TSDBField& spare = *spares[static_cast<size_t>(i)];
    same = spare.AsMade() && spare.FieldName() == def.Name && spare.DataType() == def.DataType &&
           spare.Size() == def.Size;
  }
  if (same) {
    fields_ = std::move(spares);
    // The flag travels with the fields, so BindFields can take the short way by position for them.
    names_in_places_ = spare_names_in_places;
    return;
  }
  spares.clear();
  names_in_places_ = false;
  for (int32_t i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_.Items(i);
    fields_.push_back(std::make_unique<TSDBField>(*this, def.Name, def.DataType, def.Size,
                                                  TFieldKind::fkData));
    fields_.back()->SetIndex(static_cast<int32_t>(fields_.size()) - 1);
  }
}

// Tries binding by position first and falls back to a search by name. The flag is cleared before
// the search, so an error part way leaves no false claim for the next binding.
void TSDBDataSetBase::BindFields() {
  if (names_in_places_ && BindFieldsInPlaces()) return;
  names_in_places_ = false;
  bool in_places = true;
  const TFieldDefLookup lookup(field_defs_);
  for (size_t i = 0; i < fields_.size(); ++i) {
    TSDBField& field = *fields_[i];
    if (field.FieldKind() != TFieldKind::fkData) {
      in_places = false;
      continue;
    }
    const TFieldDef* def = lookup.Find(field.FieldName());
    if (def == nullptr) DatabaseErrorFmt(dbtext::kFieldNotFound, {field.FieldName()}, this);
    // The count is tested first because there may be more fields than definitions. Equal addresses
    // mean that the name led to the definition with the field's own index.
    if (i >= static_cast<size_t>(field_defs_.Count()) ||
        def != &field_defs_.Items(static_cast<int32_t>(i)))
      in_places = false;
    field.Bind(def->FieldNo, FieldValueType(*def));
  }
  names_in_places_ = in_places;
}

bool TSDBDataSetBase::BindFieldsInPlaces() {
  if (fields_.size() > static_cast<size_t>(field_defs_.Count())) return false;
  // All names are compared before the first Bind, so a mismatch leaves no field half way between
  // old and new definitions.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (field_defs_.Items(static_cast<int32_t>(i)).Name != fields_[i]->FieldName()) return false;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TFieldDef& def = field_defs_.Items(static_cast<int32_t>(i));
    fields_[i]->Bind(def.FieldNo, FieldValueType(def));
  }
  return true;
}

TSDBBaseFieldType TSDBDataSetBase::FieldValueType(const TFieldDef& def) const {
  return FieldTypeToValueType(def.DataType);
}

void TSDBDataSetBase::DestroyDefaultFields() {
  if (default_fields_) {
    // Kept for the next opening only while they are as made: no caller setting on them, so
    // one taken again cannot differ from a fresh one; the rest go now, as always.
    spare_fields_.clear();
    spare_names_in_places_ = false;
    bool untouched = true;
    for (const auto& field : fields_)
      if (!field->AsMade()) untouched = false;
    if (untouched) {
      spare_fields_ = std::move(fields_);
      spare_names_in_places_ = names_in_places_;
    }
    fields_.clear();
    names_in_places_ = false;
    default_fields_ = false;
    return;
  }
  for (const auto& field : fields_) field->Unbind();
}

void TSDBDataSetBase::RemakeFields() {
  if (default_fields_) {
    // These are not kept as spares: they match the definitions that were just replaced.
    fields_.clear();
    names_in_places_ = false;
    CreateFields();
  }
  BindFields();
}

int32_t TSDBDataSetBase::LayoutCalcFields() {
  int32_t offset = 0;
  for (const auto& field : fields_) {
    if (!field->Calculated()) continue;
    field->SetCalcOffset(offset);
    // One presence byte precedes each value. Fields of 4 and 8 bytes get offsets 0 and 5 and an
    // area of 14 bytes; offsets count from calc_area_offset_.
    offset += 1 + field->DataSize();
  }
  calc_fields_size_ = offset;
  return offset;
}

// Zeroing the presence bytes makes every calculated and lookup field null until a value is set.
void TSDBDataSetBase::ClearCalcFields(uint8_t* buffer) {
  if (calc_fields_size_ > 0)
    std::memset(buffer + calc_area_offset_, 0, static_cast<size_t>(calc_fields_size_));
}

// Points field access at `buffer` by way of the temporary state, so records can be calculated
// while they are read, not only the active one. The former buffer and state are put back on both
// ways out, which also lets calls nest.
void TSDBDataSetBase::GetCalcFields(uint8_t* buffer) {
  if (calc_fields_size_ == 0) return;
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  uint8_t* saved_buffer = calc_buffer_;
  calc_buffer_ = buffer;
  try {
    ClearCalcFields(buffer);
    // Lookup fields come first so that OnCalcFields can use their values.
    for (const auto& field : fields_)
      if (field->FieldKind() == TFieldKind::fkLookup) CalcLookupValue(*field);
    if (OnCalcFields) OnCalcFields(*this);
  } catch (...) {
    calc_buffer_ = saved_buffer;
    RestoreState(saved);
    throw;
  }
  calc_buffer_ = saved_buffer;
  RestoreState(saved);
}

void TSDBDataSetBase::CalcLookupValue(TSDBField& field) {
  // Without an open lookup dataset the field stays null, as ClearCalcFields left it; so it does
  // when nothing or a null is found.
  if (field.LookupDataSet == nullptr || !field.LookupDataSet->Active()) return;
  TSDBValues keys;
  for (const std::string& name : SplitFieldNames(field.KeyFields)) keys.push_back(FieldByName(name).Value());
  TSDBValues found = field.LookupDataSet->Lookup(field.LookupKeyFields, keys, field.LookupResultField);
  if (!found.empty() && !found.front().IsNull()) field.SetValue(found.front());
}

// Maps the state to the buffer that field reads and writes mean at that moment; callers must take
// null as no record to work on.
uint8_t* TSDBDataSetBase::GetActiveRecBuf() {
  switch (state_) {
    case TDataSetState::dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      return ActiveBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
      return calc_buffer_;
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
      return filter_buffer_;
    case TDataSetState::dsSetKey:
      return KeyBuffer();
    default:
      return nullptr;
  }
}

bool TSDBDataSetBase::GetFieldData(const TSDBField& field, void* dest) {
  if (!Active()) return false;
  if (!field.Calculated()) return GetDataFieldData(field, dest);
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr) return false;
  const uint8_t* slot = buffer + calc_area_offset_ + field.CalcOffset();
  // A zero presence byte means null. A null `dest` asks only whether there is a value.
  if (slot[0] == 0) return false;
  if (dest != nullptr) std::memcpy(dest, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TSDBDataSetBase::SetFieldData(TSDBField& field, const void* source) {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      break;
    default:
      SdbRaise(Err::kDataSetNotInEditMode);
  }
  // Values set while calculating or filtering are internal, so they neither validate, nor mark the
  // record as modified, nor reach the controls.
  const bool notify = state_ != TDataSetState::dsCalcFields && state_ != TDataSetState::dsFilter &&
                      state_ != TDataSetState::dsNewValue &&
                      state_ != TDataSetState::dsInternalCalc;
  if (field.Calculated()) {
    uint8_t* buffer = GetActiveRecBuf();
    if (buffer == nullptr) return;
    uint8_t* slot = buffer + calc_area_offset_ + field.CalcOffset();
    slot[0] = source != nullptr ? 1 : 0;
    if (source != nullptr) std::memcpy(slot + 1, source, static_cast<size_t>(field.DataSize()));
  } else {
    // Runs before the value is stored, so a handler that throws keeps the old value in place.
    if (notify && field.OnValidate) field.OnValidate(field);
    SetDataFieldData(field, source);
    // Dependent fields are computed before the change is announced, so controls redraw with
    // matching values.
    if (notify && InEditModes(state_) && AutoCalcFields && calc_fields_size_ > 0)
      GetCalcFields(ActiveBuffer());
  }
  if (notify) DataEvent(TDataEvent::deFieldChange, &field);
}

// --- Editing --------------------------------------------------------------------------------------

void TSDBDataSetBase::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TSDBDataSetBase::UpdateRecord() {
  if (!InEditModes(state_) && state_ != TDataSetState::dsSetKey)
    DatabaseError(dbtext::kNotEditing, this);
  DataEvent(TDataEvent::deUpdateRecord);
}

void TSDBDataSetBase::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (InEditModes(state_)) {
    UpdateRecord();
    // Read only after UpdateRecord, since a control writing its pending input is what may set
    // modified_.
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == TDataSetState::dsSetKey) {
    Post();
  }
}

void TSDBDataSetBase::Edit() {
  if (InEditModes(state_)) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeEdit) BeforeEdit(*this);
  // Done before the state changes: if the subclass refuses, the dataset is still in browse state.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  if (AfterEdit) AfterEdit(*this);
}

void TSDBDataSetBase::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeInsert) BeforeInsert(*this);
  DoBeforeScroll();
}

void TSDBDataSetBase::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing new-record handler undoes the insert: the cursor goes back to the place noted in
    // the new buffer while that buffer still exists, then the window is read again without it.
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(false, false);
    throw;
  }
  // Defaults filled in by OnNewRecord do not count as a change, so leaving the row untouched
  // cancels it instead of posting it.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  if (AfterInsert) AfterInsert(*this);
  DoAfterScroll();
}

void TSDBDataSetBase::Insert() {
  BeginInsertAppend();
  // Taken before the rotation, while the active buffer still holds the current record.
  const TBookmark old_current = GetBookmark();
  // The spare becomes the new row. In a window of 3 holding [A,B,C] with B active, the result is
  // [A,new,B] and C's buffer turns into the spare; the new row carries B's bookmark.
  MoveBuffer(record_count_, active_record_);
  uint8_t* buffer = ActiveBuffer();
  InitRecord(buffer);
  if (record_count_ == 0)
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  else
    SetBookmarkData(buffer, old_current);
  if (record_count_ < buffer_count_) ++record_count_;
  InternalInsert();
  EndInsertAppend();
}

void TSDBDataSetBase::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* buffer = buffers_[0];
  InitRecord(buffer);
  // Marks the row as standing behind all records, so placing the cursor from it goes to the end,
  // and GetPriorRecords then fills the rows above it. eof_ stays true from ClearBuffers.
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  record_count_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TSDBDataSetBase::Post() {
  if (!InEditModes(state_)) {
    // The subclass reports why nothing can be posted (closed, browse state).
    InternalPost();
    return;
  }
  UpdateRecord();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforePost) BeforePost(*this);
  CheckOperation([this] { InternalPost(); }, OnPostError);
  // Reached only when the post succeeded; an error leaves the edit or insert state and the buffer
  // as they were.
  SetState(TDataSetState::dsBrowse);
  Resync(false, false);
  if (AfterPost) AfterPost(*this);
}

void TSDBDataSetBase::Cancel() {
  if (!InEditModes(state_)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforeCancel) BeforeCancel(*this);
  // Giving up a new row changes the current record, while cancelling an edit stays on the same
  // one, so only the former raises scroll events.
  const bool scroll_events = state_ == TDataSetState::dsInsert;
  if (scroll_events) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync(false, false);
  if (AfterCancel) AfterCancel(*this);
  if (scroll_events) DoAfterScroll();
}

void TSDBDataSetBase::Delete() {
  CheckActive();
  // A row not yet posted has nothing to delete; cancelling it is the whole operation, and no
  // delete events are raised.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  // The edit's record lock would refuse the delete's own lock.
  if (state_ == TDataSetState::dsEdit) Cancel();
  if (record_count_ == 0) DatabaseError(dbtext::kDataSetEmpty, this);
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforeDelete) BeforeDelete(*this);
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  // The deleted record cannot be read again, so this settles on the next record, or on the prior
  // one after deleting the last.
  Resync(false, false);
  if (AfterDelete) AfterDelete(*this);
  DoAfterScroll();
}

// Inserts and posts in one step with controls disabled; EnableControls must run on every way out,
// or the controls would stay silent for good.
void TSDBDataSetBase::InternalInsertRecord(const TSDBValues& values, bool append) {
  BeginInsertAppend();
  if (!append) UpdateCursorPos();
  DisableControls();
  try {
    MoveBuffer(record_count_, active_record_);
    try {
      uint8_t* buffer = ActiveBuffer();
      InitRecord(buffer);
      // Set directly, without SetState, as the insert state lasts only for this call and is not to
      // be announced.
      state_ = TDataSetState::dsInsert;
      try {
        DoOnNewRecord();
        if (AfterInsert) AfterInsert(*this);
        // Surplus values are ignored.
        const size_t count = std::min(values.size(), fields_.size());
        for (size_t i = 0; i < count; ++i) fields_[i]->SetValue(values[i]);
        if (BeforePost) BeforePost(*this);
        InternalAddRecord(buffer, append);
      } catch (...) {
        state_ = TDataSetState::dsBrowse;
        modified_ = false;
        throw;
      }
      state_ = TDataSetState::dsBrowse;
      modified_ = false;
    } catch (...) {
      // Undoes the rotation exactly: record_count_ was not raised, so moving the buffer back
      // restores the window as it was and makes it the spare again.
      MoveBuffer(active_record_, record_count_);
      throw;
    }
    Resync(false, false);
    if (AfterPost) AfterPost(*this);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// --- Bookmarks ------------------------------------------------------------------------------------

TBookmark TSDBDataSetBase::GetBookmark() {
  if (!Active() || IsEmpty()) return {};
  uint8_t* buffer = ActiveBuffer();
  // A row being inserted, or one marking an end, has no record to return to, so the bookmark is
  // empty.
  if (GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return {};
  return GetBookmarkData(buffer);
}

// An empty bookmark is ignored without even settling a pending change; one whose record is gone
// raises an error through the exact Resync.
void TSDBDataSetBase::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.IsEmpty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync(true, true);
  DoAfterScroll();
}

// --- Searching ------------------------------------------------------------------------------------

bool TSDBDataSetBase::Locate(std::string_view, const TSDBValues&, TLocateOptions) { return false; }

// The empty result means nothing was found; CalcLookupValue then leaves its field null.
TSDBValues TSDBDataSetBase::Lookup(std::string_view, const TSDBValues&, std::string_view) {
  return {};
}

bool TSDBDataSetBase::FindRecord(bool, bool) { return false; }

// This base has no large values, so callers must be ready for a null stream.
std::unique_ptr<TSDBStream> TSDBDataSetBase::CreateBlobStream(TSDBField&, TBlobStreamMode) {
  return nullptr;
}

}  // namespace sdb
