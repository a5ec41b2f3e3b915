// The local session and cursor as a dataset uses them, for tests over any engine: connecting,
// creating and dropping a table, opening a cursor with its record buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"

namespace sdb::access_test {

// Connects `session` to database `database_name`; a disk database is the file
// /data/club.sdb.
inline void ConnectTestSession(TSDBLocalSession& session, const std::string& database_name,
                               uint8_t multi_user) {
  session.DatabaseName = database_name;
  session.DatabaseFileName = "/data/club.sdb";
  session.MultiUser = multi_user;
  session.SetConnected(true);
}

// Creates table `name` in the session's database through a local cursor.
inline void CreateTestTable(TSDBLocalSession& session, const std::string& name,
                            const TSDBFieldDefs& fields, const TSDBIndexDefs* indexes = nullptr,
                            const TSDBConstraintDefs* constraints = nullptr) {
  TSDBLocalCursor creator;
  creator.Session = &session;
  creator.TableName = name;
  creator.CreateTable(&fields, indexes, constraints);
}

// Deletes table `name` from the session's database through a local cursor.
inline void DropTestTable(TSDBLocalSession& session, const std::string& name) {
  TSDBLocalCursor dropper;
  dropper.Session = &session;
  dropper.TableName = name;
  dropper.DeleteTable();
}

// A cursor opened on table `name` of the session's database, with a record buffer and an old
// record buffer.
inline std::unique_ptr<TSDBLocalCursor> OpenCursor(TSDBLocalSession& session,
                                                   const std::string& name) {
  auto cursor = std::make_unique<TSDBLocalCursor>();
  cursor->Session = &session;
  cursor->TableName = name;
  cursor->OpenTable(nullptr, nullptr, nullptr);
  cursor->InitFieldDefs();
  cursor->RecordBuffer = cursor->AllocRecordBuffer();
  cursor->OldRecordBuffer = cursor->AllocRecordBuffer();
  return cursor;
}

}  // namespace sdb::access_test
