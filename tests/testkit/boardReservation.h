// What a task's reservation of one resource of a board gets from the
// framework's resource pool, as the driver tests ask it.
#pragma once

#include <cstdint>

#include "framework/identifiers.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"

namespace nTestSupport {

// The code of a reservation of the board's resource `name`, index
// `index` (0: granted, and given back at once).
inline int32_t boardReservationCode(tResourcePool& pool, iRuntimeFacade* owner, const tGUID& board, const char* name,
                                    uint32_t index = 0) {
  tGeneralIdentifier id(board, name, index);
  tStatus2 status;
  if (pool.reserveResource(id, owner, status) != nullptr) {
    tStatus2 release;
    pool.releaseResource(id, owner, release);
  }
  return status.getCode();
}

}  // namespace nTestSupport
