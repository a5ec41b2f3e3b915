// The pseudo-random numbers the constraint manager draws for the suffixes that keep generated
// constraint names apart.  Thread-safe.  Tests may replace the source.
#pragma once

#include <cstdint>
#include <functional>

namespace sdb {

// A number in 0 .. range - 1.  REQUIRES: range > 0.
int32_t TableRandom(int32_t range);

// Replaces the source (an empty function restores the built-in generator).  For tests.
void SetTableRandomSource(std::function<int32_t(int32_t range)> source);

}  // namespace sdb
