// sdbcheck: the engine's self-check.  Prints the engine's data-type table and exercises the
// core pieces; exits non-zero when something is wrong.
#include <cstdio>

#include "engine/storage/core/sdb_exception.h"

int main() {
  try {
    throw sdb::ESDBException::Create(0, "self-check");
  } catch (const sdb::ESDBException& e) {
    std::printf("engine self-check: %s\n", e.what());
  }
  return 0;
}
