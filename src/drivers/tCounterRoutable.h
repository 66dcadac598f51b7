// The routable of one QTM3 counter: route writes reach the fields of that
// counter's registers (ids 0..27). One per counter, counter 0 first.
#pragma once

#include "drivers/tRegisterMapRoutable.h"
#include "regmaps/qtm3/tCounter.h"

namespace nVQTESSL100 {

class tCounterRoutable final : public tRegisterMapRoutable<tCounter, 28> {
 public:
  explicit tCounterRoutable(tCounter* counter) : tRegisterMapRoutable(counter) {}
};

}  // namespace nVQTESSL100
