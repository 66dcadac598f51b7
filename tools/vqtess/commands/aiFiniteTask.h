// The built-in finite software-timed AI task behind `vqtess task ai-finite`.
#pragma once

#include "../command.h"

namespace nVqtess {

tOutcome runAIFiniteTask(tContext& context);

}  // namespace nVqtess
