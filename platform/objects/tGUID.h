// Object broker stand-in: the 16-byte identifier of devices and modules,
// held as four 32-bit words.
#pragma once

#include <cstdint>

namespace nVQJEX100 {

struct tGUID {
  uint32_t words[4] = {};

  constexpr bool isNull() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
  friend constexpr bool operator==(const tGUID& a, const tGUID& b) {
    return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] &&
           a.words[3] == b.words[3];
  }
};

static_assert(sizeof(tGUID) == 16);

}  // namespace nVQJEX100

using nVQJEX100::tGUID;
