// TPersistent: the dataset framework's base of objects that can copy their settings from
// another object (property objects of components, definition lists).
//
// `Assign` (source) lets the source copy itself into this object (`AssignTo`); a class that
// knows how to take a source of some class overrides `Assign`, a class that knows how to give
// itself to some target overrides `AssignTo`.  When neither side knows the pair the framework's
// assignment error is raised: EConvertError "Cannot assign a %s to a %s" with the source's class
// name ("nil" without a source) and the target's.
//
// Plain objects: no locking; copying them by assignment is what Assign is for, so the C++ copy
// operations are deleted.
#pragma once

#include <string_view>

namespace sdb {

class TPersistent {
 public:
  TPersistent() = default;
  virtual ~TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  // Takes the settings of `source` (null: the assignment error).  Raises EConvertError
  // (platform_error.h) when the two classes cannot be assigned.
  virtual void Assign(const TPersistent* source);
  // The framework's class name, used in the assignment error.
  virtual std::string_view ClassName() const { return "TPersistent"; }

 protected:
  // Copies this object into `target`; the base raises the assignment error.
  virtual void AssignTo(TPersistent& target) const;
  // EConvertError "Cannot assign a <source class or nil> to a <this class>".
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace sdb
