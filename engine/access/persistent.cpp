/*
 * Dispatches an assignment from target to source; the base AssignTo hands an unsupported pair back
 * to the target as an error.
 */
#include "engine/access/persistent.h"

#include <string>

#include "engine/storage/core/platform_error.h"

namespace sdb {

void TPersistent::Assign(const TPersistent* source) {
  // AssignError does not return, so a null source never reaches the call below.
  if (source == nullptr) AssignError(nullptr);
  source->AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& target) const { target.AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  const std::string source_name =
      source != nullptr ? std::string(source->ClassName()) : std::string("nil");
  throw EConvertError("Cannot assign a " + source_name + " to a " + std::string(ClassName()));
}

}  // namespace sdb
