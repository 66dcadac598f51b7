/*
 * Turns watchdog operations into requests to the device. Each sending method first passes
 * usable(), then packs its arguments and goes through call(), which supplies the reserver, object
 * and transport. Apart from the group count fixed at construction, no watchdog state is kept here,
 * so results show only in the status.
 */
#include "braid/digital/tBraidWatchdogHardware.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

constexpr uint32_t kLinesPerGroup = 8;

}  // namespace

// The group count is stored before it is checked, so hardware refused here still fails usable()
// later on.
tBraidWatchdogHardware::tBraidWatchdogHardware(iMessageDispatcher* transport, iBTIDPool* pool, uint32_t port0Groups,
                                               tStatus2& status)
    : _transport(transport), _port0Groups(port0Groups) {
  if (failed(status)) return;
  if (port0Groups > kMaxPort0Groups) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  // On a failed status, too many groups or a missing pool, the reserver stays null and the
  // destructor has nothing to give back.
  if (pool != nullptr) _reserver = makeAttachedReserver(pool, kSource, status);
}

tBraidWatchdogHardware::~tBraidWatchdogHardware() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

// An earlier failure is passed over without a new error. Five groups would need a shift of 8 * 4 =
// 32 bits, one past the u32 mask.
bool tBraidWatchdogHardware::usable(tStatus2& status) const {
  if (failed(status)) return false;
  // Shifts of 8k past the u32 masks would be undefined: such a port is
  // refused whole.
  if (_port0Groups > kMaxPort0Groups) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return false;
  }
  return true;
}

void tBraidWatchdogHardware::call(const tRequestShape& request, tStatus2& status) {
  // The reply reader is empty because no operation here takes a value from the reply.
  reservedCall(_reserver, kObjectId, _transport, request, tReplyReader{}, status);
}

void tBraidWatchdogHardware::applyExpiryMasks(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                                              const tWatchdogTargetList& portTargets,
                                              const tWatchdogLineCounts& lineCounts,
                                              const tWatchdogTargetList& port0Extra,
                                              const tWatchdogTargetList& port1Extra, tStatus2& status) {
  // The group count held here plays no part; the port layout comes from the caller's line counts.
  applyWatchdogExpiryMasks(table, entryCount, portTargets, lineCounts, port0Extra, port1Extra, kSource, status);
}

void tBraidWatchdogHardware::setEnabled(uint32_t enable, tStatus2& status) {
  if (!usable(status)) return;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kWatchdog, enable != 0 ? kEnableMethod : kDisableMethod), status);
}

// The return is 0 on success and on failure alike, so callers must look at the status.
uint32_t tBraidWatchdogHardware::setTimeout(uint32_t count, tStatus2& status) {
  if (!usable(status)) return 0;
  tBraidArguments<uint32_t> arguments(count);
  call(arguments.request(nBraidClass::kWatchdog, kSetValueMethod), status);
  return 0;
}

void tBraidWatchdogHardware::writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                                               tStatus2& status) {
  if (!usable(status)) return;
  if (table == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Every group read below must be in the caller's table.
  if (entryCount < _port0Groups + kPfiGroups) {
    // With four port-0 groups the table needs at least 4 + 2 = 6 entries. A longer one is accepted
    // and its extra entries are ignored.
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  uint32_t lines = 0, tristated = 0, driveHigh = 0;
  for (uint32_t k = 0; k < _port0Groups; ++k) {
    // Each byte is widened to u32 before the shift, so group 3's top bit reaches bit 31 without
    // passing through a signed int. Groups 0x0F and 0x81 give 0x810F.
    lines |= uint32_t{table[k].participating} << (kLinesPerGroup * k);
    tristated |= uint32_t{table[k].tristated} << (kLinesPerGroup * k);
    driveHigh |= uint32_t{table[k].driveHigh} << (kLinesPerGroup * k);
  }
  // The PFI entries directly follow port 0's, so their position moves with the group count: with
  // three groups they are entries 3 and 4.
  const tWatchdogExpiryEntry& low = table[_port0Groups];
  const tWatchdogExpiryEntry& high = table[_port0Groups + 1];
  auto pfi = [](uint8_t highByte, uint8_t lowByte) { return static_cast<uint16_t>(highByte << 8 | lowByte); };
  // The type list fixes the argument order and widths of the request: three u32 masks for port 0,
  // then three u16 masks for PFI. It must change together with the values below.
  tBraidArguments<uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t> arguments(
      lines, tristated, driveHigh, pfi(high.participating, low.participating), pfi(high.tristated, low.tristated),
      pfi(high.driveHigh, low.driveHigh));
  call(arguments.request(nBraidClass::kWatchdog, kExpiryTableMethod), status);
}

uint32_t tBraidWatchdogHardware::service(tStatus2& status) {
  if (!usable(status)) return 0;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kWatchdog, kPetMethod), status);
  return 0;
}

void tBraidWatchdogHardware::resetState(tStatus2& status) {
  if (!usable(status)) return;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kWatchdog, kClearExpiryMethod), status);
}

uint32_t tBraidWatchdogHardware::startTimer(uint32_t parameter, tStatus2& status) {
  if (!usable(status)) return 0;
  if (parameter > kMaxTimerParameter) return static_cast<uint32_t>(status.getCode());
  // The parameter is only range-checked and not sent: 0 and 7 produce the same request.
  tBraidArguments<uint8_t> arguments(uint8_t{1});
  call(arguments.request(nBraidClass::kWatchdog, kArmMethod), status);
  return 0;
}

uint32_t tBraidWatchdogHardware::stopTimer(tStatus2& status) {
  if (!usable(status)) return 0;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kWatchdog, kDisarmMethod), status);
  return 0;
}

// This is also the smallest table writeExpiryStates accepts. It skips usable(), so an oversized
// port still reports its count.
uint32_t tBraidWatchdogHardware::getGroupCount(tStatus2& status) {
  if (failed(status)) return 0;
  return _port0Groups + kPfiGroups;
}

}  // namespace nVQTESSP100
