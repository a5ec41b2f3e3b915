// TSDBQuery: the dataset through which the windows run their SQL.
//
// A window fills SQL (Clear, then Add line by line, or SetSQL), optionally prepares, sets
// parameter values by name (ParamByName) and then either opens the query (a SELECT: the result
// is browsed like any dataset) or runs ExecSQL (statements without a result).  The text goes
// to a statement processor (TSDBLocalSQLProcessor), which lexes and parses it at every run with
// the parameter values of that moment: Prepare needs no values, and a syntax error shows at the
// first Open or ExecSQL.  The processor sees the query through ISDBQueryContext.
//
// States: unprepared (no processor), prepared (processor, no result cursor), open (processor
// and the result cursor, which belongs to the processor's last statement and goes with it).
// Prepare holds the database (use flag 1) until UnPrepare; a run without Prepare prepares for
// its own length (an open query until it closes, ExecSQL for the call), so such a query parses
// its text afresh every time.  A change of the text closes and unprepares; when ParamCheck is
// on the parameters are rebuilt from the text's markers (query_params.h), keeping the values
// of those whose names remain: a value outlives only changes whose texts all hold its name, so
// a Clear before lines are added drops every value unless BeginUpdate and EndUpdate gather the
// edits into one change.  While a window is being set up (Loading) a text change keeps the
// declared parameters.
//
// Idle prepared queries hold nothing another session or process needs: a prepared query that
// is closed holds no table open and no table lock, so a DROP, ALTER, restructure, EMPTY or
// exclusive open of its tables by another session of this process or by another process goes
// ahead.  What it keeps between runs is only what is checked before use: its tokens, its
// working tables (TEMP, this session's), the table components with their converted
// definitions, for a lookup of one disk table its parsed statement and operator tree with the
// base table closed (sql_processor.h, Kept trees: the table's columns are checked at the next
// run's open), and the disk engine's loaded table, taken again at the next run only when the
// file shows nothing written since (disk_table_data.h), else loaded afresh.  So the next run
// sees every change made meanwhile, and a table dropped meanwhile fails it as it fails a run
// of a query never prepared (kBaseTableOpen).
//
// Parameters are handed to the processor by name before each run: a parameter of known type
// as a value of the engine base type of that type (ftTime as milliseconds since midnight,
// ftBlob the parameter's bytes as a large value), one without a type as NULL.  With DataSource
// set, every parameter a caller did not bind takes the value and type of the master's field of
// the same name before the run, and the query runs again whenever the master opens or moves.
//
// RowsAffected: -1 before any run; while prepared, the rows the statements of the last run
// affected; after unpreparing, the count of the last run that gave no result cursor.
// Opening sets ReadOnly to whether the result may not be edited (a live result, asked for with
// RequestLive, can be) or the database is read-only.  Refresh runs a read-only query again.
//
// Errors (ESDBException, Err::): kQueryNoSQLLines at a run with no lines; kQueryNoSQLStatement
// when preparing a text under 2 characters; kQueryPrepareOpen when Prepare or UnPrepare would
// change the state of an open query (unpreparing would free the cursor it browses);
// kCannotCreateTableHandle when Open runs a statement without a result (after it ran); the
// processor's and its statements' errors unchanged.  ESDBDatabaseError with the query's name:
// "Parameter '%s' not found", "Circular datalinks are not allowed", ExecSQL on an open query
// "Cannot perform this operation on an open dataset", and the master's "Field '%s' not found"
// for a parameter the master has no field of.
//
// Ownership: owns its processor, lines, parameters and master link; borrows its data source
// (a data source that is freed unlinks the query first).  One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/data_source.h"
#include "engine/access/dataset.h"
#include "engine/access/query/query_params.h"
#include "engine/access/query/sql_lines.h"
#include "engine/access/query_context.h"

namespace sdb {

class TSDBLocalSQLProcessor;
class TSDBQuery;

// The link from the master's data source to a detail query: the query runs again when the
// master opens, closes or moves to another record, and a master that leaves its editing first
// asks the query to leave its own.
class TSDBQueryDataLink : public TSDBDataLink {
 public:
  explicit TSDBQueryDataLink(TSDBQuery& query) : query_(query) {}

 protected:
  void ActiveChanged() override;
  void RecordChanged(const TSDBField* field) override;
  void CheckBrowseMode() override;

 private:
  TSDBQuery& query_;
};

class TSDBQuery : public TSDBDataSet, public ISDBQueryContext {
 public:
  // Keeps its converted definitions from opening to opening while the result's columns are
  // defined the same (KeepConvertedDefinitions).
  explicit TSDBQuery(TSDBComponentOwner* owner);
  // Closes and unprepares.
  ~TSDBQuery() override;

  // --- Text ----------------------------------------------------------------------------------
  // Line edits through SQL() take effect through the list's change notice.
  TSDBSQLLines& SQL() { return sql_; }
  const TSDBSQLLines& SQL() const { return sql_; }
  // The text as lines; the same text does nothing.
  void SetSQL(std::string_view text);
  // Rebuild the parameters from the text whenever it changes.
  bool ParamCheck = true;
  // Ask for an editable result (told to the processor when it is made).
  bool RequestLive = false;

  // --- Parameters ----------------------------------------------------------------------------
  TSDBQueryParams& Params() { return CurrentParams(); }
  const TSDBQueryParams& Params() const { return CurrentParams(); }
  // The values of `other` go into the parameters of the same names.
  void SetParams(const TSDBQueryParams& other) { CurrentParams().AssignValues(other); }
  TSDBQueryParam& ParamByName(std::string_view name) { return CurrentParams().ParamByName(name); }
  int32_t ParamCount() const { return CurrentParams().Count(); }

  // --- Master --------------------------------------------------------------------------------
  TSDBDataSource* DataSource() const { return data_link_.DataSource(); }
  // "Circular datalinks are not allowed" when `source` leads back to this query.
  void SetDataSource(TSDBDataSource* source);
  TSDBDataSource* GetDataSource() const override { return DataSource(); }
  // For each parameter whose name is a field of both the master and this query, those two
  // fields (nothing without an open master).
  void GetDetailLinkFields(std::vector<TSDBField*>& master_fields,
                           std::vector<TSDBField*>& detail_fields) const;

  // --- Running -------------------------------------------------------------------------------
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return processor_ != nullptr; }
  // Two prepared queries of one owner that read the same tables in turn share the table
  // components their statements read through (TSDBWorkingTablePool::ShareComponentsWith),
  // until either is unprepared: the first run of one opens the tables the other read as its
  // own later runs do.  Nothing when either is not prepared or their owners differ.
  void ShareTableComponentsWith(TSDBQuery& other);
  void SetPrepared(bool value) { value ? Prepare() : UnPrepare(); }
  // Runs the text without a result; the query must be closed.
  void ExecSQL();
  int64_t RowsAffected() const;
  void Refresh() override;

  // --- Dataset slots -------------------------------------------------------------------------
  void CloseForDatabase() override;
  bool IsQueryComponent() const override { return true; }
  // Clearing the last flag unprepares first.
  void SetUseFlag(int reason, bool on) override;

  // --- ISDBQueryContext ----------------------------------------------------------------------
  TSDBComponentOwner* QueryOwner() override { return Owner(); }
  std::string QueryDatabaseName() const override { return DatabaseName(); }
  std::string QuerySessionName() const override { return SessionName(); }
  bool QueryInMemory() const override { return InMemory(); }
  bool QueryRequestLive() const override { return RequestLive; }
  TSDBDatabase* QueryDatabase() override { return Database(); }

 protected:
  // Runs the text with a result while the database's SilentMode is on; the result cursor is
  // attached (nothing is returned: the processor owns it).
  std::unique_ptr<TSDBLocalCursor> CreateEngineCursor() override;
  // Closing also lets the processor's result go (the tables it holds open).
  void CloseCursor() override;

 private:
  friend class TSDBQueryDataLink;

  // Before a change of the text: a list not yet rebuilt for the last change is rebuilt now
  // when this change may not rebuild it (see CurrentParams).
  void SQLChanging();
  void SQLChanged();
  // The parameters as rebuilding them at every change of the text would have left them.  A
  // change only notes which values outlive it (a value does while its name stands in every
  // text since the list was built; with no value left nothing is scanned); the list itself is
  // rebuilt from the markers when it is next read, so a text added a line at a time is
  // scanned once, not once a line.
  TSDBQueryParams& CurrentParams() const;
  void RebuildParams() const;
  // Makes the processor (prepared := true); nothing when prepared.
  void MakeProcessor();
  // Frees the processor (prepared := false), keeping the count of a run without cursor.
  void FreeProcessor();
  // Runs the text; the result cursor when `with_result` and the last statement has one.
  TSDBLocalCursor* Run(bool with_result);
  void TakeMasterValues();
  void HandParamsOver();
  // The master moved: run again (a closed master or one setting range keys is left alone).
  void MasterChanged();

  TSDBSQLLines sql_;
  mutable TSDBQueryParams params_;
  // Set by a change of the text that rebuilds the list; cleared when it is rebuilt.
  mutable bool params_stale_ = false;
  // While stale: for each parameter of params_, whether its value outlives the changes so far.
  mutable std::vector<bool> kept_values_;
  // While stale: the marker names of the text, when scanned since its last change.
  mutable std::vector<std::string> scanned_names_;
  mutable bool names_scanned_ = false;
  TSDBQueryDataLink data_link_;
  std::unique_ptr<TSDBLocalSQLProcessor> processor_;
  int64_t rows_affected_ = -1;      // kept when the processor goes
  bool ran_ = false;                // the processor ran since it was made
  bool last_run_no_cursor_ = true;  // the last run gave no result cursor
};

}  // namespace sdb
