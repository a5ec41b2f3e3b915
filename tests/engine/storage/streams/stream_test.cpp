// Labels: streams
#include "engine/storage/streams/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/storage/streams/memory_stream.h"
#include "stream_test_util.h"

namespace sdb {
namespace {

using testing::ContentOf;
using testing::Fill;
using testing::LimitedStream;
using testing::Pattern;
using testing::RaisedBy;

// Runs the stream copy routines, the checked read, write and seek helpers and the raising buffer
// calls on small in-memory streams. The tests compare content, positions, progress values or the
// error raised with values worked out by hand. Fill writes at the current position and leaves it
// behind the last byte, so a test that cares about the position sets it afterwards. LimitedStream
// produces short transfers and refused seeks, while the spies count calls and move no data.
// Progress lists must match in length as well as in value, so one extra or missing callback fails
// a test.
void ExpectProgress(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
}

// Records every call; touching it at all is what the block-size tests look for.
template <class Base>
class Spy : public Base {
 public:
  int calls = 0;
  void SetSize(int64_t) override { ++calls; }
  // The comma operator counts the call and then yields 0, so any copy that got this far would see
  // an empty transfer.
  int32_t Read(void*, int32_t) override { return ++calls, 0; }
  int32_t Write(const void*, int32_t) override { return ++calls, 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return ++calls, 0; }
};
using SpyStream = Spy<TStream>;
using SpySDBStream = Spy<TSDBStream>;

TEST(TSDBStreamTest, CreateDefaults) {
  TSDBMemoryStream s;
  EXPECT_EQ(s.BlockSize(), 102400);
  EXPECT_FALSE(s.Modified());
  EXPECT_FALSE(s.OnProgress());
  s.Lock();
  s.Lock();  // re-entrant
  s.Unlock();
  s.Unlock();
}

TEST(TSDBStreamTest, LoadFromStreamPartTakesExactlyThePart) {
  const auto source_bytes = Pattern(1000, 3);
  TSDBMemoryStream source;
  Fill(source, source_bytes);
  // A position inside the source but outside the copied part shows that the copy starts from its
  // own offset and puts the position back.
  source.SetPosition(321);
  TSDBMemoryStream dest;
  // The destination starts out longer than the part, so leftovers of these 1000 bytes would show
  // up in the comparison.
  Fill(dest, Pattern(1000, 77));
  dest.SetPosition(600);

  // The count comes before the offset: 10 bytes from offset 5 are source bytes 5 to 14.
  dest.LoadFromStreamPart(source, 10, 5);

  EXPECT_EQ(ContentOf(dest),
            std::vector<uint8_t>(source_bytes.begin() + 5, source_bytes.begin() + 15));
  EXPECT_EQ(source.Position(), 321);
  EXPECT_EQ(dest.Position(), 600);  // restored as it was, though beyond the new end
  EXPECT_EQ(ContentOf(source), source_bytes);
}

TEST(TSDBStreamTest, LoadFromStreamCopiesInChunksAndReportsSourceShare) {
  const auto bytes = Pattern(1000);
  TSDBMemoryStream source;
  Fill(source, bytes);
  TSDBMemoryStream dest;
  dest.SetBlockSize(300);
  std::vector<double> progress;
  dest.SetOnProgress([&](TSDBStream& sender, double percent) {
    EXPECT_EQ(&sender, &dest);
    progress.push_back(percent);
  });

  dest.LoadFromStream(source);
  EXPECT_EQ(ContentOf(dest), bytes);
  // Blocks of 300, 300, 300 and 100 bytes give 30, 60, 90 and 100 percent. The leading 0 and the
  // second 100 are the separate start and end reports.
  ExpectProgress(progress, {0, 30, 60, 90, 100, 100});

  // A part reports the share of the whole source read so far.
  progress.clear();
  // 200 bytes fit in one block of 300. Reading them from offset 500 ends at 700 of 1000, hence 70
  // rather than 100 before the end report.
  dest.LoadFromStreamPart(source, 200, 500);
  ExpectProgress(progress, {0, 70, 100});
}

TEST(TSDBStreamTest, SaveToStreamWritesAtDestinationPosition) {
  const auto bytes = Pattern(250, 9);
  const auto old_dest = Pattern(200, 100);
  TSDBMemoryStream source;
  Fill(source, bytes);
  // Saving copies the whole stream from offset 0 whatever its position is, and then returns to 7.
  source.SetPosition(7);
  source.SetBlockSize(64);
  TSDBMemoryStream dest;
  Fill(dest, old_dest);
  dest.SetPosition(100);
  std::vector<double> progress;
  source.SetOnProgress([&](TSDBStream&, double percent) { progress.push_back(percent); });

  source.SaveToStream(dest);

  // The 250 bytes land at offset 100, replacing the old second half and growing the destination
  // from 200 to 350 bytes.
  std::vector<uint8_t> expected(old_dest.begin(), old_dest.begin() + 100);
  expected.insert(expected.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(ContentOf(dest), expected);
  EXPECT_EQ(dest.Position(), 100);
  EXPECT_EQ(source.Position(), 7);
  // With blocks of 64 the copy stands at 64, 128, 192 and 250 of 250 bytes: 25.6, 51.2, 76.8 and
  // 100 percent, followed by the end report.
  ExpectProgress(progress, {0, 25.6, 51.2, 76.8, 100, 100});
}

TEST(TSDBStreamTest, EmptyCopiesReportOnlyStartAndEnd) {
  TSDBMemoryStream empty;
  TSDBMemoryStream dest;
  Fill(dest, Pattern(10));
  std::vector<double> progress;
  dest.SetOnProgress([&](TSDBStream&, double percent) { progress.push_back(percent); });
  dest.LoadFromStream(empty);
  EXPECT_EQ(dest.Size(), 0);
  // The stream that runs the copy does the reporting. This save is run by the stream without a
  // handler, so the list keeps just the two values from the load.
  empty.SaveToStream(dest);
  EXPECT_EQ(dest.Size(), 0);
  ExpectProgress(progress, {0, 100});
}

TEST(TSDBStreamTest, BlockSizeBelowOneRaisesBeforeTouchingEitherStream) {
  for (int32_t block_size : {0, -1}) {
    SpySDBStream own;
    SpyStream other;
    // Setting a bad block size raises nothing by itself; the error comes when a copy starts.
    own.SetBlockSize(block_size);
    EXPECT_EQ(RaisedBy([&] { own.SaveToStream(other); }).code, 10418);
    EXPECT_EQ(RaisedBy([&] { own.LoadFromStreamPart(other, 5, 0); }).code, 10419);
    EXPECT_EQ(RaisedBy([&] { own.LoadFromStream(other); }).code, 10419);
    EXPECT_EQ(own.calls, 0);
    // LoadFromStream asks the source's size before it can see the block size.
    EXPECT_LE(other.calls, 3);
  }
  const auto r = RaisedBy([] {
    TSDBMemoryStream s, d;
    s.SetBlockSize(0);
    s.SaveToStream(d);
  });
  EXPECT_EQ(r.message, "Stream block size = 0 is not allowed - Native error: 10418");
}

TEST(TSDBStreamTest, ShortTransfersWhileCopyingRaiseTheirCodes) {
  const auto bytes = Pattern(300);
  // SaveToStream: short read from this stream (10146), short write to dest (10147).
  {
    LimitedStream own;
    Fill(own, bytes);
    own.read_limit = 50;
    own.SetBlockSize(100);
    TSDBMemoryStream dest;
    // The message gives the position before the read, the 100 bytes asked for and the 50 received.
    EXPECT_EQ(RaisedBy([&] { own.SaveToStream(dest); }).message,
              "Cannot read from stream. Position = 0, Stream size = 300, Block size = 100, "
              "Bytes Read = 50 - Native error: 10146");
  }
  {
    TSDBMemoryStream own;
    Fill(own, bytes);
    own.SetBlockSize(100);
    LimitedStream dest;
    Fill(dest, Pattern(20));
    dest.write_limit = 70;
    // Position 20 is where the write began, while the size is taken after it: 20 old bytes plus
    // the 70 accepted make 90.
    EXPECT_EQ(RaisedBy([&] { own.SaveToStream(dest); }).message,
              "Cannot write to stream. Position = 20, Stream size = 90, Block size = 100, "
              "Bytes Write = 70 - Native error: 10147");
  }
  // LoadFromStreamPart: the part reaching past the source's end (10148), a short write to
  // this stream (10149).
  {
    TSDBMemoryStream source;
    Fill(source, bytes);
    TSDBMemoryStream own;
    own.SetBlockSize(100);
    // The part fits in one block, but only 50 of its 100 bytes lie between offset 250 and the end
    // at 300.
    EXPECT_EQ(RaisedBy([&] { own.LoadFromStreamPart(source, 100, 250); }).message,
              "Cannot read from stream. Position = 250, Stream size = 300, Block size = 100, "
              "Bytes Read = 50 - Native error: 10148");
  }
  {
    TSDBMemoryStream source;
    Fill(source, bytes);
    LimitedStream own;
    own.write_limit = 30;
    own.SetBlockSize(100);
    EXPECT_EQ(RaisedBy([&] { own.LoadFromStream(source); }).message,
              "Cannot write to stream. Position = 0, Stream size = 30, Block size = 100, "
              "Bytes Write = 30 - Native error: 10149");
  }
}

TEST(CheckedHelpersTest, ShortTransfersRaiseTheCallersCode) {
  // ReadStreamChecked asked for 8 bytes with 3 left.
  TSDBMemoryStream s;
  Fill(s, Pattern(10));
  s.SetPosition(7);
  uint8_t buffer[8];
  EXPECT_EQ(RaisedBy([&] { ReadStreamChecked(buffer, 8, s, Err{12345}); }).message,
            "Cannot read from stream. Position = 7, Stream size = 10, Block size = 8, "
            "Bytes Read = 3 - Native error: 12345");
  // The failed read above still consumed its 3 bytes, so this one starts at the end and gets none.
  // The error number is padded to five places, which puts two extra spaces before 901.
  EXPECT_EQ(RaisedBy([&] { ReadStreamChecked(buffer, 8, s, Err{901}); }).message,
            "Cannot read from stream. Position = 10, Stream size = 10, Block size = 8, "
            "Bytes Read = 0 - Native error:   901");

  s.SetPosition(2);
  // From position 2 exactly 8 bytes are left, so nothing is raised and the code stays 0. The write
  // that follows then appends at 10 and makes the size 18.
  EXPECT_EQ(RaisedBy([&] { ReadStreamChecked(buffer, 8, s, Err{1}); }).code, 0);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(RaisedBy([&] { WriteStreamChecked(buffer, 8, s, Err{1}); }).code, 0);
  EXPECT_EQ(s.Size(), 18);

  LimitedStream limited;
  limited.write_limit = 5;
  // Four bytes stay under the write limit of 5, so the filling succeeds and the 8-byte write below
  // is the one cut short.
  Fill(limited, Pattern(4));
  EXPECT_EQ(RaisedBy([&] { WriteStreamChecked(buffer, 8, limited, Err{20001}); }).message,
            "Cannot write to stream. Position = 4, Stream size = 9, Block size = 8, "
            "Bytes Write = 5 - Native error: 20001");
}

TEST(CheckedHelpersTest, SeekStreamChecked) {
  LimitedStream s;
  Fill(s, Pattern(10));
  s.SetPosition(4);
  EXPECT_EQ(RaisedBy([&] { SeekStreamChecked(s, Err{10141}, 25); }).code, 0);  // not clamped
  EXPECT_EQ(s.Position(), 25);
  s.SetPosition(4);
  // The position has to be set before this flag. From here on Seek stays at 4 and returns 4, which
  // the helper notices because it asked for 6.
  s.seek_stuck = true;
  EXPECT_EQ(RaisedBy([&] { SeekStreamChecked(s, Err{10141}, 6); }).message,
            "Cannot set stream position to 6. Position = 4, Size = 10 - Native error: 10141");
}

TEST(TStreamTest, ReadBufferAndWriteBufferRaiseWhenShort) {
  LimitedStream s;
  Fill(s, Pattern(10));
  s.SetPosition(6);
  uint8_t buffer[8] = {};
  EXPECT_THROW(s.ReadBuffer(buffer, 8), EReadError);
  // The 4 bytes that were available are consumed even though the call raised.
  EXPECT_EQ(s.Position(), 10);
  s.ReadBuffer(buffer, 0);  // nothing asked, nothing raised
  s.write_limit = 3;
  try {
    s.WriteBuffer(buffer, 8);
    // Reached if the short write returns normally, which would otherwise let the test pass
    // unnoticed.
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

}  // namespace
}  // namespace sdb
