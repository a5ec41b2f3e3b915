// The engine of a child workstation process: data access, the SQL engine and a multi-user
// connection named `alias` to `file`; the components are freed and the engine released when it
// goes.  One per process, on the process's main thread.
#pragma once

#include <string>

#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/sql/sql_engine.h"

namespace sdb::test {

class TChildDatabase {
 public:
  TChildDatabase(const char* alias, const std::string& file) {
    InstallSQLEngine();
    database_ = &owner_.Create<TSDBDatabase>();
    database_->BeginLoading();
    database_->SetDatabaseName(alias);
    database_->SetDatabaseFileName(file);
    database_->EndLoading();
    database_->MultiUser = true;
    database_->Open();
  }
  ~TChildDatabase() {
    owner_.FreeComponents();
    ReleaseSQLEngine();
  }
  TChildDatabase(const TChildDatabase&) = delete;
  TChildDatabase& operator=(const TChildDatabase&) = delete;

  TSDBDatabase& Database() { return *database_; }
  // Owns the connection and whatever the child creates beside it.
  TSDBComponentOwner& Owner() { return owner_; }

 private:
  TSDBDataAccess access_;
  TSDBComponentOwner owner_;
  TSDBDatabase* database_ = nullptr;
};

}  // namespace sdb::test
