#pragma once
// A run host whose options stay as the test set them.

#include <functional>

#include "state/run_host.h"

namespace kelvra::test {

class FixedOptionsHost : public RunHost {
 public:
  RunOptions CurrentOptions() override { return options; }
  void YieldPoint() override {
    ++yields;
    if (onYield) {
      onYield();
    }
  }
  RunOptions options;
  int yields = 0;
  std::function<void()> onYield;  // a look at the run's files at each yield
};

}  // namespace kelvra::test
