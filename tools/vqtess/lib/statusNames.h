// Status codes by name, for the host's failure lines. The table is made at
// configure time from the names in src/support/statusCodes.h (every
// `constexpr int32_t kName` there), so a code added to that header is named
// here without anyone writing it twice.
//
// A number that carries several meanings has one code and aliases
// (`kAlias = kCode` in the header). A status record carries the number and
// its source and line, not the name the raising site wrote, so the host
// names such a number by its code and lists the aliases with it, unless
// the module's sources tell which name that site wrote (siteStatusName).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nVqtess {

struct tStatusName {
  int32_t code;
  const char* name;
  bool alias;  // another name for the number of the code declared above it
};

// The name of the number's code ("kErrVersionTooNew"), never an alias's, or
// null when the table has none.
const char* statusName(int32_t code);

// The number's code and its aliases, in the header's order:
// "kErrVersionTooNew", "kErrHardwareTimeout, alias kErrCDIInputTimerStatusBit15",
// "kErrHWTSPWaitTimedOut, aliases kErrChangeDetectionTimedOut, ..."; empty
// when the table has none.
std::string statusNameWithAliases(int32_t code);

// The name the raising site `site` (a status record's source, "tLintelQTM3ChangeDetectionPrimitive")
// wrote for a shared number, when the module's sources tell it: the one
// name of that number the site's source uses, if it is an alias. Null
// otherwise.
const char* siteStatusName(int32_t code, std::string_view site);

// The whole table, in the header's order.
std::span<const tStatusName> statusNameTable();

}  // namespace nVqtess
