// Numbers and versions as the host reads them from outside text (board
// lists, task scripts, arguments).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "boundedNumber.h"
#include "hob/version.h"

namespace nVqtess {

// The one reading of a number the host takes from outside text, shared with
// the task harness (boundedNumber.h): decimal digits, or 0x / 0X and hex
// digits, within [minimum, maximum]; nothing else. False, value untouched,
// for anything else. numberRefusal says so in the one format.
using nTaskHarness::numberRefusal;
using nTaskHarness::parseBounded;
using nTaskHarness::rangeText;

// parseBounded up to 0xFFFFFFFF.
bool parseU32(std::string_view text, uint32_t& value);

// A decimal with at most three decimals ("10", "0.1", "2.505") in
// thousandths, at most `maximum` thousandths; no sign, no exponent.
bool parseMilli(std::string_view text, uint64_t maximum, uint64_t& milli);


// The longest version argument read ("255.15.15f4095" or "0xFFFFFFFF" are far
// shorter); anything longer is refused before it is looked at.
inline constexpr size_t kMaxVersionText = 32;

// A version as its text ("25.0.1f5") or its 32-bit value ("0x1901C005",
// decimal too). False, version untouched, for anything else.
bool parseVersion(std::string_view text, tSSVersion& version);

// The text form when it reads back as the same value, else the value in hex
// ("0x1901D005": phase values between two letters have no text of their
// own). parseVersion(formatVersion(v)) gives v for every v.
std::string formatVersion(tSSVersion version);

}  // namespace nVqtess
