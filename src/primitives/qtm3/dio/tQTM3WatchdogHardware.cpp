/*
 * Decodes expiry-state tables into register codes, drive levels and port masks, and runs the
 * watchdog's enable, timeout, service, reset and timer register sequences. Both users of a table
 * build on watchdogGroupStates: writeExpiryStates programs the DO and trigger blocks, while
 * applyWatchdogExpiryMasks hands masks to the ports. Either way port 0's groups are consumed first
 * and the PFI groups follow at the next entry. The register operations pass the usable gate, then
 * carry the caller's status through the whole sequence, so it tells at the end whether the
 * sequence succeeded.
 */
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"

#include "staticdigital/qtm3WatchdogCommands.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3WatchdogHardware";

constexpr uint32_t kLinesPerGroup = 8;
constexpr uint32_t kPort0Lines = 32;
constexpr uint32_t kPfiLines = 16;

constexpr uint32_t kCodeTristated = 2;
constexpr uint32_t kCodeActs = 3;

// Rounds up, so a partly filled group still needs a table entry: 9 lines give (9 + 7) / 8 = 2
// groups, 0 lines give none.
constexpr uint32_t groupsOf(uint32_t lines) { return (lines + kLinesPerGroup - 1) / kLinesPerGroup; }

struct tPortMasks {
  uint32_t affected = 0;
  uint32_t driven = 0;
};

tPortMasks masksOf(const tWatchdogExpiryEntry* groups, uint32_t count) {
  tPortMasks masks;
  for (uint32_t k = 0; k < count; ++k) {
    const tWatchdogGroupStates states = watchdogGroupStates(groups[k]);
    masks.affected |= uint32_t{states.affected} << (kLinesPerGroup * k);
    masks.driven |= uint32_t{states.driven} << (kLinesPerGroup * k);
  }
  return masks;
}

void handTo(iWatchdogExpiryTarget* target, const tPortMasks& masks, tStatus2& status) {
  if (target != nullptr) target->setExpiryMasks(masks.affected, masks.driven, status);
}

}  // namespace

tWatchdogGroupStates watchdogGroupStates(const tWatchdogExpiryEntry& entry) {
  tWatchdogGroupStates states{};
  for (uint32_t line = 0; line < kLinesPerGroup; ++line) {
    const uint32_t bit = 1u << line;
    if ((entry.participating & bit) == 0) continue;
    // Tristate is tested first, so a line marked both tristated and driven gets code 2.
    const uint32_t code = (entry.tristated & bit) != 0 ? kCodeTristated : kCodeActs;
    states.codes = static_cast<uint16_t>(states.codes | (code << (2 * line)));
  }
  states.levels = static_cast<uint8_t>(entry.driven & entry.driveHigh);
  states.affected = static_cast<uint8_t>(entry.participating & (entry.tristated | entry.driven));
  states.driven = static_cast<uint8_t>(entry.participating & entry.driven);
  return states;
}

tQTM3WatchdogHardware::tQTM3WatchdogHardware(tBrdServices* services, tDO* outputs, tTriggers* triggers,
                                             uint32_t port0Groups, uint32_t groupCount)
    : _services(services), _do(outputs), _triggers(triggers), _port0Groups(port0Groups), _groupCount(groupCount) {}

bool tQTM3WatchdogHardware::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_services == nullptr || _do == nullptr || _triggers == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  // The bound on port-0 groups also keeps writeExpiryStates inside its fixed arrays of 32 codes
  // and 4 levels.
  if (_port0Groups > kMaxPort0Groups || _groupCount != _port0Groups + kPfiGroups) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return false;
  }
  return true;
}

// The checks all come before the first handover, so a refused call leaves the targets' masks as
// they were. With 32 and 16 lines the table needs 4 + 2 = 6 entries, and the PFI port starts at
// entry 4.
void applyWatchdogExpiryMasks(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                              const tWatchdogTargetList& portTargets, const tWatchdogLineCounts& lineCounts,
                              const tWatchdogTargetList& port0Extra, const tWatchdogTargetList& port1Extra,
                              const char* source, tStatus2& status) {
  if (failed(status)) return;
  if (portTargets.size() < 2 || lineCounts.size() < 2) {
    setStatus(status, kErrIndexOutOfRange, source, __LINE__);
    return;
  }
  // These limits also bound the shifts in masksOf to four groups for port 0 and two for the PFI
  // port.
  if (lineCounts[0] > kPort0Lines || lineCounts[1] > kPfiLines) {
    setStatus(status, kErrValueTooLarge, source, __LINE__);
    return;
  }
  const uint32_t port0Groups = groupsOf(lineCounts[0]);
  const uint32_t port1Groups = groupsOf(lineCounts[1]);
  // A null table is accepted when neither port has lines; the targets then receive empty masks.
  if (table == nullptr && port0Groups + port1Groups != 0) {
    setStatus(status, kErrMissingObject, source, __LINE__);
    return;
  }
  // The caller's table must hold every group read below.
  if (entryCount < port0Groups + port1Groups) {
    setStatus(status, kErrValueTooLarge, source, __LINE__);
    return;
  }
  const tPortMasks port0 = masksOf(table, port0Groups);
  handTo(portTargets[0], port0, status);
  if (!port0Extra.empty()) handTo(port0Extra[0], port0, status);
  const tPortMasks port1 = masksOf(table + port0Groups, port1Groups);
  handTo(portTargets[1], port1, status);
  if (!port1Extra.empty()) handTo(port1Extra[0], port1, status);
}

void tQTM3WatchdogHardware::applyExpiryMasks(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                                             const tWatchdogTargetList& portTargets,
                                             const tWatchdogLineCounts& lineCounts,
                                             const tWatchdogTargetList& port0Extra,
                                             const tWatchdogTargetList& port1Extra, tStatus2& status) {
  applyWatchdogExpiryMasks(table, entryCount, portTargets, lineCounts, port0Extra, port1Extra, kSource, status);
}

void tQTM3WatchdogHardware::setEnabled(uint32_t enable, tStatus2& status) {
  if (!usable(status)) return;
  tStatus2* bus = &status;
  _services->reg6C.writeBit9(enable != 0 ? 1 : 0, bus);
  _services->readBack(bus);
  _services->reg6E.write(enable != 0 ? nQTM3WatchdogCommand::kEnable : nQTM3WatchdogCommand::kDisable, bus);
  _services->readBack(bus);
}

uint32_t tQTM3WatchdogHardware::setTimeout(uint32_t count, tStatus2& status) {
  if (!usable(status)) return 0;
  _services->reg68W.write(count, &status);
  const uint32_t readBack = _services->readBack(&status);
  return failed(status) ? 0 : readBack;
}

void tQTM3WatchdogHardware::writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                                              tStatus2& status) {
  if (!usable(status)) return;
  if (table == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The caller's table must hold every group read below.
  if (entryCount < _groupCount) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  tStatus2* bus = &status;
  uint8_t codes[kPort0Lines] = {};
  uint8_t levels[kMaxPort0Groups] = {};
  for (uint32_t k = 0; k < _port0Groups; ++k) {
    const tWatchdogGroupStates states = watchdogGroupStates(table[k]);
    for (uint32_t line = 0; line < kLinesPerGroup; ++line) {
      codes[kLinesPerGroup * k + line] = static_cast<uint8_t>((states.codes >> (2 * line)) & 3u);
    }
    levels[k] = states.levels;
  }
  _do->programWatchdogLines(codes, kLinesPerGroup * _port0Groups, levels, _port0Groups, bus);
  _do->readBack(bus);

  uint32_t pfiLevels = 0;
  for (uint32_t k = 0; k < kPfiGroups; ++k) {
    const tWatchdogGroupStates states = watchdogGroupStates(table[_port0Groups + k]);
    for (uint32_t line = 0; line < kLinesPerGroup; ++line) {
      const uint32_t handle = tTriggers::watchdogLineHandle(kLinesPerGroup * k + line, bus);
      _triggers->setField(handle, (states.codes >> (2 * line)) & 3u, bus);
    }
    pfiLevels |= uint32_t{states.levels} << (kLinesPerGroup * k);
  }
  _triggers->regE4.flush(bus, false);
  _triggers->regE2.set(pfiLevels, bus);
  _triggers->regE2.flush(bus, false);
  _triggers->readBack(bus);
}

uint32_t tQTM3WatchdogHardware::service(tStatus2& status) {
  if (!usable(status)) return 0;
  tStatus2* bus = &status;
  // The state is sampled once, so the word written for state 1 cannot make the second test match
  // as well. A failed read returns before a command is chosen.
  const uint32_t state = _services->reg68R.readBits0To2(bus);
  if (failed(status)) return 0;
  if (state == 1) _services->reg6E.write(nQTM3WatchdogCommand::kServiceState1, bus);
  if (state == 2) _services->reg6E.write(nQTM3WatchdogCommand::kServiceState2, bus);
  const uint32_t readBack = _services->readBack(bus);
  return failed(status) ? 0 : readBack;
}

void tQTM3WatchdogHardware::resetState(tStatus2& status) {
  if (!usable(status)) return;
  tStatus2* bus = &status;
  _services->reg6E.write(nQTM3WatchdogCommand::kDisable, bus);
  _services->reg6E.write(nQTM3WatchdogCommand::kReset, bus);
  _services->readBack(bus);
}

uint32_t tQTM3WatchdogHardware::startTimer(uint32_t parameter, tStatus2& status) {
  if (!usable(status)) return 0;
  // The refusal raises no error, since the status is good here and stays unchanged. A caller that
  // must know whether the timer started has to check the range itself, as the primitive's arm
  // does.
  if (parameter > kMaxTimerParameter) return static_cast<uint32_t>(status.getCode());
  _services->reg6C.writeBit8(1, &status);
  const uint32_t readBack = _services->readBack(&status);
  return failed(status) ? 0 : readBack;
}

uint32_t tQTM3WatchdogHardware::stopTimer(tStatus2& status) {
  if (!usable(status)) return 0;
  tStatus2* bus = &status;
  _services->reg6C.writeBit8(0, bus);
  _services->readBack(bus);
  _services->reg6C.writeBit9(0, bus);
  const uint32_t readBack = _services->readBack(bus);
  return failed(status) ? 0 : readBack;
}

// Tests only the status, not the maps or the group limits, so writeExpiryStates can still refuse a
// board whose count was answered here.
uint32_t tQTM3WatchdogHardware::getGroupCount(tStatus2& status) {
  if (failed(status)) return 0;
  return _groupCount;
}

}  // namespace nVQTESSP100
