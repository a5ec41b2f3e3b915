/*
 * Draws come from one process-wide generator, or from a replacement source when one is set; a
 * single mutex guards both, so threads take turns.
 */
#include "engine/storage/table/table_random.h"

#include <random>

#include "engine/platform/mutex.h"

namespace sdb {

namespace {

struct RandomState {
  platform::Mutex mutex;
  // Default-seeded, so each run of the process starts the same sequence.
  std::minstd_rand engine GUARDED_BY(mutex);
  std::function<int32_t(int32_t)> source GUARDED_BY(mutex);
};

RandomState& State() {
  static RandomState state;
  return state;
}

}  // namespace

int32_t TableRandom(int32_t range) {
  RandomState& state = State();
  platform::MutexLock lock(state.mutex);
  if (state.source) return state.source(range);
  // A value below 2147483647, reduced to the range.
  return static_cast<int32_t>(state.engine() % static_cast<uint32_t>(range));
}

void SetTableRandomSource(std::function<int32_t(int32_t range)> source) {
  RandomState& state = State();
  platform::MutexLock lock(state.mutex);
  state.source = std::move(source);
}

}  // namespace sdb
