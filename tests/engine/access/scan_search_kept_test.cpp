// Labels: search
// A restricted cursor's move keeps its search, and the next move in the same direction
// continues it: every answer must be the one a search afresh gives from the same record.  Run
// over the memory, temporary and disk engines through local sessions and cursors with the SQL
// engine's filter expressions: each tested cursor has a twin that never keeps its searches,
// put on the same record before every move, and the two must land on the same record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/platform/file_system.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"
#include "engine/storage/table/scan_search.h"
#include "tests/engine/access/access_test_util.h"
#include "tests/engine/access/local_engine_kinds.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb {
namespace {

using access_test::CreateTestTable;
using access_test::OpenCursor;
using table_test::AddField;
using table_test::AddIndex;
using table_test::GetInt;
using table_test::SetInt;
using table_test::SetText;
using AT = TSDBAdvancedFieldType;
using Status = TSDBCursorStatus;

// Table LINES: K INTEGER (unique index BY_K), G INTEGER (BY_G), NAME STRING(10); BY_GK on
// (G, K).
constexpr int32_t kK = 0, kG = 1, kName = 2;
constexpr const char* kTable = "LINES";
constexpr const char* kIndexes[] = {"", "BY_K", "BY_G", "BY_GK"};

// What restricts a tested cursor and its twin.
struct Restriction {
  std::string index;   // "" storage order
  std::string filter;  // "" none
  bool range = false;  // on the index's first column, [low, high]
  int32_t low = 0, high = 0;
};

template <typename Engine>
class KeptSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLocalEngines();
    InstallSQLEngine();
    // Another session's locks are waited for only briefly.
    platform::SetSleepScale(0.0001);
    Engine::Connect(session_);
    Engine::Connect(other_session_);
    if (session_.TableExists(kTable)) Drop();
    MakeTable();
  }
  void MakeTable() {
    TSDBFieldDefs fields;
    AddField(fields, "K", AT::kInteger);
    AddField(fields, "G", AT::kInteger);
    AddField(fields, "NAME", AT::kString, 10);
    TSDBIndexDefs indexes;
    AddIndex(indexes, "BY_K", {"K"}, true);
    AddIndex(indexes, "BY_G", {"G"}, false);
    AddIndex(indexes, "BY_GK", {"G", "K"}, false);
    CreateTestTable(session_, kTable, fields, &indexes);
    writer_ = OpenCursor(session_, kTable);
    other_writer_ = OpenCursor(other_session_, kTable);
  }
  void TearDown() override {
    for (Pair& p : pairs_) {
      FreeRange(*p.tested);
      FreeRange(*p.twin);
    }
    pairs_.clear();
    writer_.reset();
    other_writer_.reset();
    if (session_.InTransaction) session_.Rollback();
    if (other_session_.InTransaction) other_session_.Rollback();
    Drop();
    other_session_.SetConnected(false);
    session_.SetConnected(false);
    ReleaseSQLEngine();
    ReleaseLocalEngines();
    platform::SetSleepScale(1.0);
  }
  void Drop() { access_test::DropTestTable(session_, kTable); }

  static Status Insert(TSDBLocalCursor& c, int32_t k, int32_t g) {
    c.InitRecord(c.RecordBuffer, true);
    SetInt(c, kK, k);
    SetInt(c, kG, g);
    SetText(c, kName, "n" + std::to_string(k % 7));
    c.Post(true);
    return c.Status();
  }
  // Stands `c` on the record with key k, kept as the record to change; false when there is
  // none.
  static bool Seek(TSDBLocalCursor& c, int32_t k) {
    c.First();
    while (c.GetRecord(grmNext) == grrRecord)
      if (GetInt(c, kK) == k) {
        KeepAsOld(c);
        return true;
      }
    return false;
  }
  static void KeepAsOld(TSDBLocalCursor& c) {
    std::memcpy(c.OldRecordBuffer, c.RecordBuffer, static_cast<size_t>(c.RecordBufferSize));
  }

  // A tested cursor and its twin, restricted alike.
  struct Pair {
    std::unique_ptr<TSDBLocalCursor> tested, twin;
    TSDBLocalSession* session;
  };
  Pair& AddPair(TSDBLocalSession& session) {
    Pair p{OpenCursor(session, kTable), OpenCursor(session, kTable), &session};
    p.twin->KeepSearches = false;
    pairs_.push_back(std::move(p));
    return pairs_.back();
  }
  static void FreeRange(TSDBLocalCursor& c) {
    c.CancelRange();
    for (uint8_t** key : {&low_of(c), &high_of(c)})
      if (*key != nullptr) c.FreeRecordBuffer(*key);
  }
  // The range key buffers each cursor owns (kept beside the cursor in KeyBuffer's spirit).
  static uint8_t*& low_of(TSDBLocalCursor& c) { return keys_[&c].first; }
  static uint8_t*& high_of(TSDBLocalCursor& c) { return keys_[&c].second; }

  static void Restrict(TSDBLocalCursor& c, const Restriction& r) {
    FreeRange(c);
    c.CancelFilter();
    c.SetIndexName(r.index);
    if (!r.filter.empty()) c.SetFilterText(r.filter, false, false);
    if (r.range && !r.index.empty()) {
      const int32_t column = r.index == "BY_K" ? kK : kG;
      low_of(c) = c.AllocWorkBuffer();
      high_of(c) = c.AllocWorkBuffer();
      c.InitRecordBuffer(low_of(c));
      c.InitRecordBuffer(high_of(c));
      SetInt(c, column, r.low, low_of(c));
      SetInt(c, column, r.high, high_of(c));
      c.SetRange(low_of(c), high_of(c), 1, 1, false, false);
    }
  }
  static void Restrict(Pair& p, const Restriction& r) {
    Restrict(*p.tested, r);
    Restrict(*p.twin, r);
  }

  // One move of the pair from the tested cursor's position: both must answer alike.
  // `move`: 0 first, 1 last, 2 next, 3 prior.  Answers "k" or "EOF"/"BOF"/"nf".
  static std::string Move(Pair& p, int move, const std::string& context) {
    TSDBLocalCursor& a = *p.tested;
    TSDBLocalCursor& b = *p.twin;
    b.RecordID = a.RecordID;
    b.BOF = a.BOF;
    b.EOF_ = a.EOF_;
    auto step = [move](TSDBLocalCursor& c) {
      if (move == 0) c.First();
      if (move == 1) c.Last();
      return c.GetRecord(move == 0 || move == 2 ? grmNext : grmPrior);
    };
    const TSDBGetRecordResult ra = step(a);
    const TSDBGetRecordResult rb = step(b);
    auto text = [](TSDBLocalCursor& c, TSDBGetRecordResult r) -> std::string {
      if (r == grrRecord) return std::to_string(GetInt(c, kK));
      return r == grrEOF ? "EOF" : r == grrBOF ? "BOF" : "nf";
    };
    const std::string ta = text(a, ra), tb = text(b, rb);
    EXPECT_EQ(ta, tb) << context;
    EXPECT_TRUE(a.RecordID == b.RecordID) << context;
    EXPECT_EQ(a.BOF, b.BOF) << context;
    EXPECT_EQ(a.EOF_, b.EOF_) << context;
    return ta;
  }

  TSDBLocalSession session_, other_session_;
  std::unique_ptr<TSDBLocalCursor> writer_, other_writer_;
  std::vector<Pair> pairs_;
  static inline std::map<const TSDBLocalCursor*, std::pair<uint8_t*, uint8_t*>> keys_;
};

TYPED_TEST_SUITE(KeptSearchTest, access_test::LocalEngineKinds, access_test::EngineNames);

// Many cursors with filters, ranges and orders move while records come and go through the same
// session, another session (in and out of transactions) and the tested cursor itself, and
// while restrictions change; every move is checked against the twin.
TYPED_TEST(KeptSearchTest, RandomMovesAnswerWhatASearchAfreshAnswers) {
  using T = KeptSearchTest<TypeParam>;
  for (uint32_t seed : {11u, 2026u, 777u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::printf("KeptSearch seed %u\n", seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    // Fresh rows for each seed.
    this->writer_->First();
    while (TypeParam::kChangesStoredRecords && this->writer_->GetRecord(grmNext) == grrRecord)
      this->writer_->Delete();
    int32_t next_key = seed * 1000;
    std::vector<int32_t> keys;
    for (int i = 0; i < 80; ++i) {
      const int32_t k = next_key + pick(3) * 7 + i * 10;
      if (T::Insert(*this->writer_, k, pick(6)) == Status::kDone) keys.push_back(k);
    }
    const int32_t lo_key = next_key;
    auto random_restriction = [&]() {
      Restriction r;
      r.index = kIndexes[pick(4)];
      const int32_t a = lo_key + pick(850), b = a + pick(300);
      const int32_t g = pick(6);
      switch (pick(7)) {
        case 0: break;
        case 1: r.filter = "G = " + std::to_string(g); break;
        case 2: r.filter = "K >= " + std::to_string(a) + " and K <= " + std::to_string(b); break;
        case 3:
          r.filter = "G = " + std::to_string(g) + " and K > " + std::to_string(a);
          break;
        case 4: r.filter = "K = " + std::to_string(keys.empty() ? a : keys[pick(static_cast<int>(keys.size()))]); break;
        case 5: r.filter = "NAME = 'n3' or G = " + std::to_string(g); break;
        default: r.filter = "G >= 2 and G <= 4"; break;
      }
      if (!r.index.empty() && pick(3) == 0) {
        r.range = true;
        if (r.index == "BY_K") {
          r.low = a;
          r.high = b;
        } else {
          r.low = pick(3);
          r.high = r.low + pick(4);
        }
      }
      // Without a filter or range the cursor is not restricted and keeps nothing.
      if (r.filter.empty() && !r.range) r.filter = "G <> 5";
      return r;
    };
    for (int i = 0; i < 4; ++i) {
      auto& p = this->AddPair(i < 3 ? this->session_ : this->other_session_);
      T::Restrict(p, random_restriction());
    }
    for (int step = 0; step < 700; ++step) {
      const std::string context = "step " + std::to_string(step);
      SCOPED_TRACE(context);
      auto& p = this->pairs_[static_cast<size_t>(pick(static_cast<int>(this->pairs_.size())))];
      const int action = pick(100);
      if (action < 60) {
        // Mostly runs in one direction, as readers move.
        const int move = pick(10) < 8 ? (pick(4) == 0 ? 3 : 2) : pick(2);
        T::Move(p, move, context);
      } else if (action < 68) {
        const int32_t k = lo_key + pick(900);
        if (T::Insert(pick(2) ? *this->writer_ : *this->other_writer_, k, pick(6)) ==
            Status::kDone)
          keys.push_back(k);
      } else if (action < 74 && !keys.empty()) {
        TSDBLocalCursor& w = pick(2) ? *this->writer_ : *this->other_writer_;
        if (T::Seek(w, keys[static_cast<size_t>(pick(static_cast<int>(keys.size())))])) {
          w.Edit();
          SetInt(w, kG, pick(6));
          if (pick(2)) SetInt(w, kK, lo_key + pick(900));
          w.Post(false);
          if (w.Status() != Status::kDone) w.Cancel(false);
        }
      } else if (action < 79 && !keys.empty()) {
        TSDBLocalCursor& w = pick(2) ? *this->writer_ : *this->other_writer_;
        if (T::Seek(w, keys[static_cast<size_t>(pick(static_cast<int>(keys.size())))]))
          w.Delete();
      } else if (action < 83) {
        // The tested cursor changes or deletes the record it stands on.
        TSDBLocalCursor& c = *p.tested;
        if (!c.BOF && !c.EOF_ && c.GetRecord(grmCurrent) == grrRecord) {
          T::KeepAsOld(c);
          if (pick(2)) {
            c.Delete();
          } else {
            c.Edit();
            SetInt(c, kG, pick(6));
            c.Post(false);
            if (c.Status() != Status::kDone) c.Cancel(false);
          }
        }
      } else if (action < 88 && TypeParam::kChangesStoredRecords) {
        // Another session's rows, committed or rolled back.
        TSDBLocalSession& s = this->other_session_;
        s.StartTransaction();
        T::Insert(*this->other_writer_, lo_key + pick(900), pick(6));
        if (T::Seek(*this->other_writer_, keys.empty() ? 0 : keys[0]) &&
            TypeParam::kChangesStoredRecords)
          this->other_writer_->Delete();
        // The other session's readers move while its changes are pending.
        for (auto& q : this->pairs_)
          if (q.session == &s) T::Move(q, 2, context + " in transaction");
        if (pick(2))
          s.Commit(false);
        else
          s.Rollback();
      } else if (action < 95) {
        T::Restrict(p, random_restriction());
      } else {
        // Back to the edge and along: the common reader.
        T::Move(p, 0, context);
        for (int n = 0; n < 5; ++n) T::Move(p, 2, context + " run");
      }
      if (::testing::Test::HasFailure()) return;
    }
    for (auto& p : this->pairs_) {
      T::FreeRange(*p.tested);
      T::FreeRange(*p.twin);
    }
    this->pairs_.clear();
  }
}

// The cases the kept search must notice between two moves, each against the twin and against
// the keys expected.  Rows: K 10..90 by 10, G = K / 10 % 3; the cursor reads G = 1 in storage
// order through BY_G (K 10, 40, 70) or in BY_K order with K between 20 and 80.
TYPED_TEST(KeptSearchTest, AChangeBetweenTwoMovesIsSeen) {
  using T = KeptSearchTest<TypeParam>;
  struct Case {
    const char* name;
    Restriction restriction;
    // The change after the first two moves: through the writer of this session, of the other
    // session, or the tested cursor itself.
    int by;  // 0 writer, 1 other session, 2 the cursor
    enum { kDeleteCurrent, kInsertNext, kMoveNextAway, kInsertCommitted, kInsertRolledBack } what;
    const char* expected;  // the keys of the moves after the change
    bool needs_stored_changes;
  };
  const Restriction by_g{"", "G = 1"};
  const Restriction by_k{"BY_K", "K >= 20 and K <= 80"};
  const Case cases[] = {
      {"current deleted by the writer", by_g, 0, Case::kDeleteCurrent, "70 EOF", true},
      {"current deleted by another session", by_g, 1, Case::kDeleteCurrent, "70 EOF", true},
      // The cursor's own delete leaves it on the next record, 70.
      {"current deleted through the cursor", by_g, 2, Case::kDeleteCurrent, "EOF", true},
      // Storage order: the new record comes last.
      {"next record inserted by another session", by_g, 1, Case::kInsertNext, "70 55 EOF",
       false},
      {"next record changed away by another session", by_g, 1, Case::kMoveNextAway, "EOF",
       true},
      // Along an index a move from a record that is gone finds nothing (as it always has).
      {"ordered: current deleted by another session", by_k, 1, Case::kDeleteCurrent, "EOF",
       true},
      {"ordered: inserted between by the writer", by_k, 0, Case::kInsertNext,
       "35 40 50 60 70 80 EOF", false},
      {"ordered: inserted in a committed transaction", by_k, 1, Case::kInsertCommitted,
       "35 40 50 60 70 80 EOF", false},
      {"ordered: inserted in a rolled back transaction", by_k, 1, Case::kInsertRolledBack,
       "40 50 60 70 80 EOF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.needs_stored_changes || c.what >= Case::kInsertCommitted) &&
        !TypeParam::kChangesStoredRecords)
      continue;  // written-once tables: no changes of stored records, no transactions
    // A table of its own for each case.
    this->writer_.reset();
    this->other_writer_.reset();
    this->Drop();
    this->MakeTable();
    for (int32_t k = 10; k <= 90; k += 10) ASSERT_EQ(T::Insert(*this->writer_, k, k / 10 % 3), Status::kDone);
    auto& p = this->AddPair(this->session_);
    T::Restrict(p, c.restriction);
    const bool ordered = !c.restriction.index.empty();
    EXPECT_EQ(T::Move(p, 0, "first"), ordered ? "20" : "10");
    EXPECT_EQ(T::Move(p, 2, "second"), ordered ? "30" : "40");
    // Along an index the cursor walks without searching; a search of its own is kept.
    if (!ordered) {
      EXPECT_NE(p.tested->KeptSearch, nullptr) << "the move kept its search";
    }
    const int32_t current = ordered ? 30 : 40;
    TSDBLocalCursor& w = c.by == 1 ? *this->other_writer_ : *this->writer_;
    switch (c.what) {
      case Case::kDeleteCurrent:
        if (c.by == 2) {
          p.tested->Delete();
        } else {
          ASSERT_TRUE(T::Seek(w, current));
          w.Delete();
        }
        break;
      case Case::kInsertNext:
        ASSERT_EQ(T::Insert(w, ordered ? 35 : 55, 1), Status::kDone);
        break;
      case Case::kMoveNextAway:
        ASSERT_TRUE(T::Seek(w, 70));
        w.Edit();
        SetInt(w, kG, 2);
        w.Post(false);
        ASSERT_EQ(w.Status(), Status::kDone);
        break;
      case Case::kInsertCommitted:
      case Case::kInsertRolledBack: {
        this->other_session_.StartTransaction();
        ASSERT_EQ(T::Insert(*this->other_writer_, 35, 1), Status::kDone);
        // This session moves while the change is pending (on a file it may find the table
        // locked: the twin answers the same).
        T::Move(p, 2, "pending");
        T::Move(p, 3, "pending back");
        if (p.tested->BOF || p.tested->EOF_ || GetInt(*p.tested, kK) != 30) {
          // Back on 30 for the moves below.
          this->other_session_.Rollback();
          this->other_session_.StartTransaction();
          ASSERT_EQ(T::Insert(*this->other_writer_, 35, 1), Status::kDone);
          ASSERT_TRUE(T::Seek(*p.tested, 30));
        }
        if (c.what == Case::kInsertCommitted)
          this->other_session_.Commit(false);
        else
          this->other_session_.Rollback();
        break;
      }
    }
    std::string got;
    for (int n = 0; n < 8; ++n) {
      const std::string k = T::Move(p, 2, "after");
      got += (got.empty() ? "" : " ") + k;
      if (k == "EOF") break;
    }
    // The in-memory database changes in place: a rollback there keeps the insert.
    if (c.what == Case::kInsertRolledBack && !TypeParam::kTransactionsIsolate)
      EXPECT_EQ(got, "35 40 50 60 70 80 EOF");
    else
      EXPECT_EQ(got, c.expected);
    T::FreeRange(*p.tested);
    T::FreeRange(*p.twin);
    this->pairs_.clear();
  }
}

// What the cursor keeps goes with every change of what restricts it, and moves from the edge
// or in the other direction search afresh.
TYPED_TEST(KeptSearchTest, ChangingTheRestrictionDropsTheKeptSearch) {
  using T = KeptSearchTest<TypeParam>;
  for (int32_t k = 10; k <= 90; k += 10) ASSERT_EQ(T::Insert(*this->writer_, k, k / 10 % 3), Status::kDone);
  auto& p = this->AddPair(this->session_);
  TSDBLocalCursor& c = *p.tested;
  struct Change {
    const char* name;
    void (*apply)(TSDBLocalCursor&);
    const char* next_after;  // K of the next move after the change (from K 40)
  };
  const Change changes[] = {
      {"filter text", [](TSDBLocalCursor& x) { x.SetFilterText("G = 1 and K > 40", false, false); },
       "70"},
      {"filter cancelled and set again", [](TSDBLocalCursor& x) {
         x.CancelFilter();
         x.SetFilterText("G = 1", false, false);
       }, "70"},
      {"index", [](TSDBLocalCursor& x) { x.SetIndexName("BY_G"); }, "70"},
      {"extra filter", [](TSDBLocalCursor& x) { x.SetFilter(nullptr, nullptr, nullptr); }, "70"},
      {"record bitmap reset", [](TSDBLocalCursor& x) { x.ResetRecordBitmap(); }, "70"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    T::Restrict(p, Restriction{"", "G = 1"});
    EXPECT_EQ(T::Move(p, 0, "first"), "10");
    EXPECT_EQ(T::Move(p, 2, "next"), "40");
    ASSERT_NE(c.KeptSearch, nullptr);
    change.apply(c);
    change.apply(*p.twin);
    EXPECT_EQ(c.KeptSearch, nullptr);
    EXPECT_EQ(T::Move(p, 2, "after"), change.next_after);
  }
  // Another direction, and any other search on the cursor, start afresh.
  T::Restrict(p, Restriction{"", "G = 1"});
  EXPECT_EQ(T::Move(p, 0, "first"), "10");
  EXPECT_EQ(T::Move(p, 2, "next"), "40");
  EXPECT_EQ(T::Move(p, 3, "back"), "10");
  EXPECT_EQ(T::Move(p, 2, "on"), "40");
  ASSERT_NE(c.KeptSearch, nullptr);
  EXPECT_EQ(c.GetRecordCount(), 3);
  EXPECT_EQ(c.KeptSearch, nullptr);
  EXPECT_EQ(T::Move(p, 2, "after the count"), "70");
}

// A filter no index serves, on a cursor in an index's order, that the first records in that
// order fail (the move's walk along the index gives up and the search takes it): the search
// reads the table in storage order, which the keys were written out of, and keeps the matches
// placed in the index's order (keys shared by many records placed by their entries); each next
// move answers the next kept match.  Walks to the end, back part of the way, and on after a
// record written halfway, every move against the twin; and the same walks with the listing off.
TYPED_TEST(KeptSearchTest, AFilterNoIndexServesIsWalkedInTheIndexOrder) {
  using T = KeptSearchTest<TypeParam>;
  std::mt19937 rng(4049);
  // NAME tells the third of the keys a record lies in.
  auto insert = [&](int32_t k) {
    TSDBLocalCursor& c = *this->writer_;
    c.InitRecord(c.RecordBuffer, true);
    SetInt(c, kK, k);
    SetInt(c, kG, static_cast<int32_t>(rng() % 5));
    SetText(c, kName, k < 240 ? "early" : k < 480 ? "middle" : "late");
    c.Post(true);
    return c.Status();
  };
  std::vector<int32_t> order(240);
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i) * 3;
  std::shuffle(order.begin(), order.end(), rng);
  for (int32_t k : order) ASSERT_EQ(insert(k), Status::kDone);
  struct ListingOn {
    ~ListingOn() { SetListedFullScanMoves(true); }
  } restore;
  const int64_t lists_before = ListedFullScanMoves();
  auto& p = this->AddPair(this->session_);
  int32_t next_key = 481;  // keys written halfway are not multiples of 3, and late
  for (bool listing : {true, false}) {
    SetListedFullScanMoves(listing);
    for (const char* index : {"BY_K", "BY_G", "BY_GK"}) {
      for (const char* filter :
           {"NAME = 'late'", "NAME = 'middle' or NAME = 'late'", "NAME <> 'early'", "NAME = 'x'"}) {
        for (int walk = 0; walk < 3; ++walk) {
          const std::string context = std::string(listing ? "listed " : "walked ") + index + " / " +
                                      filter + " / walk " + std::to_string(walk);
          SCOPED_TRACE(context);
          T::Restrict(p, Restriction{index, filter});
          std::string answer = T::Move(p, 0, context);
          for (int moves = 1; answer != "EOF" && answer != "nf"; ++moves) {
            if (walk == 1 && moves == 40) break;
            if (walk == 2 && moves == 20) {
              // A record written halfway: the kept matches no longer hold.
              ASSERT_EQ(insert(next_key), Status::kDone);
              next_key += 3;
            }
            answer = T::Move(p, 2, context);
          }
          if (walk == 1)
            while (answer != "BOF" && answer != "nf") answer = T::Move(p, 3, context);
        }
      }
    }
  }
  EXPECT_GT(ListedFullScanMoves(), lists_before);
}

// Long runs of one key span several index pages: a kept single-key scan steps from page to
// page, and where the run ends inside a page its end is placed from that page alone.
TYPED_TEST(KeptSearchTest, RunsOfOneKeyAcrossIndexPagesAreReadWhole) {
  using T = KeptSearchTest<TypeParam>;
  constexpr int32_t kRows = 1500;
  const bool batch = TypeParam::kTransactionsIsolate;
  if (batch) this->session_.StartTransaction();
  for (int32_t k = 0; k < kRows; ++k)
    ASSERT_EQ(T::Insert(*this->writer_, k, k % 3), Status::kDone);
  if (batch) this->session_.Commit(false);
  auto& p = this->AddPair(this->session_);
  for (const char* filter : {"G = 1", "G = 2 and K >= 600", "K = 700"}) {
    SCOPED_TRACE(filter);
    T::Restrict(p, Restriction{"", filter});
    for (int direction : {2, 3}) {
      int32_t count = 0;
      std::string at = T::Move(p, direction == 2 ? 0 : 1, "edge");
      while (at != "EOF" && at != "BOF" && at != "nf" && count <= kRows) {
        ++count;
        at = T::Move(p, direction, "run " + std::to_string(count));
        if (::testing::Test::HasFailure()) return;
      }
      const int32_t expected = filter[0] == 'K' ? 1 : filter[4] == '1' ? kRows / 3 : 300;
      EXPECT_EQ(count, expected) << (direction == 2 ? "forward" : "backward");
    }
  }
}

}  // namespace
}  // namespace sdb
