#pragma once
// A run host whose options stay as the test set them.

#include "state/run_host.h"

namespace kelvra::test {

class FixedOptionsHost : public RunHost {
 public:
  RunOptions CurrentOptions() override { return options; }
  void YieldPoint() override { ++yields; }
  RunOptions options;
  int yields = 0;
};

}  // namespace kelvra::test
