// Labels: access
#include "engine/storage/table/local_blob_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "access_test_engine.h"
#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using access_test::AccessTable;
using access_test::AddField;
using access_test::ConnectTestSession;
using access_test::CreateTestTable;
using access_test::DiskTable;
using access_test::EngineScope;
using access_test::GetInt;
using access_test::OpenCursor;
using access_test::SetInt;
using testing::CodeOf;
using testing::RaisedBy;
using AT = TSDBAdvancedFieldType;

// Field numbers count from 0 in the order in which SetUp adds the fields.
constexpr int32_t kId = 0, kNote = 1, kMemo = 2;

// Reads from the start wherever the stream stood, and leaves the position at the end, so a write
// that follows appends. An empty stream is not read at all.
std::string ReadAll(TSDBStream& stream) {
  std::string out(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

void WriteText(TSDBStream& stream, std::string_view text) {
  stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// The dataset-level stream stand-in: counts releases and forgets the stream.
struct Owner : ISDBBLOBStreamOwner {
  void StreamReleased(TSDBLocalBLOBStream& released) override {
    EXPECT_EQ(&released, stream);
    stream = nullptr;
    ++releases;
  }
  TSDBLocalBLOBStream* stream = nullptr;
  int releases = 0;
};

// Makes `owner` the stream's owner. The stream keeps the pointer, so the owner must live until
// StreamReleased has been called. A stream of another type is recorded as a failure and gives
// null.
TSDBLocalBLOBStream* Own(TSDBStream* stream, Owner& owner) {
  auto* local = dynamic_cast<TSDBLocalBLOBStream*>(stream);
  EXPECT_NE(local, nullptr);
  if (local != nullptr) {
    owner.stream = local;
    local->SetOwner(&owner);
  }
  return local;
}

TEST(LocalBLOBStreamTest, ReadModeRefusesChangesAndWritesMarkTheStreamModified) {
  struct Case {
    TSDBBlobOpenMode mode;
    bool writable;
  };
  for (const Case& c : {Case{TSDBBlobOpenMode::kWrite, true}, Case{TSDBBlobOpenMode::kRead, false},
                        Case{TSDBBlobOpenMode::kReadWrite, true}}) {
    auto underlying = std::make_unique<TSDBMemoryStream>();
    TSDBBLOBDescriptor descriptor;
    // The compressed stream works on `underlying` by reference. Moving both unique_ptrs into the
    // local stream leaves the objects where they are, so that reference stays valid.
    auto compressed =
        std::make_unique<TSDBCompressedBLOBStream>(*underlying, false, true, descriptor);
    TSDBLocalBLOBStream stream(std::move(compressed), std::move(underlying), nullptr, c.mode, 4);
    EXPECT_EQ(stream.FieldNo(), 4);
    EXPECT_NE(stream.CompressedStream(), nullptr);
    EXPECT_FALSE(stream.Modified());
    if (!c.writable) {
      // Writing and resizing are refused with codes of their own, 10115 and 10116, and neither
      // attempt may mark the stream as modified.
      EXPECT_EQ(RaisedBy([&] { WriteText(stream, "x"); }).message,
                "Cannot write to read only stream - Native error: 10115");
      EXPECT_EQ(CodeOf([&] { stream.SetSize(3); }), 10116);
      EXPECT_FALSE(stream.Modified());
      continue;
    }
    stream.SetSize(0);  // no change of size: not a modification
    EXPECT_FALSE(stream.Modified());
    WriteText(stream, "large value");
    EXPECT_TRUE(stream.Modified());
    EXPECT_EQ(ReadAll(stream), "large value");
    // Cuts the 11 bytes of "large value" down to the first 5.
    stream.SetSize(5);
    EXPECT_EQ(ReadAll(stream), "large");
  }  // each stream frees the compressed stream before the bytes beneath it
}

// Table B (ID INTEGER, NOTE BLOB, MEMO MEMO) in the in-memory database of the test engine.
class BlobCursorTest : public ::testing::Test {
 protected:
  // Connects with the two members rather than with constants, so a derived fixture can choose
  // another database in its constructor, which runs before SetUp.
  void SetUp() override {
    ConnectTestSession(session_, database_name_, multi_user_);
    TSDBFieldDefs fields;
    AddField(fields, "ID", AT::kInteger);
    AddField(fields, "NOTE", AT::kBlob);
    AddField(fields, "MEMO", AT::kMemo);
    CreateTestTable(session_, "B", fields);
    cursor_ = OpenCursor(session_, "B");
    // One record: ID 1, NOTE "first".
    cursor_->InitRecord(cursor_->RecordBuffer, true);
    SetInt(*cursor_, kId, 1);
    Owner owner;
    // The inserts here open with the flags true, false, the edits with false, true, and plain
    // reads with false, false.
    WriteText(*Own(cursor_->OpenBlob(true, false, kNote, TSDBBlobOpenMode::kWrite), owner),
              "first");
    cursor_->Post(true);
    EXPECT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
    // `owner` is a local of SetUp, so Post must have let go of it before SetUp returns.
    EXPECT_EQ(owner.releases, 1);
    Reread();
  }

  AccessTable& Table() {
    return *static_cast<AccessTable*>(session_.GetDatabase()->FindTableByName("B"));
  }
  // Stands on the first record and copies it to OldRecordBuffer, so that both buffers hold the
  // record as just read before a test edits it. A failed ASSERT leaves only this helper, not the
  // calling test.
  void Reread() {
    cursor_->First();
    ASSERT_EQ(cursor_->GetRecord(grmNext), grrRecord);
    std::memcpy(cursor_->OldRecordBuffer, cursor_->RecordBuffer,
                static_cast<size_t>(cursor_->RecordBufferSize));
  }
  // Fetches the record anew first, so the text comes from what the table holds and not from an
  // edited buffer. It moves the cursor to the first record and closes the streams on NOTE. The
  // marker text tells a missing stream from an empty value.
  std::string StoredNote() {
    Reread();
    TSDBStream* reader = cursor_->OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead);
    if (reader == nullptr) return "<no stream>";
    std::string text = ReadAll(*reader);
    cursor_->CloseBlob(kNote);
    return text;
  }

  std::string database_name_ = "MEMORY";
  uint8_t multi_user_ = 0;
  // Members are destroyed in reverse order: the cursor goes before its session, and the session
  // before the engine scope.
  EngineScope engine_;
  TSDBLocalSession session_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
};

TEST_F(BlobCursorTest, AValueWrittenBeforePostReadsBackAndAnEditReplacesIt) {
  EXPECT_EQ(StoredNote(), "first");
  TSDBLocalCursor& c = *cursor_;
  c.Edit();
  Owner owner;
  TSDBLocalBLOBStream* writer =
      Own(c.OpenBlob(false, true, kNote, TSDBBlobOpenMode::kReadWrite), owner);
  EXPECT_EQ(ReadAll(*writer), "first");  // read-write starts with the stored value
  // ReadAll left the position at 5, behind "first", so these 9 bytes are appended and 14 are
  // stored.
  WriteText(*writer, " and more");
  c.Post(false);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_TRUE(c.BlobStreams.empty());
  EXPECT_EQ(StoredNote(), "first and more");
}

TEST_F(BlobCursorTest, OneWriterPerFieldAndReadersBesideIt) {
  TSDBLocalCursor& c = *cursor_;
  ASSERT_NE(c.OpenBlob(false, true, kNote, TSDBBlobOpenMode::kWrite), nullptr);
  // Both write modes count as a writer: the field open for kWrite refuses kReadWrite as well.
  EXPECT_EQ(RaisedBy([&] { c.OpenBlob(false, true, kNote, TSDBBlobOpenMode::kReadWrite); }).message,
            "BLOB field already opened. FieldNo = 1, FieldName = NOTE - Native error: 10115");
  EXPECT_NE(c.OpenBlob(false, true, kNote, TSDBBlobOpenMode::kRead), nullptr);
  EXPECT_NE(c.OpenBlob(false, true, kMemo, TSDBBlobOpenMode::kWrite), nullptr);  // another field
  // A writer and a reader on NOTE and a writer on MEMO. CloseBlob works by field, so closing NOTE
  // below frees two of them and leaves one.
  EXPECT_EQ(c.BlobStreams.size(), 3u);
  // The table has fields 0 to 2. Both 3 and -1 are out of range, and opening and closing report
  // this with different codes.
  EXPECT_EQ(CodeOf([&] { c.OpenBlob(false, false, 3, TSDBBlobOpenMode::kRead); }), 10110);
  EXPECT_EQ(CodeOf([&] { c.CloseBlob(-1); }), 10118);
  c.CloseBlob(kNote);
  EXPECT_EQ(c.BlobStreams.size(), 1u);
  c.CloseTable();  // frees the one left
  EXPECT_TRUE(c.BlobStreams.empty());
}

TEST_F(BlobCursorTest, CancelDropsWhatTheEditWroteWithoutStoringIt) {
  TSDBLocalCursor& c = *cursor_;
  // Taken before the edit, so the comparison after Cancel shows that none of the written text
  // reached the table.
  const int32_t writes = Table().writes;
  c.Edit();
  Owner owner;
  WriteText(*Own(c.OpenBlob(false, true, kNote, TSDBBlobOpenMode::kWrite), owner), "abandoned");
  // Deliberately opened without Own: Cancel releases the owned stream on NOTE but must leave this
  // one in BlobStreams.
  TSDBStream* unowned = c.OpenBlob(false, true, kMemo, TSDBBlobOpenMode::kWrite);
  WriteText(*unowned, "kept open");
  c.Cancel(false);
  EXPECT_EQ(owner.releases, 1);
  EXPECT_EQ(owner.stream, nullptr);
  EXPECT_EQ(Table().writes, writes);
  // A stream without an owner belongs to its caller until it is closed.
  ASSERT_EQ(c.BlobStreams.size(), 1u);
  EXPECT_EQ(c.BlobStreams[0].get(), unowned);
  EXPECT_EQ(StoredNote(), "first");

  // Cancelling an insert also frees the large values of the new record.
  c.InitRecord(c.RecordBuffer, true);
  Owner insert_owner;
  WriteText(*Own(c.OpenBlob(true, false, kNote, TSDBBlobOpenMode::kWrite), insert_owner), "never");
  // Taken after the write, so only what Cancel frees is counted. MEMO counts too, although this
  // insert opened no stream on it.
  const int32_t frees = Table().frees;
  c.Cancel(true);
  EXPECT_EQ(insert_owner.releases, 1);
  EXPECT_EQ(Table().frees, frees + 2);  // NOTE and MEMO
}

TEST_F(BlobCursorTest, AnEngineStreamThatIsNotLocalIsWrapped) {
  // Makes the table hand out a stream of another class. The cursor must wrap it and give the
  // wrapper the mode and field number asked for.
  Table().plain_streams = true;
  TSDBStream* stream = cursor_->OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead);
  auto* local = dynamic_cast<TSDBLocalBLOBStream*>(stream);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Mode(), TSDBBlobOpenMode::kRead);
  EXPECT_EQ(local->FieldNo(), kNote);
  EXPECT_EQ(ReadAll(*local), "first");
  // With no stream from the table there is nothing to wrap, and the null reaches the caller.
  Table().no_streams = true;
  EXPECT_EQ(cursor_->OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead), nullptr);
}

// Runs the same SetUp against a disk table. The base members are initialized before this
// constructor body, so the values set here are the ones SetUp connects with.
class DiskBlobCursorTest : public BlobCursorTest {
 protected:
  DiskBlobCursorTest() {
    database_name_ = "club";
    multi_user_ = 1;
  }
  DiskTable& Disk() { return dynamic_cast<DiskTable&>(Table()); }
};

TEST_F(DiskBlobCursorTest, StreamsOpenUnderAReadLockAndShowTheStoredRecord) {
  TSDBLocalCursor& c = *cursor_;
  // SetUp has already used the table, so its entries are cleared to leave only those of this
  // OpenBlob. Both expected entries are there once it returns, before anything is read from the
  // stream.
  Disk().log.clear();
  TSDBStream* reader = c.OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Disk().log, (std::vector<std::string>{"T1/2250/40", "-T1"}));
  Disk().freed_fields.clear();
  c.CloseBlob(kNote);  // unmodified on a disk table: the cached value is dropped
  EXPECT_EQ(Disk().freed_fields, (std::vector<int32_t>{kNote}));

  Disk().table_answers = {false};
  EXPECT_EQ(c.OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead),
            nullptr);  // refused read lock: no stream

  // A second cursor deletes the record while `c` still has it in its buffer, so only a fresh read
  // by OpenBlob can notice that it is gone.
  auto other = OpenCursor(session_, "B");
  other->First();
  ASSERT_EQ(other->GetRecord(grmNext), grrRecord);
  other->Delete();
  ASSERT_EQ(other->Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(c.OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead),
            nullptr);   // the record is gone
  EXPECT_FALSE(c.BOF);  // position kept
}

// The dataset asks for the field of the record it shows, which need not be the record the
// cursor fetched last: the re-read fetches the shown record and the position stays.
TEST_F(DiskBlobCursorTest, TheReReadFetchesTheRecordInTheBufferAndKeepsThePosition) {
  TSDBLocalCursor& c = *cursor_;
  c.InitRecord(c.RecordBuffer, true);
  SetInt(c, kId, 2);
  Owner owner;
  WriteText(*Own(c.OpenBlob(true, false, kNote, TSDBBlobOpenMode::kWrite), owner), "second");
  c.Post(true);
  ASSERT_EQ(c.Status(), TSDBCursorStatus::kDone);

  Reread();  // on record 1
  // Keeps the bytes of record 1. Copying them back after the move leaves the buffer showing record
  // 1 while RecordID belongs to record 2.
  std::vector<uint8_t> shown(c.RecordBuffer, c.RecordBuffer + c.RecordBufferSize);
  ASSERT_EQ(c.GetRecord(grmNext), grrRecord);  // the cursor moves on to record 2
  ASSERT_EQ(GetInt(c, kId), 2);
  const TSDBRecordID second = c.RecordID;
  std::memcpy(c.RecordBuffer, shown.data(), shown.size());

  TSDBStream* reader = c.OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead);
  ASSERT_NE(reader, nullptr);
  // "second" here would mean that the stream was opened by the cursor's position instead of by the
  // record in the buffer.
  EXPECT_EQ(ReadAll(*reader), "first");
  EXPECT_EQ(GetInt(c, kId), 1);
  EXPECT_TRUE(c.RecordID == second);
  c.CloseBlob(kNote);
}

}  // namespace
}  // namespace sdb
