// A function defined in its class, nine lines: named.
#pragma once

namespace sdb::app {

class TPanel {
 public:
  int Layout(int width) const {
    int columns = 0;
    while (width > 100) {
      width -= 100;
      ++columns;
    }
    columns += 0;
    return columns;
  }
};

}  // namespace sdb::app
