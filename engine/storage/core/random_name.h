// Random names for temporary objects (temporary index definitions and the like).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sdb {

// `prefix` followed by the decimal text (no leading zeros) of a random number 0..999999.
// Each thread draws from its own generator, seeded from std::random_device.  Callers that need
// a unique name draw again while the name is taken.
std::string MakeRandomName(std::string_view prefix);

// A seed for a new generator of some object: drawn from a generator of the thread that the
// system's entropy source seeded once (that source costs a system call and more each time it
// is asked, too much for an object made per connection or per working table).
uint32_t NewRandomSeed();

}  // namespace sdb
