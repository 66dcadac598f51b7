// Driver-framework stand-in: the codes the framework itself raises and how
// it raises them. The module names the same values in its own codes header;
// callers compare against them (a busy pool is skipped, not reported).
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQWEG100 {

inline constexpr const char* kFrameworkComponent = "vqzypkk";

// A reservation strategy's one owner already holds the resource.
inline constexpr int32_t kFrameworkResourceBusy = -50103;
// No pool is registered under the identifier.
inline constexpr int32_t kFrameworkNoSuchResource = -88700;
// A pool is already registered under an equal identifier.
inline constexpr int32_t kFrameworkResourceAlreadyAdded = -88701;
// A release of a reservation the caller does not hold.
inline constexpr int32_t kFrameworkNotReserved = -88702;
// The framework's resource pool is not running (no instance).
inline constexpr int32_t kFrameworkNotRunning = -88703;
// A reserved leaf holds no resource, or the records of a reservation
// conflict.
inline constexpr int32_t kFrameworkLeafWithoutResource = -88708;
// The codes every component raises the same way.
inline constexpr int32_t kFrameworkValueTooLarge = -50005;
inline constexpr int32_t kFrameworkMissingObject = -50004;
inline constexpr int32_t kFrameworkOutOfMemory = -50352;
inline constexpr int32_t kFrameworkWrongClass = -89000;
// A parameter block was read or written past its end (a warning: the
// supervisor decides what a short block means).
inline constexpr int32_t kFrameworkBlockTooShort = 88800;

// Runtime primitive id of a settings record that names no supervisor.
inline constexpr uint32_t kNoRuntimePrimitiveID = 0xFFFFFFFF;

inline bool frameworkFailed(const tStatus2& status) { return status.isFatal(); }
inline bool frameworkFailed(int32_t status) { return status < 0; }

inline void frameworkRaise(tStatus2& status, int32_t code, const char* file, uint32_t line) {
  status.setCode(code, kFrameworkComponent, file, line);
}
inline void frameworkRaise(int32_t& status, int32_t code) {
  if (statusMergeTakes(status, code)) status = code;
}

}  // namespace nVQWEG100
