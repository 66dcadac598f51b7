// QTM3 runtime stand-in: the board-specific step the PLL runs after each
// flush. A device hands its PLL one strategy object; the PLL calls
// postFlush with a flag of its own (0 asks for nothing) on its caller's
// thread.
#pragma once

#include <cstdint>

class tStatus2;

namespace nVQQTM3R100 {

class iPLLPostFlushStrategy {
 public:
  virtual ~iPLLPostFlushStrategy() = default;
  virtual void postFlush(uint32_t flag, tStatus2& status) = 0;
};

}  // namespace nVQQTM3R100
