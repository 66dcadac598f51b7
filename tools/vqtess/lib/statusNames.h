// Status codes by name, for the host's failure lines. The table is made at
// configure time from the names in src/support/statusCodes.h (every
// `constexpr int32_t kName` there), so a code added to that header is named
// here without anyone writing it twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nVqtess {

struct tStatusName {
  int32_t code;
  const char* name;
};

// The name of the code ("kErrVersionTooNew"), or null when the table has
// none. Where two names share a value the one listed first answers.
const char* statusName(int32_t code);

// The whole table, in the header's order.
std::span<const tStatusName> statusNameTable();

}  // namespace nVqtess
