#include "engine/access/query/query.h"

#include <algorithm>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/field.h"
#include "engine/access/local_cursor.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/sql_processor.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

namespace {

// Use flags of the dataset (reasons it holds its database).
[[maybe_unused]] constexpr int kUseCursor = 0;  // the result cursor is open (set by the dataset)
constexpr int kUsePrepared = 1;  // Prepare was called
constexpr int kUseExecSQL = 2;   // ExecSQL runs
constexpr int kUseFlagCount = 16;

// A colon between double quotes is cut out before the marker scan, so that it never starts a
// parameter whatever quoting stands before it.
std::string WithoutQuotedColons(std::string text) {
  for (size_t at = text.find("\":\""); at != std::string::npos; at = text.find("\":\"", at))
    text.replace(at, 3, "\"\"");
  return text;
}

}  // namespace

// --- Master link ----------------------------------------------------------------------------------

void TSDBQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.MasterChanged();
}

void TSDBQueryDataLink::RecordChanged(const TSDBField* field) {
  if (field == nullptr && query_.Active()) query_.MasterChanged();
}

void TSDBQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

// --- Query ----------------------------------------------------------------------------------------

TSDBQuery::TSDBQuery(TSDBComponentOwner* owner)
    : TSDBDataSet(owner), params_(this), data_link_(*this) {
  sql_.OnChanging = [this] { SQLChanging(); };
  sql_.OnChange = [this] { SQLChanged(); };
  // A query reopened for new parameter values shows the same columns each time.
  KeepConvertedDefinitions = true;
}

TSDBQuery::~TSDBQuery() {
  // Closing and the processor need this class: both go before the base destructor runs.
  Destroy();
  DropFailure([&] { UnPrepare(); });
  FreeProcessor();
}

void TSDBQuery::SetSQL(std::string_view text) {
  if (sql_.TextEquals(text)) return;
  sql_.SetText(text);
}

void TSDBQuery::SQLChanging() {
  // A change that leaves the list alone (while loading or without ParamCheck) keeps the list
  // of the text before it, which is still there to be scanned.  Inside an update those two may
  // change before its end, so the list is rebuilt before the update's first change.
  if (params_stale_ && (Loading() || !ParamCheck || sql_.Updating())) RebuildParams();
}

void TSDBQuery::SQLChanged() {
  if (Loading()) return;  // the declared parameters stay
  Close();
  UnPrepare();
  if (!ParamCheck) return;
  if (!params_stale_) {
    params_stale_ = true;
    kept_values_.assign(static_cast<size_t>(params_.Count()), true);
  }
  names_scanned_ = false;
  if (std::find(kept_values_.begin(), kept_values_.end(), true) == kept_values_.end()) return;
  scanned_names_ = ParamMarkerNames(WithoutQuotedColons(sql_.Text()));
  names_scanned_ = true;
  for (size_t i = 0; i < kept_values_.size(); ++i) {
    if (!kept_values_[i]) continue;
    const std::string& name = params_.Items(static_cast<int32_t>(i)).Name();
    kept_values_[i] =
        std::any_of(scanned_names_.begin(), scanned_names_.end(),
                    [&](const std::string& n) { return SameNameIgnoreCase(n, name); });
  }
}

TSDBQueryParams& TSDBQuery::CurrentParams() const {
  if (params_stale_) RebuildParams();
  return params_;
}

void TSDBQuery::RebuildParams() const {
  if (!names_scanned_) scanned_names_ = ParamMarkerNames(WithoutQuotedColons(sql_.Text()));
  TSDBQueryParams rebuilt(this);
  for (const std::string& name : scanned_names_) {
    if (rebuilt.FindParam(name) != nullptr) continue;
    TSDBQueryParam& param = rebuilt.CreateParam(name);
    // As a list rebuilt at each change would: the value of the first parameter of the name,
    // passed on from list to list, under the name as the text spells it now.
    const int32_t source = params_.IndexOf(name);
    if (source >= 0 && kept_values_[static_cast<size_t>(source)]) {
      param.Assign(params_.Items(source));
      param.SetName(name);
    }
  }
  params_.TakeFrom(rebuilt);
  params_stale_ = false;
  names_scanned_ = false;
  scanned_names_.clear();
  kept_values_.clear();
}

// --- Master ---------------------------------------------------------------------------------------

void TSDBQuery::SetDataSource(TSDBDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(dbtext::kCircularDataLink, this);
  data_link_.SetDataSource(source);
}

void TSDBQuery::GetDetailLinkFields(std::vector<TSDBField*>& master_fields,
                                    std::vector<TSDBField*>& detail_fields) const {
  master_fields.clear();
  detail_fields.clear();
  const TSDBDataSetBase* master = data_link_.DataSet();
  if (master == nullptr || !master->Active()) return;
  const TSDBQueryParams& params = CurrentParams();
  for (int32_t i = 0; i < params.Count(); ++i) {
    const std::string& name = params.Items(i).Name();
    TSDBField* master_field = master->FindField(name);
    TSDBField* detail_field = FindField(name);
    if (master_field == nullptr || detail_field == nullptr) continue;
    master_fields.push_back(master_field);
    detail_fields.push_back(detail_field);
  }
}

void TSDBQuery::MasterChanged() {
  DisableControls();
  try {
    const TSDBDataSetBase* master = data_link_.DataSet();
    if (master != nullptr && master->Active() && master->State() != TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TSDBQuery::TakeMasterValues() {
  const TSDBDataSetBase* master = data_link_.DataSet();
  if (master == nullptr) return;
  TSDBQueryParams& params = CurrentParams();
  for (int32_t i = 0; i < params.Count(); ++i) {
    TSDBQueryParam& param = params.Items(i);
    if (param.Bound()) continue;
    param.AssignField(master->FieldByName(param.Name()));
    param.SetBound(false);
  }
}

// --- Preparing ------------------------------------------------------------------------------------

void TSDBQuery::Prepare() {
  const bool had_flag = UseFlag(kUsePrepared);
  SetUseFlag(kUsePrepared, true);
  try {
    if (!Prepared() && Cursor() != nullptr) SdbRaise(Err::kQueryPrepareOpen);
    MakeProcessor();
  } catch (...) {
    // A query that could not be prepared does not keep its database.
    if (!had_flag) SetUseFlag(kUsePrepared, false);
    throw;
  }
}

void TSDBQuery::UnPrepare() {
  // The open result cursor belongs to the processor: it cannot go from under the dataset.
  if (Prepared() && Cursor() != nullptr) SdbRaise(Err::kQueryPrepareOpen);
  FreeProcessor();
  SetUseFlag(kUsePrepared, false);
}

void TSDBQuery::ShareTableComponentsWith(TSDBQuery& other) {
  if (&other == this || !processor_ || !other.processor_ || Owner() != other.Owner()) return;
  processor_->ShareTableComponentsWith(*other.processor_);
}

void TSDBQuery::MakeProcessor() {
  if (Prepared()) return;
  rows_affected_ = -1;
  ran_ = false;
  last_run_no_cursor_ = true;
  std::string text = sql_.Text();
  if (text.size() < 2) SdbRaise(Err::kQueryNoSQLStatement);
  auto processor = std::make_unique<TSDBLocalSQLProcessor>(this);
  processor->RequestLive = RequestLive;
  processor->SetSQLText(std::move(text));
  processor_ = std::move(processor);
}

void TSDBQuery::FreeProcessor() {
  if (!processor_) return;
  if (ran_ && last_run_no_cursor_) rows_affected_ = processor_->RowsAffected();
  processor_.reset();
  ran_ = false;
}

void TSDBQuery::SetUseFlag(int reason, bool on) {
  if (!on && UseFlag(reason)) {
    bool last = true;
    for (int other = 0; other < kUseFlagCount && last; ++other)
      if (other != reason && UseFlag(other)) last = false;
    // By now a closing dataset has let go of its result cursor.
    if (last) FreeProcessor();
  }
  TSDBDataSet::SetUseFlag(reason, on);
}

void TSDBQuery::CloseForDatabase() {
  Close();
  UnPrepare();
}

// --- Running --------------------------------------------------------------------------------------

void TSDBQuery::HandParamsOver() {
  const TSDBQueryParams& params = CurrentParams();
  if (params.Empty()) return;
  TSDBSQLParams& target = processor_->Params();
  // A statement run again with the same parameters finds last run's list: each parameter is
  // emptied and filled in place (a null, untyped value again, as a new one is made) instead of
  // the list being made anew.
  bool same_names = target.GetCount() == params.Count();
  for (int32_t i = 0; same_names && i < params.Count(); ++i)
    same_names = target.GetItem(i).Name() == params.Items(i).Name();
  if (!same_names) target.Clear();
  for (int32_t i = 0; i < params.Count(); ++i) {
    const TSDBQueryParam& param = params.Items(i);
    TSDBSQLParam& value = same_names ? target.GetItem(i) : target.AddParam();
    if (!same_names) value.SetName(param.Name());
    const TSDBBaseFieldType base =
        param.DataType() == TFieldType::ftUnknown
            ? TSDBBaseFieldType::kUnknown
            : AdvancedToBaseFieldType(FieldTypeToAdvancedFieldType(param.DataType()));
    const std::string* text = param.Value().Text();
    if (text != nullptr && base == TSDBBaseFieldType::kString &&
        value.Type() == TSDBBaseFieldType::kString) {
      // A text over last run's text: set as over an emptied value (an empty text leaves a
      // null text), its block written over where the length is the same.
      value.SetAsString(*text);
      continue;
    }
    if (same_names) value.Clear();
    if (param.DataType() == TFieldType::ftUnknown) {
      value.SetNull();
      continue;
    }
    if (param.IsNull()) {
      value.Clear(base);
      value.SetNull();
    } else if (param.DataType() == TFieldType::ftTime) {
      value.SetAsTime(param.AsDateTime());
    } else if (IsBlobBaseType(base)) {
      // ftBlob, ftGraphic, ftMemo, ftFmtMemo: the parameter's bytes as a large value; no
      // bytes (a memo cleared in a window) go as the empty text, stored as the literal ''.
      const std::string bytes = param.AsString();
      if (bytes.empty())
        value.SetAsString("");
      else
        value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), base, true);
    } else {
      param.Value().ToVariant(value);
      value.CastTo(base);
    }
  }
}

TSDBLocalCursor* TSDBQuery::Run(bool with_result) {
  if (sql_.Count() == 0) SdbRaise(Err::kQueryNoSQLLines);
  MakeProcessor();
  TakeMasterValues();
  HandParamsOver();
  ran_ = true;
  TSDBLocalCursor* cursor = nullptr;
  if (with_result) {
    cursor = processor_->ExecuteAndOpen();
    if (cursor != nullptr) {
      AttachCursor(cursor);
      const TSDBDatabase* database = Database();
      SetReadOnlyResult(processor_->ReadOnlyResult() ||
                        (database != nullptr && database->ReadOnly));
    }
  } else {
    processor_->ExecuteAndOpen();
  }
  last_run_no_cursor_ = cursor == nullptr;
  return cursor;
}

std::unique_ptr<TSDBLocalCursor> TSDBQuery::CreateEngineCursor() {
  TSDBSilentModeScope silent(Database());
  if (Cursor() == nullptr) Run(true);
  return nullptr;
}

void TSDBQuery::CloseCursor() {
  TSDBDataSet::CloseCursor();
  // Nothing may hold the tables of the last run while the query is closed.
  if (processor_) processor_->CloseResult();
}

void TSDBQuery::ExecSQL() {
  CheckInactive();
  TSDBUseFlagScope flag(*this, kUseExecSQL);
  try {
    Run(false);
  } catch (...) {
    if (processor_) processor_->CloseResult();
    throw;
  }
  if (processor_) processor_->CloseResult();
}

int64_t TSDBQuery::RowsAffected() const {
  return processor_ && ran_ ? processor_->RowsAffected() : rows_affected_;
}

void TSDBQuery::Refresh() {
  if (!Active() || !IsReadOnly()) {
    TSDBDataSet::Refresh();
    return;
  }
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(*this);
  Close();
  Open();
  if (AfterRefresh) AfterRefresh(*this);
}

}  // namespace sdb
