// Random numbers of the windows (the temporary "TEMP" document numbers), behind a seam a test
// replaces with fixed answers.
#pragma once

#include <QRandomGenerator>
#include <cstdint>

namespace sdb::app {

class IRandom {
 public:
  virtual ~IRandom() = default;
  // A number in [0, bound); 0 when bound <= 0.
  virtual int32_t Next(int32_t bound) = 0;
};

class TSystemRandom : public IRandom {
 public:
  int32_t Next(int32_t bound) override {
    return bound <= 0 ? 0 : static_cast<int32_t>(QRandomGenerator::global()->bounded(bound));
  }
};

}  // namespace sdb::app
