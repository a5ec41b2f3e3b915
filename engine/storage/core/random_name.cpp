/*
 * Draws random numbers for names and seeds from two separate generators per thread, each seeded
 * once on its first use in that thread.
 */
#include "engine/storage/core/random_name.h"

#include <random>

namespace sdb {

std::string MakeRandomName(std::string_view prefix) {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> number(0, 999999);
  std::string name(prefix);
  name += std::to_string(number(generator));
  return name;
}

uint32_t NewRandomSeed() {
  thread_local std::mt19937 seeds{std::random_device{}()};
  return static_cast<uint32_t>(seeds());
}

}  // namespace sdb
