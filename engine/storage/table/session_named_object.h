// Named session objects: values a session keeps for itself between statements, such as the
// last value it took from an autoincrement sequence.  The session owns them.
#pragma once

#include <cstdint>
#include <string>

namespace sdb {

class TSDBSessionNamedObject {
 public:
  TSDBSessionNamedObject() = default;
  TSDBSessionNamedObject(int32_t object_id, std::string name)
      : ObjectID(object_id), Name(std::move(name)) {}
  virtual ~TSDBSessionNamedObject() = default;
  TSDBSessionNamedObject(const TSDBSessionNamedObject&) = delete;
  TSDBSessionNamedObject& operator=(const TSDBSessionNamedObject&) = delete;

  int32_t ObjectID = -1;  // -1 = the object is keyed by Name
  std::string Name;       // at most 255 characters
};

// The last value one session took from one autoincrement sequence; ObjectID is the object id
// of the field definition the sequence belongs to.
class TSDBSessionNamedObjectSequenceValue : public TSDBSessionNamedObject {
 public:
  TSDBSessionNamedObjectSequenceValue() = default;
  TSDBSessionNamedObjectSequenceValue(int32_t object_id, std::string name, int64_t value)
      : TSDBSessionNamedObject(object_id, std::move(name)), Value(value) {}

  int64_t Value = 0;
};

// A class without fields or operations of its own; kept so that session components share one
// base type.
class TSDBSessionComponentManager {};

}  // namespace sdb
