// The lookup-table editors: three small code lists that describe members (sexes, member types,
// marital statuses), each a table of a numeric code and a name, edited with add, add from a
// copy, edit (the code may change too), delete, refresh and search.  One design, three
// configurations (kCustSex, kCustType, kCustStatus); the statements are made from the
// configuration's table and column names.
//
// TLookupEditorModel holds the rules (no widgets); TRefLookupWindow (lookup_editor_window.h)
// shows them as TRef_Cust_Sex, TRef_Cust_Type and TRef_Cust_Status.
//
// Every value typed reaches SQL as a parameter, the duplicate test's code included: a code
// holding a quote cannot change the statement.  Nothing checks whether a code or name is in use
// by members before it is changed or deleted (member-type codes are also price levels).
//
// User-interface thread only.  Errors: the engine's and the components' pass unchanged (a code
// that is not a number, a lock held elsewhere); the state is then as before the call.
#pragma once

#include <string>

#include "app/platform/edit_state.h"
#include "app/platform/window_database.h"
#include "engine/access/dataset_base.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// One editor's table, columns and texts (texts UTF-8).
struct TLookupTableConfig {
  const char* ClassName;
  const char* Caption;
  const char* MenuItem;
  const char* Table;       // "cust_sex"
  const char* Stem;        // "sex": columns <stem>_no and <stem>_name, parameters p<stem>_...
  const char* CodeColumn;  // "SEX_NO"
  const char* NameColumn;  // "SEX_NAME"
  const char* CodeLabel;
  const char* NameLabel;
  const char* Alias;  // of the database component
};

inline constexpr TLookupTableConfig kCustSex = {
    "TRef_Cust_Sex", " ตารางเพศ", "ตารางเพศ", "cust_sex", "sex",
    "SEX_NO",        "SEX_NAME",  "รหัสเพศ",   "ชื่อเพศ",    "d_ref_sex"};
inline constexpr TLookupTableConfig kCustType = {
    "TRef_Cust_Type", " ตารางประเภทสมาชิก", "ตารางประเภทสมาชิก", "cust_type",     "type",
    "TYPE_NO",        "TYPE_NAME",         "รหัสประเภทสมาชิก",   "ชื่อประเภทสมาชิก", "d_ref_type"};
inline constexpr TLookupTableConfig kCustStatus = {
    "TRef_Cust_Status", " ตารางสถานภาพสมรส", "ตารางสถานะ", "cust_status", "status",
    "STATUS_NO",        "STATUS_NAME",       "รหัสสถานะ",   "ชื่อสถานะ",     "d_ref_status"};

// The search order of the search list.
enum class TLookupSearchBy { kCode, kName };

class TLookupEditorModel {
 public:
  // The editor's component (the configuration's alias with an instance suffix) and its four
  // queries, made in `owner` on the settings' file.
  TLookupEditorModel(TSDBComponentOwner& owner, const TLookupTableConfig& config,
                     const TDatabaseSettings& settings);

  const TLookupTableConfig& Config() const { return config_; }
  TEditState State() const { return state_; }

  // Every activation: state normal, the list reopened at its last row, the search list
  // reopened (an add or edit in progress is abandoned).
  void Activate();

  // The list's current row: code and name as texts (code page 874); empty without a row.
  std::string CurrentCode() const;
  std::string CurrentName() const;

  // Add (also add from a copy: the window keeps the fields).
  void BeginAdd() { state_ = TEditState::kAdd; }
  // Edit: the list's position and the row's code are saved.
  void BeginEdit();
  void CancelEdit() { state_ = TEditState::kNormal; }

  // Whether `code` counts as a duplicate: only while adding, when a row has that code.
  bool IsDuplicate(const std::string& code);
  // Save: false (nothing run) for an empty code or a duplicate; otherwise inserts (add) or
  // updates the row saved by BeginEdit with both values (edit), reopens the list at its last
  // row (add) or the saved position (edit), and returns to normal.
  bool Save(const std::string& code, const std::string& name);
  // Deletes the rows of `code`, then reopens the list at its last row; the state is kept.
  void Delete(const std::string& code);
  // Reopens the list at the position it had.
  void Refresh();

  // Search: the search list reopened in the order of `by`.
  void SetSearchBy(TLookupSearchBy by);
  TLookupSearchBy SearchBy() const { return search_by_; }
  // Enter in the search text: the search list at the code equal to `text` (ignoring case), or
  // at the first name beginning with it; the code found is remembered (empty: none).  True when
  // found.
  bool SearchEnter(const std::string& text);
  // Enter in the list: the search list's current code or name (by the search order); its code
  // is remembered.
  std::string SearchListPick();
  const std::string& FoundCode() const { return found_code_; }
  // "ค้น": the list at the first row whose code or name (by the search order) begins with
  // `text`; true when one does.
  bool Find(const std::string& text);

  TSDBQuery& List() { return *list_; }
  TSDBQuery& SearchList() { return *search_list_; }
  TSDBDatabase& Database() { return *database_; }

 private:
  std::string Column(const char* suffix) const;  // "<stem>_<suffix>"
  std::string Param(const char* suffix) const;   // "p<stem>_<suffix>"
  void ReopenList();
  void ReopenAtLast();
  // The first row of `dataset` from its start whose `field` begins with `text` (or equals it,
  // ignoring case, when `whole`); the dataset stays where it was when none does.
  static bool MoveToMatch(TSDBQuery& dataset, const std::string& field, const std::string& text,
                          bool whole);

  const TLookupTableConfig& config_;
  TSDBDatabase* database_;
  TSDBQuery* list_;
  TSDBQuery* search_list_;
  TSDBQuery* duplicate_;
  TSDBQuery* statement_;
  TEditState state_ = TEditState::kNormal;
  TLookupSearchBy search_by_ = TLookupSearchBy::kName;
  TBookmark saved_position_;
  std::string saved_code_;
  std::string found_code_;
};

}  // namespace sdb::app
