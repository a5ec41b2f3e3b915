// The writer's work of the crash tests, known to both sides: the command child performs it
// commit by commit, the test replays it to know what the file must hold after any number of
// commits.  Table W (ID INTEGER unique index PK, NAME STRING(40) index BYNAME, QTY INTEGER,
// NOTE BLOB zlib): every commit inserts one to six rows with large values and long index keys
// (the indexes split soon), updates one earlier row (QTY and NOTE) and every fourth commit
// deletes one.  Everything follows from the seed and the commit number.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sdb::testing {

struct CrashRow {
  std::string name;
  int32_t qty = 0;
  std::string note;  // empty: NULL
  bool operator==(const CrashRow&) const = default;
};

struct CrashOp {
  enum class Kind { kInsert, kUpdate, kDelete } kind = Kind::kInsert;
  int32_t id = 0;
  CrashRow row;  // the row inserted, or the new QTY and NOTE of an update
};

class CrashWorkload {
 public:
  static constexpr int32_t kIdField = 0, kNameField = 1, kQtyField = 2, kNoteField = 3;

  explicit CrashWorkload(uint32_t seed) : seed_(seed) {}

  // The operations of the next commit, applied to Rows().
  std::vector<CrashOp> Next() {
    std::mt19937 random(seed_ * 7919u + static_cast<uint32_t>(commit_));
    std::vector<CrashOp> ops;
    const int inserts = 1 + static_cast<int>(random() % 6);
    for (int j = 0; j < inserts; ++j) {
      CrashOp op;
      op.id = commit_ * 10 + j;
      op.row.name = Letters(random, 12 + random() % 25);
      op.row.qty = commit_;
      op.row.note = random() % 5 == 0 ? "" : Letters(random, random() % 20000);
      ops.push_back(op);
    }
    if (!rows_.empty()) {
      CrashOp op;
      op.kind = CrashOp::Kind::kUpdate;
      op.id = Pick(random);
      op.row = rows_[op.id];
      op.row.qty = -commit_;
      op.row.note = Letters(random, random() % 16000);
      ops.push_back(op);
    }
    if (commit_ % 4 == 3 && rows_.size() > 2) {
      CrashOp op;
      op.kind = CrashOp::Kind::kDelete;
      op.id = Pick(random);
      ops.push_back(op);
    }
    for (const CrashOp& op : ops) {
      if (op.kind == CrashOp::Kind::kDelete)
        rows_.erase(op.id);
      else
        rows_[op.id] = op.row;
    }
    ++commit_;
    return ops;
  }

  const std::map<int32_t, CrashRow>& Rows() const { return rows_; }
  int32_t Commits() const { return commit_; }

 private:
  static std::string Letters(std::mt19937& random, uint32_t count) {
    std::string text(count, 'a');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    return text;
  }
  int32_t Pick(std::mt19937& random) const {
    auto it = rows_.begin();
    std::advance(it, random() % rows_.size());
    return it->first;
  }

  uint32_t seed_;
  int32_t commit_ = 0;
  std::map<int32_t, CrashRow> rows_;
};

}  // namespace sdb::testing
