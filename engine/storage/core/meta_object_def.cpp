#include "engine/storage/core/meta_object_def.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>

#include "engine/storage/core/name_slots.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

uint32_t NameHashIgnoreCase(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(AsciiUpper(c))) * 16777619u;
  return hash;
}

void TSDBMetaObjectDef::Assign(const TSDBMetaObjectDef& source) {
  Name = source.Name;
  ObjectID = source.ObjectID;
}

void TSDBMetaObjectDef::LoadFromStream(TStream& stream) {
  uint8_t length = 0;
  ReadStreamChecked(&length, 1, stream, Err::kDefReadNameLength);
  char buffer[255];
  ReadStreamChecked(buffer, length, stream, Err::kDefReadName);
  Name.assign(buffer, length);
  ReadLEChecked(stream, ObjectID, Err::kDefReadObjectID);
}

void TSDBMetaObjectDef::SaveToStream(TStream& stream) const {
  const uint8_t length = static_cast<uint8_t>(std::min<size_t>(Name.size(), 255));
  WriteStreamChecked(&length, 1, stream, Err::kDefWriteNameLength);
  WriteStreamChecked(Name.data(), length, stream, Err::kDefWriteName);
  WriteLEChecked(stream, ObjectID, Err::kDefWriteObjectID);
}

void TSDBMetaObjectDefs::CheckAccepted(const TSDBMetaObjectDef* def) const {
  if (def == nullptr || !Accepts(*def))
    throw std::invalid_argument(std::string("definition of another class in ") + ClassName());
}

uint64_t TSDBMetaObjectDefs::NextGeneration() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void TSDBMetaObjectDefs::AddDef(std::unique_ptr<TSDBMetaObjectDef> def) {
  CheckAccepted(def.get());
  AppendOwn(std::move(def));
}

namespace {
// The list whose Assign is copying definitions on this thread: its generation moves once when
// the copy ends, not with each definition appended (an atomic step each, hundreds of them at
// every opening of a wide table).
thread_local const TSDBMetaObjectDefs* assigning_list = nullptr;
}  // namespace

void TSDBMetaObjectDefs::AppendOwn(std::unique_ptr<TSDBMetaObjectDef> def) {
  defs_.push_back(std::move(def));
  if (assigning_list != this) Touch();
}

TSDBMetaObjectDef* TSDBMetaObjectDefs::InternalAddCreated() {
  SdbRaiseFmt(Err::kMethodNotOverridden, "The method '%s' not overrided in class '%s'",
              {"InternalAddCreated", ClassName()});
}

void TSDBMetaObjectDefs::LoadFromStream(TStream& stream) {
  Clear();
  ReadLEChecked(stream, Count, Err::kDefListReadCount);
}

void TSDBMetaObjectDefs::SaveToStream(TStream& stream) const {
  const int32_t count = GetCount();
  WriteLEChecked(stream, count, Err::kDefListWriteCount);
}

void TSDBMetaObjectDefs::Assign(const TSDBMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  defs_.reserve(source.defs_.size());
  // Every copy of a table's definitions passes here (each opening of a dataset makes several):
  // names are told apart through a table of their case-blind hashes (name_slots.h), so a wide
  // table's copy does not compare every pair.
  const size_t size = NameSlotCount(source.defs_.size());
  // Each copied definition's name hash, on the stack unless the list is very wide.
  std::array<uint32_t, 64> near_hashes;
  std::vector<uint32_t> far_hashes;
  uint32_t* hashes = near_hashes.data();
  if (source.defs_.size() > near_hashes.size()) {
    far_hashes.resize(source.defs_.size());
    hashes = far_hashes.data();
  }
  size_t copied = 0;
  // The slots, on the stack unless the list is very wide.
  std::array<int32_t, 128> near_slots;
  std::vector<int32_t> far_slots;
  int32_t* slots = near_slots.data();
  if (size <= near_slots.size()) {
    std::fill_n(slots, size, 0);
  } else {
    far_slots.assign(size, 0);
    slots = far_slots.data();
  }
  const auto name_at = [&](size_t i) -> std::string_view { return defs_[i]->Name; };
  // Whether the copy ends or fails part-way, the list ends under a generation of its own.
  struct Quiet {
    TSDBMetaObjectDefs& list;
    const TSDBMetaObjectDefs* outer;
    explicit Quiet(TSDBMetaObjectDefs& l) : list(l), outer(assigning_list) { assigning_list = &l; }
    ~Quiet() {
      assigning_list = outer;
      list.Touch();
    }
  } quiet(*this);
  for (const auto& def : source.defs_) {
    const uint32_t hash = NameHashIgnoreCase(def->Name);
    size_t at = 0;
    if (FindNameSlot(std::span<const int32_t>(slots, size), hashes, name_at, def->Name, hash, at))
      SdbRaiseFmt(Err::kDuplicateFieldName, "Duplicate field name %s", {def->Name});
    InternalAddCreated()->Assign(*def);
    hashes[copied++] = hash;
    slots[at] = static_cast<int32_t>(copied);
  }
}

void TSDBMetaObjectDefs::Delete(int32_t index) {
  GetDef(index);  // range check
  defs_.erase(defs_.begin() + index);
  Touch();
}

void TSDBMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TSDBMetaObjectDef> def) {
  if (index < 0 || index > GetCount()) throw std::out_of_range("TSDBMetaObjectDefs::Insert");
  CheckAccepted(def.get());
  defs_.insert(defs_.begin() + index, std::move(def));
  Touch();
}

void TSDBMetaObjectDefs::Move(int32_t from, int32_t to) {
  if (from == to) return;
  GetDef(from);
  GetDef(to);
  auto def = std::move(defs_[static_cast<size_t>(from)]);
  defs_.erase(defs_.begin() + from);
  defs_.insert(defs_.begin() + to, std::move(def));
  Touch();
}

void TSDBMetaObjectDefs::Clear() {
  defs_.clear();
  Touch();
}

void TSDBMetaObjectDefs::SetDef(int32_t index, std::unique_ptr<TSDBMetaObjectDef> def) {
  GetDef(index);
  CheckAccepted(def.get());
  defs_[static_cast<size_t>(index)] = std::move(def);
  Touch();
}

int32_t TSDBMetaObjectDefs::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (SameNameIgnoreCase(defs_[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

TSDBMetaObjectDef* TSDBMetaObjectDefs::GetDefByName(std::string_view name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? nullptr : defs_[static_cast<size_t>(i)].get();
}

int32_t TSDBMetaObjectDefs::IndexOfObjectID(int32_t id) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (defs_[i]->ObjectID == id) return static_cast<int32_t>(i);
  return -1;
}

TSDBMetaObjectDef* TSDBMetaObjectDefs::GetDefByObjectID(int32_t id) const {
  const int32_t i = IndexOfObjectID(id);
  return i < 0 ? nullptr : defs_[static_cast<size_t>(i)].get();
}

}  // namespace sdb
