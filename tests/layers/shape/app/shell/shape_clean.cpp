// Twenty lines, the most a source may have under the trial's limits, with a
// function of eight lines, the most a function may have: neither is named.
#include <vector>

namespace sdb::app {

class TClean {
 public:
  int Run(const std::vector<int>& values) const;
};

int TClean::Run(const std::vector<int>& values) const {
  int total = 0;
  auto add = [&](int value) {
    total += value;
  };
  for (int value : values) add(value);
  return total;
}
}  // namespace sdb::app
