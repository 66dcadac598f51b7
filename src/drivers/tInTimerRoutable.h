// The routable of the input timer embedded in the AI block: route writes
// reach the fields of its registers (ids 0..21). A write that reaches no
// register, no field or a field too narrow for its value is reported like
// on every other routable, so a route that programmed nothing never passes
// for one that did.
#pragma once

#include "drivers/tRegisterMapRoutable.h"
#include "regmaps/qtm3/tInTimer.h"

namespace nVQTESSL100 {

class tInTimerRoutable final : public tRegisterMapRoutable<tInTimer, 22> {
 public:
  explicit tInTimerRoutable(tInTimer* timer) : tRegisterMapRoutable(timer) {}
};

}  // namespace nVQTESSL100
