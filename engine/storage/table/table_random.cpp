#include "engine/storage/table/table_random.h"

#include <mutex>
#include <random>

namespace sdb {

namespace {

struct RandomState {
  std::mutex mutex;
  std::minstd_rand engine;
  std::function<int32_t(int32_t)> source;
};

RandomState& State() {
  static RandomState state;
  return state;
}

}  // namespace

int32_t TableRandom(int32_t range) {
  RandomState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.source) return state.source(range);
  // A value below 2147483647, reduced to the range.
  return static_cast<int32_t>(state.engine() % static_cast<uint32_t>(range));
}

void SetTableRandomSource(std::function<int32_t(int32_t range)> source) {
  RandomState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.source = std::move(source);
}

}  // namespace sdb
