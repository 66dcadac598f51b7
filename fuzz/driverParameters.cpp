// The module's driver parameters are registry values: whatever an installer,
// an administrator or another program left under the service's Parameters
// key. Over arbitrary values (any type, any length, any bytes; the key or the
// value missing; the name in another case; opens and queries that fail)
// this runs the provider's read and the module-wide parameter object's
// query, twice, with the value changed in between; and the key path the
// provider builds for an arbitrary module tag.
//
// Input: byte 0 flags (bit 0 the key exists, bit 1 the value exists, bits
// 2-3 the value's name: as the module asks, in lower case, longer, shorter;
// bit 4 opens fail, bit 5 queries fail, bit 6 the key path in upper case);
// the open and query failures (a selector each: a platform code or a word
// that follows); then twice a value (type word, length 0 to 31, bytes); then
// the module tag (up to 40 bytes, up to the first zero).
//
// What must hold: a value is taken exactly when it is a DWORD of four bytes,
// and then as stored; a missing key or value is 0 without a status; another
// type is refused (kErrNotAllowed), a failing registry reported
// (kErrSystemError); the object records what it read and sees a change at
// once; nothing reads outside the value or leaks, no key stays open.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzInput.h"
#include "harness/faults.h"
#include "hob/memory.h"
#include "kernel/registry.h"
#include "support/status.h"
#include "toolbox/driverParameters.h"

namespace {

using nFuzzInput::broken;
using nFuzzInput::tReader;

constexpr const char* kKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters";
constexpr const char* kNames[] = {"DisableAutoUpdate", "disableautoupdate", "DisableAutoUpdates", "DisableAutoUpdat"};
constexpr const WCHAR kAsked[] = u"DisableAutoUpdate";

struct tValue {
  uint32_t type;
  std::vector<uint8_t> data;
};

tValue readValue(tReader& in) {
  tValue value;
  const uint8_t pick = in.byte();
  value.type = pick < 0xC0 ? REG_DWORD : (pick < 0xF0 ? pick % 12u : in.word());
  value.data.resize(in.byte() % 32);
  for (uint8_t& b : value.data) b = in.byte();
  return value;
}

NTSTATUS readFailure(tReader& in) {
  constexpr NTSTATUS kCodes[] = {kStatusAccessDenied, kStatusObjectNameNotFound, kStatusInvalidHandle,
                                 kStatusBufferTooSmall, kStatusInvalidParameter};
  const uint8_t pick = in.byte();
  if (pick < 5) return kCodes[pick];
  // Any other failure the platform may give: an error or warning code.
  return static_cast<NTSTATUS>(in.word() | 0x80000000u);
}

struct tExpected {
  bool taken = false;
  uint32_t value = 0;
  int32_t code = 0;
};

tExpected expected(bool keyThere, bool valueThere, bool nameMatches, NTSTATUS openFailure, NTSTATUS queryFailure,
                   const tValue& value) {
  tExpected e;
  if (openFailure != 0) {
    if (openFailure != kStatusObjectNameNotFound) e.code = kErrSystemError;
    return e;
  }
  if (!keyThere) return e;
  if (queryFailure != 0) {
    // A query that reports overflow still has an answer of the wrong shape.
    if (queryFailure == kStatusBufferOverflow) e.code = kErrNotAllowed;
    else if (queryFailure != kStatusObjectNameNotFound) e.code = kErrSystemError;
    return e;
  }
  if (!valueThere || !nameMatches) return e;
  if (value.type != REG_DWORD || value.data.size() != sizeof(uint32_t)) {
    e.code = kErrNotAllowed;
    return e;
  }
  e.taken = true;
  std::memcpy(&e.value, value.data.data(), sizeof e.value);
  return e;
}

void checkKeyPath(const std::string& tag) {
  WCHAR* path = tRegistryDriverParametersDataProvider::buildKeyPath(tag.c_str());
  std::string stem = tag;
  if (!stem.empty() && (stem.back() == 'k' || stem.back() == 'u')) stem.pop_back();
  const std::string want = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\" + stem + "k\\Parameters";
  if (path == nullptr) broken();  // a short tag always has a path
  size_t i = 0;
  for (; path[i] != 0; ++i)
    if (i >= want.size() || path[i] != static_cast<WCHAR>(static_cast<unsigned char>(want[i]))) broken();
  if (i != want.size()) broken();
  _memDelete(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tReader in{data, size};
  const int64_t liveBefore = nPlatformHarness::tAllocationFaults::liveTotal();
  const uint8_t flags = in.byte();
  const bool keyThere = (flags & 1) != 0;
  const bool valueThere = (flags & 2) != 0;
  const uint32_t nameKind = flags >> 2 & 3;
  const NTSTATUS openFailure = (flags & 16) != 0 ? readFailure(in) : 0;
  const NTSTATUS queryFailure = (flags & 32) != 0 ? readFailure(in) : 0;
  std::string key = kKey;
  if ((flags & 64) != 0)
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const tValue first = readValue(in);
  const tValue second = readValue(in);
  std::string tag;
  for (size_t i = 0; i < 40; ++i) {
    const uint8_t c = in.byte();
    if (c == 0) break;
    tag.push_back(static_cast<char>(c));
  }

  {
    nPlatformHarness::tRegistryScope registry;
    auto place = [&](const tValue& value) {
      if (keyThere) nPlatformHarness::tRegistry::createKey(key.c_str());
      if (keyThere && valueThere)
        nPlatformHarness::tRegistry::setValue(key.c_str(), kNames[nameKind], value.type, value.data.data(),
                                              value.data.size());
    };
    nPlatformHarness::tRegistry::failOpensWith(openFailure);
    nPlatformHarness::tRegistry::failQueriesWith(queryFailure);
    const bool nameMatches = nameKind <= 1;

    place(first);
    const tExpected one = expected(keyThere, valueThere, nameMatches, openFailure, queryFailure, first);
    uint32_t value = 0xA5A5A5A5;
    tStatus2 status;
    const bool taken =
        tRegistryDriverParametersDataProvider::moduleInstance().read(kModuleComponent, kAsked, value, status);
    if (taken != one.taken || status.getCode() != one.code) broken();
    if (one.code == 0 && value != one.value) broken();
    if (nPlatformHarness::tRegistry::openHandles() != 0) broken();

    tGlobalDriverParametersImpl parameters;
    if (parameters.constructionStatus().code != 0) broken();
    for (const tValue* now : {&first, &second}) {
      place(*now);
      const tExpected e = expected(keyThere, valueThere, nameMatches, openFailure, queryFailure, *now);
      uint32_t got = 0xA5A5A5A5;
      tStatus2 queried;
      parameters.getDisableAutoUpdate(got, queried);
      if (queried.getCode() != e.code) broken();
      uint32_t recorded = 0;
      if (e.code == 0 && (got != e.value || !parameters.lastRecorded(kAsked, recorded) || recorded != e.value))
        broken();
      if (nPlatformHarness::tRegistry::openHandles() != 0) broken();
    }
  }
  checkKeyPath(tag);
  if (nPlatformHarness::tAllocationFaults::liveTotal() != liveBefore) broken();
  return 0;
}
