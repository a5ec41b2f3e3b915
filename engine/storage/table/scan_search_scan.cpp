#include "engine/storage/table/scan_search_scan.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb::scan_search {

TSDBIndex& IndexOf(ISDBSearchTable& table, int32_t index_id, Err nil_code) {
  TSDBBaseIndexManager* manager = table.GetIndexManager();
  if (manager == nullptr) SdbRaise(nil_code, "Pointer is nil");
  TSDBIndex* index = manager->GetIndex(index_id);
  if (index == nullptr) SdbRaise(nil_code, "Pointer is nil");
  return *index;
}

TSDBBaseRecordManager& RecordManagerOf(ISDBSearchTable& table) {
  TSDBBaseRecordManager* records = table.GetRecordManager();
  if (records == nullptr) SdbRaise(Err::kReadRecordNoManager);
  return *records;
}

namespace {

// A record that cannot be placed in index `index_id` (each code its own cause, one text).
[[noreturn]] void RaisePosition(Err code, int32_t index_id, const TSDBRecordID& id) {
  SdbRaiseFmt(code, "Cannot find record position in index %d, RecordID = %d %d",
              {index_id, id.PageNo, static_cast<int32_t>(id.RecordNo)});
}

// True when `candidate` comes before `reference` in the scan direction, by storage order.
bool EarlierInDirection(TSDBBaseRecordManager& records, const TSDBRecordID& candidate,
                        const TSDBRecordID& reference, bool forward) {
  const int c = records.CompareRecordIDs(candidate, reference);
  return forward ? c < 0 : c > 0;
}

// Whether the scan's range holds at most one entry, so that the scan stops after the first
// one instead of stepping on to find the range's end.  It does when the range is one
// equality (no second bound) that names a whole key of a unique or primary index
// (TSDBIndex::NamesOneWholeKey: every column, none NULL, none cut to a prefix in the key), and
// every write of the table refuses a second entry with that key (its constraint; a temporary
// cursor writes unchecked).  Case-insensitive columns change nothing: the range and the
// refusal compare keys the same way, so the index's one entry is the range's only one.
bool RangeHoldsOneEntry(const Scan& s, TSDBIndex& index, const TSDBScanSearchCondition& start) {
  if (s.second != -1 || start.Comparison != scEqual || s.cursor.Temporary) return false;
  const TSDBIndexDef* def = index.IndexDef.get();
  return def != nullptr && !def->Temporary && (def->Unique != 0 || def->Primary != 0) &&
         index.NamesOneWholeKey(start) && s.table.RefusesEqualKeys(start.IndexID);
}

}  // namespace

bool FullScan(Scan& s, TSDBRecordID* result) {
  const int32_t order_id = s.cursor.IndexID;
  if (!s.table.IsDiskTable() && s.bitmap != nullptr && s.fill && s.conditions.Count() == 0 &&
      s.cursor.FilterCallback == nullptr && order_id == -1) {
    // Every record matches.  The bitmap was reset to no bits for this build: it is sized to
    // the record numbers first.  Setting them all is right only while every number below the
    // bound names a live record; holes left by deletes need the walk below.
    const int64_t bound = s.table.GetRecordNoBound(s.session_id);
    if (bound == s.records.RecordCount()) {
      s.bitmap->SetSize(bound);
      s.bitmap->SetAll();
      return false;
    }
  }
  std::unique_ptr<ISDBIndexPositionCache> cache = s.table.CreatePositionCache();
  TSDBIndex* order_index = order_id != -1 ? &IndexOf(s.table, order_id) : nullptr;
  std::unique_ptr<TSDBKeyPath> path;  // made on first need, for a position-keyed bitmap

  TSDBGetRecordRequest request;
  request.IndexID = order_id;
  request.Buffer = s.work;
  if (s.from_edge) {
    request.BOF = s.forward;
    request.EOF_ = !s.forward;
  } else {
    request.RecordID = s.cursor.RecordID;
  }
  for (;;) {
    request.Mode = s.forward ? grmNext : grmPrior;
    s.table.ReadRecord(s.session_id, request, cache.get(), s.records.Stamp());
    if (request.Result != grrRecord) {
      s.unreadable = s.visit != nullptr && request.Result != grrEOF && request.Result != grrBOF;
      return false;
    }
    if (!s.Check(s.work)) continue;
    if (s.visit != nullptr) {
      (*s.visit)(s.work, request.RecordID);
      continue;
    }
    if (s.bitmap != nullptr) {
      if (s.bitmap->IsByPosition() && order_index != nullptr) {
        const TSDBKeyPath* cached = s.table.GetCachedKeyPath(cache.get(), order_id,
                                                             request.RecordID);
        if (cached == nullptr) {
          if (path == nullptr) path = order_index->CreateKeyPath();
          if (!order_index->FindRecordPath(s.session_id, request.RecordID, s.work, path.get()))
            RaisePosition(Err::kScanNoCandidatePath, order_id, request.RecordID);
          cached = path.get();
        }
        s.bitmap->IncludeByPath(order_id, cached);
      } else {
        s.bitmap->Include(request.RecordID);
      }
    }
    if (s.fill) continue;
    if (result != nullptr) *result = request.RecordID;
    s.found_read = true;
    return true;
  }
}

bool ScanOrderIndex(Scan& s, TSDBRecordID* result) {
  TSDBScanSearchCondition& start = s.conditions[s.first];
  const TSDBScanSearchCondition* end = s.second != -1 ? &s.conditions[s.second] : nullptr;
  TSDBIndex& index = IndexOf(s.table, start.IndexID);
  TSDBRecordID id = s.cursor.RecordID;
  std::unique_ptr<TSDBIndexScanState> own;
  std::unique_ptr<TSDBIndexScanState>& state = s.kept_state != nullptr ? *s.kept_state : own;
  // A kept scan stands on the current record's entry and steps on from it.
  if (!state) {
    if (!s.from_edge && !s.ReadCurrent(id, s.work)) return false;
    state = index.CreateScanState();
  }
  const bool needs_read = s.NeedsRead();
  const bool one_entry = RangeHoldsOneEntry(s, index, start);
  // A pass with nothing to test reads its records keeping each one's page held for the next
  // (the records of one note lie together): the page goes back before a step that may read a
  // page, so that pages are fetched and given back in the order they always were.  The
  // visitor reads no page.
  const bool pass = s.visit != nullptr && !needs_read;
  struct PassPage {
    TSDBBaseRecordManager& records;
    bool on;
    ~PassPage() {
      if (on) records.ReleasePassPage();
    }
  } pass_page{s.records, pass};
  bool first_step = true;
  auto step = [&] {
    if (pass && !first_step) {
      switch (index.ScanStepInHeldLeaf(s.session_id, s.forward, *state, id)) {
        case TSDBIndex::HeldStep::kEntry: return true;
        case TSDBIndex::HeldStep::kEnd: return false;
        case TSDBIndex::HeldStep::kMayReadPage: s.records.ReleasePassPage(); break;
      }
    }
    return index.ScanNext(s.session_id, first_step && s.from_edge, s.forward, &start, end,
                          s.work, id, state.get());
  };
  while ((first_step || !one_entry) && step()) {
    first_step = false;
    if (pass) {
      if (!s.records.ReadRecordInPass(s.session_id, id, s.work)) {
        s.unreadable = true;
        return false;
      }
      (*s.visit)(s.work, id);
      continue;
    }
    bool match = true;
    if (needs_read) match = s.ReadCurrent(id, s.work) && s.Check(s.work);
    if (!match) continue;
    if (s.visit != nullptr) {
      (*s.visit)(s.work, id);
      continue;
    }
    if (s.bitmap != nullptr) {
      if (s.bitmap->IsByPosition() && state->CurrentPath)
        s.bitmap->IncludeByPath(start.IndexID, &*state->CurrentPath);
      else
        s.bitmap->Include(id);
    }
    if (s.fill) continue;
    if (result != nullptr) *result = id;
    s.found_read = needs_read;
    return true;
  }
  return false;
}

bool ScanIndexInStorageOrder(Scan& s, TSDBRecordID* result) {
  TSDBScanSearchCondition& start = s.conditions[s.first];
  const TSDBScanSearchCondition* end = s.second != -1 ? &s.conditions[s.second] : nullptr;
  TSDBIndex& index = IndexOf(s.table, start.IndexID);
  const auto* def = index.IndexDef.get();
  const bool single_key = start.Comparison == scEqual && def != nullptr &&
                          def->GetColumnCount() == 1;
  const TSDBRecordID current = s.cursor.RecordID;

  // A single-key lookup resumes after the current record's entry: its entries follow each
  // other in storage order.  That holds only while the current record still carries the key;
  // a record that no longer does (changed, or gone) would send the resumed scan past the
  // key's entries, so such a search runs the whole range instead.
  //
  // A kept scan (single-key, forward) stands on the current record's entry, which carries the
  // key: it resumes from there.
  std::unique_ptr<TSDBIndexScanState> own;
  std::unique_ptr<TSDBIndexScanState>& state = s.kept_state != nullptr ? *s.kept_state : own;
  bool resume = state != nullptr;
  if (!resume && single_key && !s.from_edge)
    resume = s.ReadCurrent(current, s.work) && KeyConditionHolds(s.table, start, s.work);
  if (s.from_edge && s.bitmap != nullptr) s.table.ResetBitmapForBuild(*s.bitmap, -1);

  if (!state) state = index.CreateScanState();
  const bool needs_read = s.NeedsRead();
  bool have_best = false;
  TSDBRecordID best;
  TSDBRecordID id = current;
  std::vector<TSDBRecordID> matches;  // a pass over every match: sorted, then read
  const bool one_entry = RangeHoldsOneEntry(s, index, start);
  // A range of one entry has at most one match, held without the list.
  TSDBRecordID only_match;
  bool has_only_match = false;
  bool first_step = true;
  while ((first_step || !one_entry) &&
         index.ScanNext(s.session_id, first_step && !resume, s.forward, &start, end, s.work, id,
                        state.get())) {
    first_step = false;
    bool match = true;
    if (needs_read) match = s.ReadCurrent(id, s.work) && s.Check(s.work);
    if (!match) continue;
    if (s.visit != nullptr) {
      if (one_entry) {
        only_match = id;
        has_only_match = true;
      } else {
        matches.push_back(id);
      }
      continue;
    }
    if (s.bitmap != nullptr) s.bitmap->Include(id);
    if (s.fill) continue;
    if (s.from_edge) {
      if (!have_best || EarlierInDirection(s.records, id, best, s.forward)) {
        best = id;
        have_best = true;
      }
      if (single_key) break;
    } else {
      if (!EarlierInDirection(s.records, current, id, s.forward)) continue;  // not after it
      if (!have_best || EarlierInDirection(s.records, id, best, s.forward)) {
        best = id;
        have_best = true;
      }
      if (single_key && s.forward) break;
    }
  }
  if (s.visit != nullptr) {
    // The moves answer the range's records by record number (the cursor's bitmap), which is
    // the order of their ids.
    std::sort(matches.begin(), matches.end(), [&](const TSDBRecordID& a, const TSDBRecordID& b) {
      return s.records.CompareRecordIDs(a, b) < 0;
    });
    const TSDBRecordID* const first_match = has_only_match ? &only_match : matches.data();
    const size_t match_count = has_only_match ? 1 : matches.size();
    for (const TSDBRecordID& match : std::span(first_match, match_count)) {
      if (!s.ReadCurrent(match, s.work)) {
        s.unreadable = true;
        return false;
      }
      (*s.visit)(s.work, match);
    }
    return false;
  }
  if (s.from_edge && !s.fill && !single_key && s.bitmap != nullptr) s.bitmap->SetComplete(true);
  if (s.fill || !have_best) return false;
  if (result != nullptr) *result = best;
  return true;
}

namespace {

// Every record of `index`'s range from `start` to `end` that reads and passes the search's
// conditions, in that index's order: `match(id)`, with the record's bytes in s.work.
template <typename Match>
void ForEachMatchInRange(Scan& s, TSDBIndex& index, TSDBScanSearchCondition& start,
                         const TSDBScanSearchCondition* end, Match match) {
  std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
  TSDBRecordID id = s.cursor.RecordID;
  bool first_step = true;
  while (index.ScanNext(s.session_id, first_step, s.forward, &start, end, s.work, id,
                        state.get())) {
    first_step = false;
    if (s.ReadCurrent(id, s.work) && s.Check(s.work)) match(id);
  }
}

// ScanOtherIndex's pass over every match: the range's matches, each placed in the cursor's
// index, go to the visitor in the order of those places (the order the moves answer them in).
// Each match is handed over in the bytes it was read and tested in: the pass runs under one
// hold of the table (the statement's read lock, or a file of this process alone), so a second
// read would give the same bytes.  Where the cursor's index stores whole keys and no two
// matches share a key, the index's own comparison of their records gives the order of their
// entries, without a descent per match to find them; matches of one key (the record ids then
// settle their entries' order) are placed by their entries.
//
// `for_each_match(match)` calls `match(id)` for every match, its bytes in s.work.
template <typename ForEachMatch>
bool PassInCursorOrder(Scan& s, TSDBIndex& order_index, ForEachMatch for_each_match) {
  struct Match {
    TSDBRecordID id;
    std::unique_ptr<TSDBKeyPath> path;
    size_t at;  // where its record's bytes begin in `records`
  };
  const size_t record_size = static_cast<size_t>(s.records.RecordSize);
  std::vector<Match> matches;
  std::vector<uint8_t> own_records;
  std::vector<uint8_t>& records = s.keep != nullptr ? s.keep->records : own_records;
  records.clear();
  auto place = [&](Match& match) {
    match.path = order_index.CreateKeyPath();
    if (!order_index.FindRecordPath(s.session_id, match.id, records.data() + match.at,
                                    match.path.get()))
      RaisePosition(Err::kScanNoCandidatePath, s.cursor.IndexID, match.id);
  };
  auto by_path = [&](const Match& a, const Match& b) {
    return order_index.CompareKeyPaths(a.path.get(), b.path.get()) < 0;
  };
  const bool by_keys = order_index.StoresWholeKeys();
  struct OverLimit {};
  try {
    for_each_match([&](const TSDBRecordID& id) {
      if (records.size() + record_size > s.visit_bytes_limit) throw OverLimit{};
      records.insert(records.end(), s.work, s.work + record_size);
      matches.push_back(Match{id, nullptr, records.size() - record_size});
      if (!by_keys) place(matches.back());
    });
  } catch (const OverLimit&) {
    s.over_limit = true;
  }
  if (s.over_limit || s.unreadable) {
    records.clear();
    return false;
  }
  if (by_keys) {
    auto compare = [&](const Match& a, const Match& b) {
      return order_index.CompareRecordKeys(records.data() + a.at, records.data() + b.at, 0);
    };
    // Matches often come in the key's order already (notes numbered as their days run).
    bool ascending = true;
    for (size_t i = 1; i < matches.size() && ascending; ++i)
      ascending = compare(matches[i - 1], matches[i]) < 0;
    if (!ascending) {
      std::stable_sort(matches.begin(), matches.end(),
                       [&](const Match& a, const Match& b) { return compare(a, b) < 0; });
      // Matches of one key: the record ids settle their entries' order, so each such run is
      // placed by its entries (the runs themselves keep the keys' order).
      for (size_t i = 0; i < matches.size();) {
        size_t run_end = i + 1;
        while (run_end < matches.size() && compare(matches[i], matches[run_end]) == 0) ++run_end;
        if (run_end - i > 1) {
          for (size_t k = i; k < run_end; ++k) place(matches[k]);
          std::sort(matches.begin() + static_cast<std::ptrdiff_t>(i),
                    matches.begin() + static_cast<std::ptrdiff_t>(run_end), by_path);
        }
        i = run_end;
      }
    }
  } else {
    std::sort(matches.begin(), matches.end(), by_path);
  }
  if (s.keep != nullptr) {
    // Handed over whole, in the order of their places.
    s.keep->ids.clear();
    s.keep->at.clear();
    s.keep->ids.reserve(matches.size());
    s.keep->at.reserve(matches.size());
    for (const Match& match : matches) {
      s.keep->ids.push_back(match.id);
      s.keep->at.push_back(match.at);
    }
    return false;
  }
  for (const Match& match : matches) {
    std::memcpy(s.work, records.data() + match.at, record_size);
    (*s.visit)(s.work, match.id);
  }
  return false;
}

bool PassOtherIndex(Scan& s, TSDBIndex& index, TSDBIndex& order_index,
                    TSDBScanSearchCondition& start, const TSDBScanSearchCondition* end) {
  return PassInCursorOrder(
      s, order_index, [&](const auto& match) { ForEachMatchInRange(s, index, start, end, match); });
}

}  // namespace

void ListFullScan(Scan& s) {
  TSDBIndex& order_index = IndexOf(s.table, s.cursor.IndexID);
  std::unique_ptr<ISDBIndexPositionCache> cache = s.table.CreatePositionCache();
  PassInCursorOrder(s, order_index, [&](const auto& match) {
    // Storage order: each page of the table is read once, where the cursor's order would come
    // back to a page for every record of it that lies apart from its neighbours in that order.
    // Where the matches so far, in proportion, foretell more bytes than the list may hold,
    // the pass gives up early instead of reading on to the bound.
    const auto record_size = static_cast<uint64_t>(s.records.RecordSize);
    const auto record_count = static_cast<uint64_t>(std::max<int64_t>(s.records.RecordCount(), 0));
    constexpr uint64_t kForetellEvery = 1024;
    uint64_t read = 0, matched = 0;
    TSDBGetRecordRequest request;
    request.IndexID = -1;
    request.Buffer = s.work;
    request.BOF = true;
    for (;;) {
      request.Mode = grmNext;
      s.table.ReadRecord(s.session_id, request, cache.get(), s.records.Stamp());
      if (request.Result != grrRecord) {
        s.unreadable = request.Result != grrEOF && request.Result != grrBOF;
        return;
      }
      if (s.Check(s.work)) {
        match(request.RecordID);
        ++matched;
      }
      if (++read % kForetellEvery == 0 && read < record_count &&
          matched * record_size * (record_count / read) > s.visit_bytes_limit) {
        s.over_limit = true;
        return;
      }
    }
  });
}

bool ScanOtherIndex(Scan& s, TSDBRecordID* result) {
  const int32_t order_id = s.cursor.IndexID;
  TSDBIndex& order_index = IndexOf(s.table, order_id);
  TSDBScanSearchCondition& start = s.conditions[s.first];
  const TSDBScanSearchCondition* end = s.second != -1 ? &s.conditions[s.second] : nullptr;
  TSDBIndex& index = IndexOf(s.table, start.IndexID);

  auto raise_position = [&](Err code, const TSDBRecordID& id) {
    RaisePosition(code, order_id, id);
  };
  std::unique_ptr<TSDBKeyPath> current_path = order_index.CreateKeyPath();
  if (!s.from_edge) {
    const TSDBRecordID current = s.cursor.RecordID;
    TSDBRecordID read_id;
    if (!s.ReadCurrent(current, s.work, &read_id))
      raise_position(Err::kScanRecordUnreadable, current);
    if (!(read_id == current)) raise_position(Err::kScanRecordIDChanged, current);
    if (!order_index.FindRecordPath(s.session_id, current, s.work, current_path.get()))
      raise_position(Err::kScanNoRecordPath, current);
    TSDBRecordID at_path;
    order_index.GetRecordIDAtPath(s.session_id, current_path.get(), at_path);
    if (!(at_path == current)) raise_position(Err::kSearchItemMissing, current);
  }
  if (s.visit != nullptr || s.keep != nullptr)
    return PassOtherIndex(s, index, order_index, start, end);
  // The scan visits every entry of its range whatever record it starts from, so it fills the
  // cursor's bitmap on any move: the moves after it are answered from the bitmap instead of
  // running the whole range again each time (a move the index walk could not take alone).
  if (s.bitmap != nullptr) s.table.ResetBitmapForBuild(*s.bitmap, order_id);

  std::unique_ptr<TSDBKeyPath> candidate = order_index.CreateKeyPath();
  std::unique_ptr<TSDBKeyPath> best_path = order_index.CreateKeyPath();
  bool have_best = false;
  TSDBRecordID best;
  ForEachMatchInRange(s, index, start, end, [&](const TSDBRecordID& id) {
    if (!order_index.FindRecordPath(s.session_id, id, s.work, candidate.get()))
      raise_position(Err::kScanNoCandidatePath, id);
    if (s.bitmap != nullptr) {
      if (s.bitmap->IsByPosition())
        s.bitmap->IncludeByPath(order_id, candidate.get());
      else
        s.bitmap->Include(id);
    }
    if (s.fill) return;
    if (!s.from_edge) {
      const int c = order_index.CompareKeyPaths(candidate.get(), current_path.get());
      if (s.forward ? c <= 0 : c >= 0) return;
    }
    bool better = !have_best;
    if (!better) {
      const int c = order_index.CompareKeyPaths(candidate.get(), best_path.get());
      better = s.forward ? c < 0 : c > 0;
    }
    if (better) {
      candidate.swap(best_path);
      best = id;
      have_best = true;
    }
  });
  if (!s.fill && s.bitmap != nullptr) s.bitmap->SetComplete(true);
  if (!have_best) return false;
  if (result != nullptr) *result = best;
  return true;
}

}  // namespace sdb::scan_search
