/*
 * Reads, writes and configures the lines of port 0 over the DI and DO register maps. Soft masks
 * record each line's direction and whether it is static or correlated; setLineKind, resetLines and
 * clearExpiry change the masks under the configuration lock and then bring the registers into line
 * with them. The masks must stay consistent, because later calls decide from them whether a
 * register needs writing at all. Correlated output also needs the CDO timing controller, which
 * clears the FIFO and keeps a copy of the correlated mask.
 */
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3ImmedDigPrimitive";

using nVQHUQ100::kLineKindCorrelatedInput;
using nVQHUQ100::kLineKindCorrelatedOutput;
using nVQHUQ100::kLineKindInput;
using nVQHUQ100::kLineKindOutput;

// Without a record every line is an input and the output value is 0.
constexpr nVQHUQ100::tLineStateGroup kDefaultGroup = {1, 0xFFFFFFFFu, 0};

// The correlated-output width code resetCorrelatedOutput goes back to:
// 4-byte samples.
constexpr uint32_t kFourByteCode = 2;

constexpr bool isInputKind(int32_t kind) { return kind == kLineKindInput || kind == kLineKindCorrelatedInput; }
constexpr bool isKnownKind(int32_t kind) {
  return kind == kLineKindInput || kind == kLineKindOutput || kind == kLineKindCorrelatedInput ||
         kind == kLineKindCorrelatedOutput;
}

}  // namespace

tQTM3ImmedDigPrimitive::tQTM3ImmedDigPrimitive(tDI* di, tDO* outputs, tGUID device, tStatus2& status)
    : tWatchdogFollowingPort(device), _di(di), _do(outputs) {
  if (failed(status)) return;
  if (di == nullptr || outputs == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _locks.open(status, kSource, __LINE__);
}

// An earlier error is left as it is and also counts as not usable, so callers simply return.
bool tQTM3ImmedDigPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_di == nullptr || _do == nullptr || !_locks.opened()) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

// The cast to the interface comes before the conversion to void*, because a base class can lie at
// another address than the object itself. Unknown tokens give null.
void* tQTM3ImmedDigPrimitive::dynamicCast(tClassToken token) {
  if (token == classTokenOf<nVQHUQ100::iImmedDigPrim>()) return static_cast<nVQHUQ100::iImmedDigPrim*>(this);
  if (token == classTokenOf<tQTM3ImmedDigPrimitive>()) return this;
  return nullptr;
}

const void* tQTM3ImmedDigPrimitive::dynamicCast(tClassToken token) const {
  return const_cast<tQTM3ImmedDigPrimitive*>(this)->dynamicCast(token);
}

uint32_t tQTM3ImmedDigPrimitive::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  return readMaskedLevels(mask, value, status, kSource,
                          [this](tStatus2& s) -> uint32_t { return _di->reg00R.read(&s); });
}

// Merges the masked bits into the soft value and writes the whole word: with 0x0F stored, mask
// 0x03 and value 0x01 give 0x0D. The writer lock keeps two such merges from losing each other's
// bits. Returns 1 on success, 0 on failure.
uint32_t tQTM3ImmedDigPrimitive::writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (!usable(status)) return 0;
  tSyncScope writing(_locks.writer());
  if (refusesWrite(mask, status, kSource)) return 0;
  _outputValue = (_outputValue & ~mask) | (value & mask);
  _do->reg04.write(_outputValue, &status);
  return failed(status) ? 0 : 1;
}

// Does not call usable, so the caller must have done so. present holds the DI levels and is
// meaningful only when true is returned.
bool tQTM3ImmedDigPrimitive::prepareCorrelatedWrite(uint32_t mask, uint32_t& present, tStatus2& status) {
  if (_cdo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  if (refusesWrite(mask, status, kSource)) return false;
  // Forced: the word must go out in the 4-byte format whatever the soft
  // copy believes the register holds.
  _do->reg14.writeBits14To15(kFourByteCode, &status, true);
  // As elsewhere in this port, a write of the output width is followed by a clear of the FIFO.
  _cdo->clearOutputFIFO(status);
  if (failed(status)) return false;
  tSyncScope reading(_locks.reader());
  present = _di->reg00R.read(&status);
  return !failed(status);
}

// Static kinds ask whether the mask is contained, correlated kinds whether it is equal, since
// setLineKind replaces a correlated set as a whole. With 0xFF in correlated input, a request for
// 0x0F is not in force: it has to shrink the set. A line still in correlated output does not count
// as a static output.
bool tQTM3ImmedDigPrimitive::alreadyInForce(uint32_t mask, int32_t kind) const {
  switch (kind) {
    case kLineKindInput:
      return (mask & ~_input) == 0;
    case kLineKindOutput:
      return (mask & ~_outputEnable) == 0 && (mask & _correlatedOutput) == 0;
    case kLineKindCorrelatedInput:
      return mask == _correlatedInput;
    case kLineKindCorrelatedOutput:
      return mask == _correlatedOutput;
    default:
      return false;
  }
}

// Checks the request, applies a correlated format, updates the soft masks and finally writes them
// through applyLines. Refusals come before the masks are touched, so a refused call leaves them as
// they were.
void tQTM3ImmedDigPrimitive::setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
  if (!usable(status)) return;
  // An unknown kind would otherwise clear the locks and rewrite the
  // registers as if something had been asked for.
  if (!isKnownKind(kind)) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // Kind 7 applies its format with a clear of the CDO FIFO, which only the
  // CDO timing controller has.
  if (kind == kLineKindCorrelatedOutput && _cdo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tConfigurationScope configuring(_locks);
  const bool toInput = isInputKind(kind);
  if (refusesKindChange(!toInput, mask, _input, _outputEnable, status, kSource)) return;
  if (kind == kLineKindCorrelatedInput) applyInputFormat(status);
  if (kind == kLineKindCorrelatedOutput) applyOutputFormat(status);
  if (failed(status)) return;

  // Unlocks all lines, even if the check below then finds nothing to write.
  _locked = 0;
  tStatus2* bus = &status;
  // Matching masks are not enough to skip the writes: a register marked dirty, as clearExpiry
  // does, still has to go out.
  const bool dirty = _do->isDirty(tDO::tReg08::kId, bus) != 0 || _do->isDirty(tDO::tReg10::kId, bus) != 0 ||
                     _di->isDirty(tDI::tReg08W::kId, bus) != 0;
  if (!dirty && alreadyInForce(mask, kind)) return;

  uint32_t released = 0;
  switch (kind) {
    case kLineKindInput:
      _input |= mask;
      _outputEnable &= ~mask;
      _correlatedInput &= ~mask;
      _correlatedOutput &= ~mask;
      break;
    case kLineKindOutput:
      // Lines that leave correlated output for static output.
      released = mask & _correlatedOutput;
      _outputEnable |= mask;
      _input &= ~mask;
      _correlatedInput &= ~mask;
      _correlatedOutput &= ~mask;
      break;
    case kLineKindCorrelatedInput:
      _input |= mask;
      // Assigned, not merged. Lines that drop out of the set keep their _input bit and so go on as
      // plain inputs.
      _correlatedInput = mask;
      _outputEnable &= ~mask;
      _correlatedOutput &= ~mask;
      break;
    default:  // correlated output
      // Going from 0x0F to 0x03 releases 0x0C. Those lines stay in the output enable and go on
      // driving as static outputs.
      released = _correlatedOutput & ~mask;
      _input &= ~mask;
      _outputEnable |= mask | released;
      _correlatedInput &= ~mask;
      _correlatedOutput = mask;
      break;
  }
  // Remembers the last configured enable; clearExpiry compares against it to find the lines it has
  // to lock.
  _appliedOutputEnable = _outputEnable;
  if (released != 0) {
    // The released lines become static outputs at the level the FIFO left
    // them at. The soft value takes it too, so that the next write does not
    // put back a value from before the correlated output; the other lines
    // keep theirs.
    const uint32_t present = _di->reg00R.read(bus);
    _outputValue = (_outputValue & ~released) | (present & released);
    // Written before applyLines changes DO 0x10, so the static level is ready when the lines leave
    // correlated output.
    _do->reg04.write(_outputValue, bus);
  }
  applyLines(toInput, status);
}

// The order depends on the direction. Towards input, the drive is taken away first; towards
// output, it is enabled last, once DO 0x10 has settled which source a line follows. The controller
// gets its copy of the mask only if the writes so far succeeded.
void tQTM3ImmedDigPrimitive::applyLines(bool toInput, tStatus2& status) {
  tStatus2* bus = &status;
  if (toInput) _do->reg08.write(_outputEnable, bus);
  _do->reg10.write(_correlatedOutput, bus);
  if (_cdo != nullptr && !failed(status)) _cdo->setCorrelatedLineMask(_correlatedOutput);
  _di->reg08W.write(_correlatedInput, bus);
  if (!toInput) _do->reg08.write(_outputEnable, bus);
  _di->readBack(bus);
  _do->readBack(bus);
}

// Width and lanes multiply to four bytes: 1 * 4, 2 * 2, 4 * 1. Width 2 with lane 1 gives code 1,
// while lane 2 is refused.
bool tQTM3ImmedDigPrimitive::formatCode(const tCorrelatedFormat& format, uint32_t& code, tStatus2& status) const {
  uint32_t lanes = 0;
  switch (format.width) {
    case 1:
      code = 0;
      lanes = 4;
      break;
    case 2:
      code = 1;
      lanes = 2;
      break;
    case 4:
      code = 2;
      lanes = 1;
      break;
    default:
      setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
      return false;
  }
  if (format.lane >= lanes) {
    setStatus(status, kErrCorrelatedLaneOutOfRange, kSource, __LINE__);
    return false;
  }
  return true;
}

void tQTM3ImmedDigPrimitive::applyInputFormat(tStatus2& status) {
  uint32_t code = 0;
  if (!formatCode(_inputFormat, code, status)) return;
  _di->reg04W.writeBits14To15(code, &status);
  _di->reg04W.writeBits12To13(_inputFormat.lane, &status);
  _di->readBack(&status);
}

// Uses _cdo without a check; setLineKind has already refused correlated output when it is missing.
void tQTM3ImmedDigPrimitive::applyOutputFormat(tStatus2& status) {
  uint32_t code = 0;
  if (!formatCode(_outputFormat, code, status)) return;
  _do->reg14.writeBits14To15(code, &status);
  _do->reg14.writeBits12To13(_outputFormat.lane, &status);
  _do->readBack(&status);
  _cdo->clearOutputFIFO(status);
}

// Only stores the values. They are checked and written when setLineKind next applies the
// correlated kind, so a bad width or lane is reported there. A kind other than correlated input
// selects the output format.
void tQTM3ImmedDigPrimitive::setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) {
  if (!usable(status)) return;
  tConfigurationScope configuring(_locks);
  tCorrelatedFormat& format = kind == kLineKindCorrelatedInput ? _inputFormat : _outputFormat;
  format.width = width;
  format.lane = lane;
}

void tQTM3ImmedDigPrimitive::resetCorrelatedOutput(tStatus2& status) {
  if (!usable(status)) return;
  if (_cdo == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tConfigurationScope configuring(_locks);
  // Only the width goes back. The lane bits and the stored _outputFormat stay, so the next change
  // to correlated output applies that format again.
  _do->reg14.writeBits14To15(kFourByteCode, &status);
  _cdo->clearOutputFIFO(status);
}

// Sets all lines from the record's first group, or makes them all inputs without one. Returns the
// DI read-back, or 0 on failure.
uint32_t tQTM3ImmedDigPrimitive::resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord,
                                            tStatus2& status) {
  if (!usable(status)) return 0;
  nVQHUQ100::tLineStateGroup group = kDefaultGroup;
  if (useRecord != 0) {
    if (record == nullptr || (record->groupCount != 0 && record->groups == nullptr)) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
      return 0;
    }
    if (record->groupCount < 1) {
      setStatus(status, kErrValueTooLarge, kSource, __LINE__);
      return 0;
    }
    group = record->groups[0];
  }
  tConfigurationScope configuring(_locks);
  tStatus2* bus = &status;
  const uint32_t present = _di->reg00R.read(bus);
  if (failed(status)) return 0;
  // Outputs take the initial value, inputs the level just read: input mask 0xF0, initial value
  // 0x0A and levels 0x35 give 0x3A. An input later turned into an output thus starts from that
  // level unless the value is written in between.
  _outputValue = (group.initialValue & ~group.inputMask) | (present & group.inputMask);
  _correlatedOutput = 0;
  _correlatedInput = 0;
  _outputEnable = ~group.inputMask;
  _input = group.inputMask;
  _appliedOutputEnable = _outputEnable;
  _locked = 0;
  _do->reg04.write(_outputValue, bus, true);
  _do->reg10.write(0, bus, true);
  // The controller's copy follows DO 0x10, as setLineKind keeps it.
  if (_cdo != nullptr && !failed(status)) _cdo->setCorrelatedLineMask(0);
  // The enable follows the value and DO 0x10, so lines start driving only with both in place.
  _do->reg08.write(_outputEnable, bus, true);
  _do->readBack(bus);
  _di->reg08W.write(0, bus, true);
  const uint32_t readBack = _di->readBack(bus);
  return failed(status) ? 0 : readBack;
}

// Takes over the DI levels as the soft output value without writing DO 0x04; later masked writes
// then build on them.
void tQTM3ImmedDigPrimitive::resyncOutputValue(tStatus2& status) {
  if (!usable(status)) return;
  tConfigurationScope configuring(_locks);
  const uint32_t levels = _di->reg00R.read(&status);
  if (!failed(status)) _outputValue = levels;
}

// Brings masks and registers back into agreement after a watchdog expiry. Affected lines that are
// not driven become inputs and are locked until setLineKind or resetLines clears the lock.
void tQTM3ImmedDigPrimitive::clearExpiry(tStatus2& status) {
  if (!usable(status)) return;
  tConfigurationScope configuring(_locks);
  tStatus2* bus = &status;
  _outputEnable &= ~(_affected & ~_driven);
  _input = ~_outputEnable;
  _locked = _appliedOutputEnable ^ _outputEnable;
  // The soft register copies may no longer match the hardware, so the registers are marked to make
  // the coming writes go out.
  _do->markDirty(tDO::tReg08::kId, bus);
  _do->markDirty(tDO::tReg04::kId, bus);
  _correlatedOutput &= ~_affected;
  _do->markDirty(tDO::tReg10::kId, bus);
  const uint32_t present = _di->reg00R.read(bus);
  if (failed(status)) return;
  // Affected lines adopt their present level, so writing the word back does not restore a value
  // from before the expiry; the others keep theirs.
  _outputValue = (_outputValue & ~_affected) | (present & _affected);
  _do->reg04.write(_outputValue, bus);
  applyLines(false, status);
  // Marked only after the writes and read-backs succeeded; a failure leaves the expiry uncleared.
  if (!failed(status)) markExpiryCleared();
}

}  // namespace nVQTESSP100
