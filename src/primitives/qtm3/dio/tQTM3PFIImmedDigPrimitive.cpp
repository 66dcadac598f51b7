/*
 * Runs the sixteen PFI lines from three soft values: the output value, the wanted direction and
 * the direction last applied by a kind change or a reset. Writes merge into the output value and
 * go out by bytes; direction changes set the output selects before the drive register. Clearing a
 * watchdog expiry compares the wanted direction with the applied one to find the lines to lock.
 * Methods that change direction take the port's configuration lock first and the select array's
 * lock second; keep that order, since the reverse could deadlock.
 */
#include "primitives/qtm3/dio/tQTM3PFIImmedDigPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3PFIImmedDigPrimitive";

using nVQHUQ100::kLineKindInput;
using nVQHUQ100::kLineKindOutput;

constexpr uint32_t kLowGroup = 0x00FFu;
constexpr uint32_t kHighGroup = 0xFF00u;

// Without a record all sixteen lines are inputs and the value is 0.
constexpr nVQHUQ100::tLineStateGroup kDefaultGroups[2] = {{1, 0xFF, 0}, {1, 0xFF, 0}};

// Gives null when the trigger map has no select array group.
iSync* selectLock(tTriggers& triggers) {
  tRegisterGroup* group = triggers.pfiSelectArray();
  return group != nullptr ? group->sync : nullptr;
}

}  // namespace

tQTM3PFIImmedDigPrimitive::tQTM3PFIImmedDigPrimitive(tTriggers* triggers, tGUID device, tStatus2& status)
    : tWatchdogFollowingPort(device), _triggers(triggers) {
  if (failed(status)) return;
  if (triggers == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _locks.open(status, kSource, __LINE__);
}

bool tQTM3PFIImmedDigPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  // Locks that did not open count as a missing object too, so no operation runs unguarded after a
  // failed construction.
  if (_triggers == nullptr || !_locks.opened()) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

void* tQTM3PFIImmedDigPrimitive::dynamicCast(tClassToken token) {
  return token == classTokenOf<nVQHUQ100::iImmedDigPrim>() ? static_cast<nVQHUQ100::iImmedDigPrim*>(this) : nullptr;
}

const void* tQTM3PFIImmedDigPrimitive::dynamicCast(tClassToken token) const {
  return const_cast<tQTM3PFIImmedDigPrimitive*>(this)->dynamicCast(token);
}

uint32_t tQTM3PFIImmedDigPrimitive::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  return readMaskedLevels(mask, value, status, kSource,
                          [this](tStatus2& s) -> uint32_t { return _triggers->regE0R.read(&s); });
}

// Sends whole bytes of _outputValue, so the caller must have merged its bits there first. The
// other byte comes from the soft copy: with soft copy 0x0000, output value 0x1234 and mask 0x0101,
// the register takes 0x0034 and then 0x1234; with mask 0x0001 it takes 0x0034 alone.
void tQTM3PFIImmedDigPrimitive::writeByGroups(uint32_t mask, tStatus2& status) {
  tTriggers::tRegE0W& levels = _triggers->regE0W;
  if ((mask & kLowGroup) != 0) {
    levels.set((levels.softCopy() & kHighGroup) | (_outputValue & kLowGroup), &status);
    levels.flush(&status, false);
  }
  if ((mask & kHighGroup) != 0) {
    levels.set((levels.softCopy() & kLowGroup) | (_outputValue & kHighGroup), &status);
    levels.flush(&status, false);
  }
}

uint32_t tQTM3PFIImmedDigPrimitive::writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (!usable(status)) return 0;
  tSyncScope writing(_locks.writer());
  // Checked under the writer lock, so that no other write comes between the check and the store.
  if (refusesWrite(mask, status, kSource)) return 0;
  // Unmasked lines keep their old value: 0x00F0 with mask 0x000F and value 0x0035 becomes 0x00F5.
  _outputValue = ((_outputValue & ~mask) | (value & mask)) & kLineMask;
  writeByGroups(mask, status);
  _triggers->readBack(&status);
  return failed(status) ? 0 : 1;
}

void tQTM3PFIImmedDigPrimitive::applyDirection(bool toOutput, uint32_t lines, tStatus2& status) {
  tStatus2* bus = &status;
  // The selects go out before the drive bits; the other way round, a line could start driving with
  // its former source. The second loop covers the whole array, so a select left dirty earlier is
  // written as well.
  if (toOutput) {
    for (uint32_t line = 0; line < tTriggers::kPfiLineCount; ++line) {
      if (((lines >> line) & 1u) != 0) _triggers->arrayBA[line].set(kStaticOutputSelect, bus);
    }
    for (tTriggers::tArrayBA& select : _triggers->arrayBA) select.flush(bus, false);
  }
  tTriggers::tRegA4& drive = _triggers->regA4;
  // With soft copy 0x0000 and direction 0x0101, the register takes 0x0001 and then 0x0101.
  drive.set((drive.softCopy() & kHighGroup) | (_direction & kLowGroup), bus);
  drive.flush(bus, false);
  drive.set(_direction & kLineMask, bus);
  drive.flush(bus, false);
  _triggers->readBack(bus);
}

void tQTM3PFIImmedDigPrimitive::setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
  if (!usable(status)) return;
  if (kind != kLineKindInput && kind != kLineKindOutput) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  const uint32_t lines = mask & kLineMask;
  const bool toOutput = kind == kLineKindOutput;
  tConfigurationScope configuring(_locks);
  if (refusesKindChange(toOutput, lines, ~_direction, _direction, status, kSource)) return;
  // From the soft copy, read under the lock the comm routing primitive
  // takes for its own bits there, so that they stay.
  tSyncScope selects(selectLock(*_triggers));
  const uint32_t drive = _triggers->regA4.softCopy();
  const uint32_t direction = toOutput ? (drive | lines) : (drive & ~lines);
  // Releases the lock on all lines, not just those in the mask.
  _locked = 0;
  _appliedDirection = direction;
  _direction = direction;
  applyDirection(toOutput, lines, status);
}

uint32_t tQTM3PFIImmedDigPrimitive::resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord,
                                               tStatus2& status) {
  if (!usable(status)) return 0;
  const nVQHUQ100::tLineStateGroup* groups = kDefaultGroups;
  if (useRecord != 0) {
    if (record == nullptr || (record->groupCount != 0 && record->groups == nullptr)) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
      return 0;
    }
    // Both bytes of the port need a group; groups past the second are ignored.
    if (record->groupCount < 2) {
      setStatus(status, kErrValueTooLarge, kSource, __LINE__);
      return 0;
    }
    groups = record->groups;
  }
  const uint32_t words[6] = {groups[0].first, groups[0].inputMask, groups[0].initialValue,
                             groups[1].first, groups[1].inputMask, groups[1].initialValue};
  tConfigurationScope configuring(_locks);
  tStatus2* bus = &status;
  const uint16_t present = _triggers->regE0R.read(bus);
  // Nothing has changed yet, so a failed read leaves the port's picture as it was.
  if (failed(status)) return 0;
  const tTriggers::tPfiLineSetup setup = tTriggers::pfiLineSetup(words, present);
  _direction = setup.driveMask;
  _appliedDirection = setup.driveMask;
  _locked = 0;
  _outputValue = setup.levels;
  // The levels go out before the selects and the drive bits, so a line that becomes an output
  // already has its initial value.
  _triggers->regE0W.write(_outputValue, bus, true);
  {
    // The comm routing primitive writes the selects and 0xA4 under this
    // lock too; without it one of the two would lose its update.
    tSyncScope selects(selectLock(*_triggers));
    for (uint32_t line = 0; line < tTriggers::kPfiLineCount; ++line) {
      tTriggers::tArrayBA& select = _triggers->arrayBA[line];
      // An input line keeps the select in its soft copy, but the forced flush still writes it.
      if (((_direction >> line) & 1u) != 0) select.set(kStaticOutputSelect, bus);
      select.flush(bus, true);
    }
    _triggers->regA4.write(_direction, bus, true);
  }
  const uint32_t readBack = _triggers->readBack(bus);
  // A result of 0 can also be a genuine read-back, so the status decides whether the reset worked.
  return failed(status) ? 0 : readBack;
}

void tQTM3PFIImmedDigPrimitive::setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tQTM3PFIImmedDigPrimitive::resetCorrelatedOutput(tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tQTM3PFIImmedDigPrimitive::resyncOutputValue(tStatus2& status) {
  if (!usable(status)) return;
  tConfigurationScope configuring(_locks);
  const uint16_t levels = _triggers->regE0R.read(&status);
  // Later writes take their unmasked bits from this value, so it is replaced only by a good read.
  if (!failed(status)) _outputValue = levels;
}

void tQTM3PFIImmedDigPrimitive::clearExpiry(tStatus2& status) {
  if (!usable(status)) return;
  tConfigurationScope configuring(_locks);
  tStatus2* bus = &status;
  tSyncScope selects(selectLock(*_triggers));
  // Only affected lines that the watchdog does not drive drop out: soft copy 0x000F, affected
  // 0x0006 and driven 0x0002 give 0x000B. If 0x000F was applied before, the locked lines become
  // 0x0004.
  _direction = _triggers->regA4.softCopy() & ~(_affected & ~_driven);
  // Without the dirty marks, the unforced flushes below would skip a register whose soft copy has
  // not changed.
  _triggers->markDirty(tTriggers::tRegA4::kId, bus);
  _triggers->markDirty(tTriggers::tRegE0W::kId, bus);
  _locked = _appliedDirection ^ _direction;
  const uint16_t present = _triggers->regE0R.read(bus);
  if (failed(status)) return;
  // Affected lines take the level read just now, so rewriting the register does not make them
  // jump; the others keep their soft value.
  _outputValue = ((present & _affected) | (_outputValue & ~_affected)) & kLineMask;
  writeByGroups(_affected, status);
  applyDirection(true, _driven & _affected & _direction, status);
  // The expiry stays pending after a failure, so the clear can be called again.
  if (!failed(status)) markExpiryCleared();
}

}  // namespace nVQTESSP100
