/*
 * Gives a session its default behaviour: the connection, table and transaction operations just
 * raise an abstract error until a derived session overrides them, while the list of named objects
 * works as it stands. Adding an object goes through the same two finders that callers use, so
 * replacement and lookup agree on which object is meant.
 */
#include "engine/storage/table/base_session.h"

#include <algorithm>

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/abstract_error.h"

namespace sdb {

// No value is returned here, so RaiseAbstractError must not return; running off the end would be
// undefined behaviour.
bool TSDBBaseSession::IsConnected() { RaiseAbstractError("TSDBBaseSession.IsConnected"); }
void TSDBBaseSession::SetConnected(bool) { RaiseAbstractError("TSDBBaseSession.SetConnected"); }
bool TSDBBaseSession::GetFreeSpaceFlag() {
  RaiseAbstractError("TSDBBaseSession.GetFreeSpaceFlag");
}
void TSDBBaseSession::SetFreeSpaceFlag(bool) {
  RaiseAbstractError("TSDBBaseSession.SetFreeSpaceFlag");
}
void TSDBBaseSession::CreateDatabase() { RaiseAbstractError("TSDBBaseSession.CreateDatabase"); }
void TSDBBaseSession::ListTables(std::vector<std::string>&) {
  RaiseAbstractError("TSDBBaseSession.ListTables");
}
bool TSDBBaseSession::TableExists(std::string_view) {
  RaiseAbstractError("TSDBBaseSession.TableExists");
}
void TSDBBaseSession::StartTransaction() {
  RaiseAbstractError("TSDBBaseSession.StartTransaction");
}
void TSDBBaseSession::Commit(bool) { RaiseAbstractError("TSDBBaseSession.Commit"); }
void TSDBBaseSession::Rollback() { RaiseAbstractError("TSDBBaseSession.Rollback"); }
void TSDBBaseSession::FlushBuffers() { RaiseAbstractError("TSDBBaseSession.FlushBuffers"); }

void TSDBBaseSession::AddNamedObject(std::unique_ptr<TSDBSessionNamedObject> object) {
  // An id of -1 is shared by objects without one, so the name decides: adding "abc" with -1
  // replaces "ABC" even if that one has id 7.
  TSDBSessionNamedObject* existing = object->ObjectID == -1
                                         ? FindNamedObjectByName(object->Name)
                                         : FindNamedObjectByID(object->ObjectID);
  if (existing != nullptr) {
    auto it = std::find_if(NamedObjects.begin(), NamedObjects.end(),
                           [existing](const auto& p) { return p.get() == existing; });
    // Frees the old object, so pointers a finder returned for it dangle from here on.
    if (it != NamedObjects.end()) NamedObjects.erase(it);
  }
  NamedObjects.push_back(std::move(object));
}

TSDBSessionNamedObject* TSDBBaseSession::FindNamedObjectByName(std::string_view name) {
  for (const auto& object : NamedObjects)
    if (SameNameIgnoreCase(object->Name, name)) return object.get();
  return nullptr;
}

// Asking for -1 gives the first object without an id.
TSDBSessionNamedObject* TSDBBaseSession::FindNamedObjectByID(int32_t object_id) {
  for (const auto& object : NamedObjects)
    if (object->ObjectID == object_id) return object.get();
  return nullptr;
}

void TSDBBaseSession::ForgetNamedObjects(const std::vector<int32_t>& object_ids) {
  std::erase_if(NamedObjects, [&](const auto& object) {
    // Objects without an id stay, even if the list contains -1.
    return object->ObjectID != -1 &&
           std::find(object_ids.begin(), object_ids.end(), object->ObjectID) != object_ids.end();
  });
}

void TSDBBaseSession::CheckInTransaction() const {
  if (!InTransaction) SdbRaise(Err::kNotInTransaction);
}

}  // namespace sdb
