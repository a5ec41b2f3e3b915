// Helpers of the disk database tests, shared with the command child (lock_test_child.cpp): a new
// database file through a local session, and one process's sessions and cursors on it, driven
// by name the way a dataset drives them (record buffers, the old record at Edit, large fields
// through streams).  No test framework here: the child program uses it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/local_blob_stream.h"

namespace sdb::testing {

enum class SessionMode { kMultiUser, kSingleUser, kExclusive };

inline SessionMode SessionModeNamed(const std::string& name) {
  if (name == "single") return SessionMode::kSingleUser;
  if (name == "exclusive") return SessionMode::kExclusive;
  if (name == "multi") return SessionMode::kMultiUser;
  throw std::runtime_error("unknown mode " + name);
}

// Sets the names and modes of `session` for the database file `path` (not connected).
inline void NameSession(TSDBLocalSession& session, const std::string& path, SessionMode mode) {
  session.DatabaseName = "club";
  session.DatabaseFileName = path;
  session.MultiUser = mode != SessionMode::kSingleUser;
  session.Exclusive = mode == SessionMode::kExclusive;
}

// A new database file at `path` through a local session, as the database component makes one.
inline void CreateDiskDatabase(const std::string& path, int32_t max_connections,
                               int32_t page_size = 4096) {
  InstallLocalEngines();
  TSDBLocalSession session;
  NameSession(session, path, SessionMode::kMultiUser);
  session.MaxConnections = max_connections;
  session.PageSize = page_size;
  session.CreateDatabase();
}

// The definitions of a test table, built field by field; unique indexes get their UNIQUE
// constraint, as the table component makes them.
struct TableShape {
  TSDBFieldDefs fields;
  TSDBIndexDefs indexes;
  TSDBConstraintDefs constraints;

  // A field; a large one compressed with `algorithm` (mode 4 unless none), in blocks of 700.
  TSDBFieldDef& Field(const std::string& name, TSDBAdvancedFieldType type, int32_t size = 0,
                      TSDBCompressionAlgorithm algorithm = kCompAlgNone) {
    TSDBFieldDef* field = fields.AddFieldDef();
    field->Name = name;
    field->SetDataType(type, size);
    if (IsBlobBaseType(field->BaseType)) {
      field->BlobCompressionAlgorithm = algorithm;
      field->BlobCompressionMode = algorithm == kCompAlgNone ? 0 : 4;
      field->BlobBlockSize = 700;
    }
    fields.CalculateOffsets();
    return *field;
  }
  void Index(const std::string& name, const std::string& column, bool unique) {
    TSDBIndexDef* def = indexes.AddIndexDef();
    def->Name = name;
    def->SetColumns({column}, {"ASC"}, {"CASE"});
    def->Unique = unique ? 255 : 0;
    IndexDefToConstraints(*def, constraints);
  }
  // Creates table `name` through a local cursor of `session`.
  void Create(TSDBLocalSession& session, const std::string& name) const {
    TSDBLocalCursor creator;
    creator.Session = &session;
    creator.TableName = name;
    creator.CreateTable(&fields, &indexes, &constraints);
  }
};

// One process's view: one session and named cursors on its tables.
class DiskDatabaseDriver {
 public:
  DiskDatabaseDriver() { InstallLocalEngines(); }
  ~DiskDatabaseDriver() {
    cursors_.clear();
    if (session_ && session_->IsConnected()) session_->SetConnected(false);
  }
  DiskDatabaseDriver(const DiskDatabaseDriver&) = delete;
  DiskDatabaseDriver& operator=(const DiskDatabaseDriver&) = delete;

  // Connects a new session; its id.
  int32_t Connect(const std::string& path, SessionMode mode) {
    cursors_.clear();
    session_ = std::make_unique<TSDBLocalSession>();
    NameSession(*session_, path, mode);
    session_->SetConnected(true);
    return session_->SessionID;
  }
  void Disconnect() {
    cursors_.clear();
    if (session_) session_->SetConnected(false);
  }
  TSDBLocalSession& Session() {
    if (!session_) throw std::runtime_error("no session");
    return *session_;
  }

  // A cursor `name` on `table`, with a record buffer and an old record buffer.
  TSDBLocalCursor& Open(const std::string& name, const std::string& table,
                        bool exclusive = false) {
    auto cursor = std::make_unique<TSDBLocalCursor>();
    cursor->Session = &Session();
    cursor->TableName = table;
    cursor->Exclusive = exclusive;
    cursor->OpenTable(nullptr, nullptr, nullptr);
    cursor->InitFieldDefs();
    cursor->RecordBuffer = cursor->AllocRecordBuffer();
    cursor->OldRecordBuffer = cursor->AllocRecordBuffer();
    TSDBLocalCursor& result = *cursor;
    cursors_[name] = std::move(cursor);
    return result;
  }
  void Close(const std::string& name) { cursors_.erase(name); }
  TSDBLocalCursor& Cursor(const std::string& name) {
    auto it = cursors_.find(name);
    if (it == cursors_.end()) throw std::runtime_error("no cursor " + name);
    return *it->second;
  }

  // The record in the cursor's buffer: its fields as text joined by "|" ("<null>" for NULL,
  // the value of a large field).
  std::string Record(const std::string& name) {
    TSDBLocalCursor& cursor = Cursor(name);
    std::string text;
    for (int32_t i = 0; i < cursor.FieldDefs->GetCount(); ++i) {
      if (i > 0) text += "|";
      text += Field(name, i);
    }
    return text;
  }
  std::string Field(const std::string& name, int32_t field_no) {
    TSDBLocalCursor& cursor = Cursor(name);
    const TSDBFieldDef& field = *cursor.FieldDefs->GetItem(field_no);
    if (IsBlobBaseType(field.BaseType)) return ReadBlob(name, field_no);
    TSDBVariant value;
    cursor.GetFieldValue(value, field_no, false);
    return value.IsNull() ? "<null>" : value.GetAsString();
  }
  // The text of a large field through a read stream ("<null>" for none).
  std::string ReadBlob(const std::string& name, int32_t field_no) {
    TSDBLocalCursor& cursor = Cursor(name);
    TSDBVariant reference;
    cursor.GetFieldValue(reference, field_no, false);
    if (reference.IsNull()) return "<null>";
    TSDBStream* stream = cursor.OpenBlob(false, true, field_no, TSDBBlobOpenMode::kRead);
    if (stream == nullptr) return "<none>";
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    cursor.CloseBlob(field_no);
    return text;
  }

  // GetRecord in `mode`: "rec FIELDS", or "bof", "eof", "none".
  std::string Move(const std::string& name, TSDBGetRecordMode mode) {
    TSDBLocalCursor& cursor = Cursor(name);
    switch (cursor.GetRecord(mode)) {
      case grrRecord:
        return "rec " + Record(name);
      case grrBOF:
        return "bof";
      case grrEOF:
        return "eof";
      default:
        return "none";
    }
  }
  // Moves to the first record (storage order) whose field shows `value`; false at the end.
  bool Find(const std::string& name, int32_t field_no, const std::string& value) {
    TSDBLocalCursor& cursor = Cursor(name);
    cursor.First();
    while (cursor.GetRecord(grmNext) == grrRecord)
      if (Field(name, field_no) == value) return true;
    return false;
  }

  void Set(const std::string& name, int32_t field_no, const std::string& value) {
    TSDBLocalCursor& cursor = Cursor(name);
    TSDBVariant v;
    if (value != "<null>") v.SetAsString(value);
    cursor.SetFieldValue(v, field_no, false);
  }
  // Writes a large field as a dataset does: a write stream, written back into the record.
  void WriteBlob(const std::string& name, int32_t field_no, const std::string& text,
                 bool inserting) {
    TSDBLocalCursor& cursor = Cursor(name);
    TSDBStream* stream = cursor.OpenBlob(inserting, !inserting, field_no, TSDBBlobOpenMode::kWrite);
    if (stream == nullptr) throw std::runtime_error("no stream");
    if (!text.empty()) {
      stream->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    } else {
      // A stream only replaces the value once it changed: an empty value is a shortened one.
      stream->WriteBuffer("x", 1);
      stream->SetSize(0);
    }
    cursor.CloseBlob(field_no);
  }

  // The changes, each answering the cursor's status.  Edit keeps the record as read in the old
  // buffer, as a dataset does.
  int32_t New(const std::string& name) {
    TSDBLocalCursor& cursor = Cursor(name);
    cursor.InitRecord(cursor.RecordBuffer, true);
    return 0;
  }
  int32_t Edit(const std::string& name) {
    TSDBLocalCursor& cursor = Cursor(name);
    cursor.Edit();
    if (cursor.Status() == TSDBCursorStatus::kDone)
      std::memcpy(cursor.OldRecordBuffer, cursor.RecordBuffer,
                  static_cast<size_t>(cursor.RecordBufferSize));
    return static_cast<int32_t>(cursor.Status());
  }
  int32_t Post(const std::string& name, bool inserting) {
    TSDBLocalCursor& cursor = Cursor(name);
    cursor.Post(inserting);
    return static_cast<int32_t>(cursor.Status());
  }
  int32_t Delete(const std::string& name) {
    TSDBLocalCursor& cursor = Cursor(name);
    cursor.Delete();
    return static_cast<int32_t>(cursor.Status());
  }
  int32_t Cancel(const std::string& name, bool inserting) {
    TSDBLocalCursor& cursor = Cursor(name);
    cursor.Cancel(inserting);
    return static_cast<int32_t>(cursor.Status());
  }
  // A new record of the given field texts (an empty text leaves the field NULL), posted.
  int32_t Append(const std::string& name, const std::vector<std::string>& values) {
    TSDBLocalCursor& cursor = Cursor(name);
    New(name);
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].empty()) continue;
      if (IsBlobBaseType(cursor.FieldDefs->GetItem(static_cast<int32_t>(i))->BaseType))
        WriteBlob(name, static_cast<int32_t>(i), values[i], true);
      else
        Set(name, static_cast<int32_t>(i), values[i]);
    }
    return Post(name, true);
  }

 private:
  std::unique_ptr<TSDBLocalSession> session_;
  std::map<std::string, std::unique_ptr<TSDBLocalCursor>> cursors_;
};

}  // namespace sdb::testing
