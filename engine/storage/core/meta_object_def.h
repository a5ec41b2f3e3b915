// TSDBMetaObjectDef and TSDBMetaObjectDefs: the named definition every field, index and
// constraint definition derives from, and the owned list every definition list derives from.
//
// Stored form of the named part (little-endian), first in every definition:
//   1 byte   name length L (names are cut to 255 characters when written)
//   L bytes  name, 8-bit characters, no terminator
//   4 bytes  ObjectID, signed
// Stored form of a list: a 4-byte count, then the definitions (each list says how).
// Short reads and writes raise the code of the field being moved (see each SaveToStream).
//
// Definitions are plain data, used under the lock of the table or cursor that holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace sdb {

class TStream;

class TSDBMetaObjectDef {
 public:
  TSDBMetaObjectDef() = default;
  virtual ~TSDBMetaObjectDef() = default;
  TSDBMetaObjectDef(const TSDBMetaObjectDef&) = delete;
  TSDBMetaObjectDef& operator=(const TSDBMetaObjectDef&) = delete;

  // Copies Name and ObjectID (subclasses copy their own fields when `source` is of their class).
  virtual void Assign(const TSDBMetaObjectDef& source);
  // The named part: Err::kDefReadNameLength, kDefReadName, kDefReadObjectID when short.
  virtual void LoadFromStream(TStream& stream);
  // Err::kDefWriteNameLength, kDefWriteName, kDefWriteObjectID when short.
  virtual void SaveToStream(TStream& stream) const;

  std::string Name;      // at most 255 8-bit characters are stored
  int32_t ObjectID = -1;  // id within the database; given by the table object
};

// True when the two names are equal under the engine's upper-casing.  Stored names are code
// page 874, whose only cased letters are the ASCII ones, so this is an ASCII case fold.
// Inline: a plan compares every pair of a join's column names, and most differ in length.
inline bool SameNameIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && upper(a[i]) != upper(b[i])) return false;
  return true;
}
// A hash of the name's letters as SameNameIgnoreCase compares them (FNV-1a of the upper-cased
// bytes): names it finds the same hash alike, so a set of names looks up by hash first.
uint32_t NameHashIgnoreCase(std::string_view name);

// `source` as a `Def` when it is one, else null: the exact class is told by its type
// identity without the search of a dynamic cast (every definition of every copy of a table's
// lists asks), a class derived from `Def` by the cast.
template <class Def>
const Def* AsDefOf(const TSDBMetaObjectDef& source) {
  if (typeid(source) == typeid(Def)) return static_cast<const Def*>(&source);
  return dynamic_cast<const Def*>(&source);
}

class TSDBMetaObjectDefs {
 public:
  TSDBMetaObjectDefs() : generation_(NextGeneration()) {}
  virtual ~TSDBMetaObjectDefs() = default;
  TSDBMetaObjectDefs(const TSDBMetaObjectDefs&) = delete;
  TSDBMetaObjectDefs& operator=(const TSDBMetaObjectDefs&) = delete;

  virtual int32_t GetCount() const { return static_cast<int32_t>(defs_.size()); }
  // Appends; the list owns the definition.  A definition of a class the list does not hold
  // (a TSDBIndexDef in a TSDBFieldDefs) throws std::invalid_argument, here and in Insert and
  // SetDef.
  virtual void AddDef(std::unique_ptr<TSDBMetaObjectDef> def);
  // Creates a definition of the list's own class, appends and returns it.  The base raises
  // Err::kMethodNotOverridden.
  virtual TSDBMetaObjectDef* InternalAddCreated();
  // Clears, then reads Count (Err::kDefListReadCount when short).  Subclasses then read the
  // definitions.
  virtual void LoadFromStream(TStream& stream);
  // Writes the number of definitions (Err::kDefListWriteCount when short).  Subclasses then write
  // them.
  virtual void SaveToStream(TStream& stream) const;
  // Clears, then copies every source definition in order through InternalAddCreated; a name
  // already in the list (case-insensitive) raises Err::kDuplicateFieldName.
  virtual void Assign(const TSDBMetaObjectDefs& source);
  virtual void Delete(int32_t index);
  virtual void Insert(int32_t index, std::unique_ptr<TSDBMetaObjectDef> def);
  virtual void Move(int32_t from, int32_t to);
  virtual void Clear();

  // REQUIRES (all index arguments): 0 <= index < GetCount() (std::out_of_range otherwise;
  // Insert also takes GetCount()).
  TSDBMetaObjectDef* GetDef(int32_t index) const { return defs_.at(static_cast<size_t>(index)).get(); }
  // Replaces (and frees) the definition at `index`.
  void SetDef(int32_t index, std::unique_ptr<TSDBMetaObjectDef> def);
  // Position of the first definition of that name (case-insensitive), -1 when none.
  int32_t IndexOfName(std::string_view name) const;
  TSDBMetaObjectDef* GetDefByName(std::string_view name) const;
  int32_t IndexOfObjectID(int32_t id) const;
  TSDBMetaObjectDef* GetDefByObjectID(int32_t id) const;

  int32_t Count = 0;  // the count LoadFromStream read

  // Moves on with every definition added, deleted, replaced or moved (loading and assigning
  // included) and with Touch, to a value no list of the process has had before: something
  // worked out from the list holds while its generation is the one it was made under.
  uint64_t Generation() const { return generation_; }
  // For a change made to a definition in place that such work depends on (a renamed column).
  void Touch() { generation_ = NextGeneration(); }

 protected:
  virtual const char* ClassName() const { return "TSDBMetaObjectDefs"; }
  // True when the list may hold `def`; the typed lists accept only their own class.
  virtual bool Accepts(const TSDBMetaObjectDef& def) const { return true; }
  void CheckAccepted(const TSDBMetaObjectDef* def) const;
  // AddDef for a definition the list made itself, of its own class (nothing to check).
  void AppendOwn(std::unique_ptr<TSDBMetaObjectDef> def);

  std::vector<std::unique_ptr<TSDBMetaObjectDef>> defs_;

 private:
  static uint64_t NextGeneration();

  uint64_t generation_;
};

}  // namespace sdb
