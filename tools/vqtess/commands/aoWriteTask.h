// The built-in immediate AO write task behind `vqtess task ao-write`.
#pragma once

#include "../command.h"

namespace nVqtess {

tOutcome runAOWriteTask(tContext& context);

}  // namespace nVqtess
