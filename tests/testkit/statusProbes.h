// What a test reads off a status (where it was raised) and the status that
// already holds an error, as every operation may be handed one.
#pragma once

#include <cstdint>
#include <string>

#include "status/tStatus2.h"

namespace nTestStatus {

inline std::string fileOf(const tStatus2& status) {
  return status.getImplementation() != nullptr ? status.getImplementation()->getFile() : "";
}
inline uint32_t lineOf(const tStatus2& status) {
  return status.getImplementation() != nullptr ? status.getImplementation()->getLine() : 0;
}
inline std::string componentOf(const tStatus2& status) {
  return status.getImplementation() != nullptr ? status.getImplementation()->getComponent() : "";
}
// "file:line", or "" for a status that holds no details.
inline std::string whereOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  return impl == nullptr ? "" : std::string(impl->getFile()) + ":" + std::to_string(impl->getLine());
}

// The description a status carries (a device named in it, say), or "".
inline std::string descriptionOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  return impl != nullptr && impl->getDescription() != nullptr ? impl->getDescription() : "";
}

// Raised "earlier", so that a test can tell the held error from one the
// operation under test raises.
inline void fail(tStatus2& status, int32_t code = -50150) { status.setCode(code, "vqtesslk", "earlier", 1); }

}  // namespace nTestStatus
