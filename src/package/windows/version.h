// The module's interface versions and the range check other components run
// against them.
#pragma once

#include <cstdint>

#include "hob/version.h"

namespace nVQTESSL100 {

inline constexpr uint32_t kCurrentVersion = 0x1901C005;
inline constexpr uint32_t kOldestCompatibleVersion = 0x02004000;

// The status is neither read nor written.
tSSVersion getCurrentVersion(int32_t& status);
tSSVersion getOldestCompatibleVersion(int32_t& status);

// The answer is the status, a plain code as the platform's version calls
// hand it: kErrInvalidArgument when the desired maximum is below the desired
// minimum, kErrVersionTooOld when the maximum is older than the oldest
// compatible version, kErrVersionTooNew when the minimum is newer than the
// current one, else 0. A warning already held survives a passing range; an error
// held on entry leaves everything as it is. A failing range is traced.
void compareVersion(const tSSVersion& desiredMaximum, const tSSVersion& desiredMinimum, int32_t& status,
                    const char* component);

}  // namespace nVQTESSL100
