/*
 * Puts the settings to work on the reserved AI front end. Tracker flags settle which generic codes
 * are passed on to it, applySettings gives it the channel list, and controlOwnCode turns the two
 * channel codes' blocks into direct calls, made once the whole block has been read and checked.
 */
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"

#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {

using nVQTESSP100::tBaseAIScanningFrontEndPrimitive;

// A physical value as a parameter block holds it: mantissa, exponent, unit.
tPhysicalValue readValue(tParameterBlockReads& reads) {
  tPhysicalValue value{};
  value.mantissa = reads.i32();
  value.exponent = reads.i16();
  value.unit = reads.u16();
  return value;
}

}  // namespace

// Codes 2 and 3 are start and stop, which stay off whatever the settings say.
void tBaseAIScanningFrontEndSupervisor::prepareEnableFlags(tStatus2& status) {
  _tracker.setEnabled2(false, status);
  _tracker.setEnabled3(false, status);
}

// A copy whose list could not be made is refused as a failed list is.
void tBaseAIScanningFrontEndSupervisor::applySettings(tAIFrontEndSteps& frontEnd, tStatus2& status) {
  if (failed(status)) return;
  if (!_settings.isSound()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  frontEnd.frontEnd->setChannelList(_settings.channelList, status);
}

// One setting switches commit (1), arm (4100), disarm (4101) and uncommit (4) together, so arm is
// not enabled without disarm.
void tBaseAIScanningFrontEndSupervisor::setEnableFlags(tStatus2& status) {
  const bool enabled = _settings.controlEnabled != 0;
  _tracker.setEnabled1(enabled, status);
  _tracker.setEnabled4100(enabled, status);
  _tracker.setEnabled4101(enabled, status);
  _tracker.setEnabled4(enabled, status);
}

// True means the code was one of these two, even when status holds a failure; false leaves it to
// the caller.
bool tBaseAIScanningFrontEndSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock* in,
                                                       iControlParameterBlock*, tStatus2& status) {
  using tCheck = tParameterBlockValidateHelper;
  if (code != kSetChannelRange && code != kSetChannelInputs) return false;
  tCheck::checkBlock(in, status);
  if (failed(status)) return true;
  tParameterBlockReads reads(*in);
  const uint32_t index = reads.u32();
  tBaseAIScanningFrontEndPrimitive& frontEnd = *getFrontEnd();
  if (code == kSetChannelRange) {
    // Each limit is read only while every value before it was there.
    tPhysicalValueRange range{};
    // The values take 4 + 8 + 8 = 20 bytes. With 12, the low limit is read, the high one runs
    // short and check reports it.
    if (reads.complete()) range.low = readValue(reads);
    if (reads.complete()) range.high = readValue(reads);
    reads.check(status);
    if (failed(status)) return true;
    frontEnd.setChannelRange(index, &range, status);
  } else {
    const uint32_t first = reads.u32();
    const uint32_t second = reads.u32();
    reads.check(status);
    if (failed(status)) return true;
    frontEnd.setChannelInputs(index, first, second, status);
  }
  return true;
}

}  // namespace nVQTESSL100
