// The one reading of a number taken from outside text, shared by the task
// harness and the host program (which re-exports it from its lib/numbers):
// decimal digits, or 0x / 0X and hex digits, within [minimum, maximum].
// Nothing else: no sign, no spaces, no octal (leading zeros are decimal), no
// suffix. A refusal of such a number reads the same wherever it is made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nTaskHarness {

// False, value untouched, for anything but such a number within the bounds.
bool parseBounded(std::string_view text, uint64_t minimum, uint64_t maximum, uint64_t& value);

// "1 to 100000": a range as help and refusals show it.
std::string rangeText(uint64_t minimum, uint64_t maximum);

// "not a number from 0 to 64: 'abc'", with the text as the caller shows
// outside text (quoted and bounded).
std::string numberRefusal(uint64_t minimum, uint64_t maximum, const std::string& shownText);

}  // namespace nTaskHarness
