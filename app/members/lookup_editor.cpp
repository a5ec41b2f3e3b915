/*
 * Runs a two-column code table through four queries on one database component: the visible list, a
 * separately ordered search list, the duplicate test and the writes. BeginAdd or BeginEdit sets
 * the state, Save picks its statement from that state, and after a write the list is reopened so
 * that it shows the change. An edit depends on BeginEdit having stored the old code and the
 * position before Save runs. The SQL names its columns from the configuration's stem, while rows
 * are read through the configuration's full column names.
 */
#include "app/members/lookup_editor.h"

#include <strings.h>

#include "app/platform/save_retry.h"
#include "engine/access/field.h"

namespace sdb::app {

// `config_` is a reference, so the configuration must outlive the model; the three constants in
// the header do. The loop takes the addresses of the query pointers because they hold nothing
// until it fills them.
TLookupEditorModel::TLookupEditorModel(TSDBComponentOwner& owner, const TLookupTableConfig& config,
                                       const TDatabaseSettings& settings)
    : config_(config), database_(&MakeWindowDatabase(owner, config.Alias, settings)) {
  for (TSDBQuery** query : {&list_, &search_list_, &duplicate_, &statement_}) {
    *query = &owner.Create<TSDBQuery>();
    (*query)->SetDatabaseName(database_->DatabaseName());
  }
  list_->SetSQL(" select * from " + std::string(config_.Table) + " order by " + Column("no") + " ");
}

std::string TLookupEditorModel::Column(const char* suffix) const {
  return std::string(config_.Stem) + "_" + suffix;
}

std::string TLookupEditorModel::Param(const char* suffix) const { return "p" + Column(suffix); }

void TLookupEditorModel::ReopenList() {
  list_->Close();
  list_->Open();
}

void TLookupEditorModel::ReopenAtLast() {
  ReopenList();
  list_->Last();
}

void TLookupEditorModel::Activate() {
  state_ = TEditState::kNormal;
  ReopenAtLast();
  SetSearchBy(search_by_);
}

std::string TLookupEditorModel::CurrentCode() const {
  if (!list_->Active() || list_->IsEmpty()) return {};
  return list_->FieldByName(config_.CodeColumn).AsString();
}

std::string TLookupEditorModel::CurrentName() const {
  if (!list_->Active() || list_->IsEmpty()) return {};
  return list_->FieldByName(config_.NameColumn).AsString();
}

void TLookupEditorModel::BeginEdit() {
  state_ = TEditState::kEdit;
  saved_position_ = list_->GetBookmark();
  saved_code_ = CurrentCode();
}

bool TLookupEditorModel::IsDuplicate(const std::string& code) {
  if (state_ != TEditState::kAdd) return false;
  duplicate_->Close();
  // For kCustSex this reads "select sex_no from cust_sex where sex_no = :psex_no"; the first row
  // fetched is enough to settle the answer.
  duplicate_->SetSQL(" select " + Column("no") + " from " + config_.Table + " \n" + " where " +
                     Column("no") + " = :" + Param("no"));
  duplicate_->ParamByName(Param("no")).SetAsString(code);
  duplicate_->Open();
  const bool found = !duplicate_->Eof();
  duplicate_->Close();
  return found;
}

bool TLookupEditorModel::Save(const std::string& code, const std::string& name) {
  if (code.empty() || IsDuplicate(code)) return false;
  const std::string table = config_.Table;
  statement_->Close();
  if (state_ == TEditState::kAdd) {
    statement_->SetSQL(" insert into " + table + " \n (" + Column("no") + "," + Column("name") +
                       " )\n values \n (:" + Param("no") + ",:" + Param("name") + ") ");
  } else if (state_ == TEditState::kEdit) {
    // The code itself may change, so the row is found by its old value under a parameter of its
    // own. Changing code 1 to 5 in cust_sex sets `psex_no` to 5 and `pold_sex_no` to 1; with one
    // shared parameter the update would look for the new code.
    statement_->SetSQL(" update " + table + " \n set \n " + Column("no") + "=:" + Param("no") +
                       "," + Column("name") + "=:" + Param("name") + " \n where " + Column("no") +
                       " =:pold_" + Column("no"));
    statement_->ParamByName("pold_" + Column("no")).SetAsString(saved_code_);
  } else {
    return false;
  }
  statement_->ParamByName(Param("no")).SetAsString(code);
  statement_->ParamByName(Param("name")).SetAsString(name);
  SaveInTransaction(*database_, [this] { statement_->ExecSQL(); });
  // The state is still add or edit here, since it chooses how the list is reopened. If the write
  // throws, the reset to normal below is not reached and the user can try again.
  if (state_ == TEditState::kAdd) {
    ReopenAtLast();
  } else {
    ReopenList();
    if (saved_position_ && list_->BookmarkValid(saved_position_))
      list_->GotoBookmark(saved_position_);
  }
  state_ = TEditState::kNormal;
  return true;
}

void TLookupEditorModel::Delete(const std::string& code) {
  statement_->Close();
  statement_->SetSQL(" delete from " + std::string(config_.Table) + " \n where " + Column("no") +
                     " =:" + Param("no"));
  statement_->ParamByName(Param("no")).SetAsString(code);
  SaveInTransaction(*database_, [this] { statement_->ExecSQL(); });
  ReopenAtLast();
}

void TLookupEditorModel::Refresh() {
  const TBookmark position = list_->GetBookmark();
  ReopenList();
  if (position && list_->BookmarkValid(position)) list_->GotoBookmark(position);
}

void TLookupEditorModel::SetSearchBy(TLookupSearchBy by) {
  search_by_ = by;
  search_list_->Close();
  search_list_->SetSQL(" select * from " + std::string(config_.Table) + " \n order by " +
                       Column(by == TLookupSearchBy::kName ? "name" : "no") + " ");
  search_list_->Open();
}

bool TLookupEditorModel::MoveToMatch(TSDBQuery& dataset, const std::string& field,
                                     const std::string& text, bool whole) {
  const TBookmark start = dataset.GetBookmark();
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    const std::string value = dataset.FieldByName(field).AsString();
    // The whole match compares lengths first, so "1" does not match "10". The prefix match
    // respects case and takes a value shorter than `text` as different, because compare() clips
    // its range; an empty `text` matches the first row.
    const bool match = whole ? value.size() == text.size() &&
                                   strncasecmp(value.c_str(), text.c_str(), text.size()) == 0
                             : value.compare(0, text.size(), text) == 0;
    if (match) return true;
  }
  if (start && dataset.BookmarkValid(start)) dataset.GotoBookmark(start);
  return false;
}

bool TLookupEditorModel::SearchEnter(const std::string& text) {
  // Cleared before the search, so a miss leaves no code from an earlier search behind.
  found_code_.clear();
  const bool by_code = search_by_ == TLookupSearchBy::kCode;
  if (!MoveToMatch(*search_list_, by_code ? config_.CodeColumn : config_.NameColumn, text, by_code))
    return false;
  found_code_ = search_list_->FieldByName(config_.CodeColumn).AsString();
  return true;
}

std::string TLookupEditorModel::SearchListPick() {
  if (search_list_->IsEmpty()) return {};
  found_code_ = search_list_->FieldByName(config_.CodeColumn).AsString();
  return search_list_
      ->FieldByName(search_by_ == TLookupSearchBy::kCode ? config_.CodeColumn : config_.NameColumn)
      .AsString();
}

bool TLookupEditorModel::Find(const std::string& text) {
  return MoveToMatch(*list_,
                     search_by_ == TLookupSearchBy::kCode ? config_.CodeColumn : config_.NameColumn,
                     text, false);
}

}  // namespace sdb::app
