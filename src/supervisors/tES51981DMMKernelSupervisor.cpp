/*
 * Connects the generic supervisor frame to the student device's multimeter. Settings are handed to
 * the driver object, which sends them at its commit, and one control code of its own takes a
 * reading.
 */
#include "supervisors/tES51981DMMKernelSupervisor.h"

#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

void tES51981DMMKernelSupervisor::prepareEnableFlags(tStatus2& status) {
  _tracker.setEnabled1(true, status);
  _tracker.setEnabled4100(false, status);
  _tracker.setEnabled2(false, status);
  _tracker.setEnabled3(false, status);
  _tracker.setEnabled4101(false, status);
  _tracker.setEnabled4(true, status);
}

void tES51981DMMKernelSupervisor::applySettings(tEduLAB_DMM& dmm, tStatus2& status) {
  dmm.setConfiguration(_settings.configuration, status);
}

void tES51981DMMKernelSupervisor::requestCancel(tStatus2& status) {
  if (failed(status)) return;
  if (tEduLAB_DMM* dmm = getPrimitive()) dmm->abort(status);
}

bool tES51981DMMKernelSupervisor::controlOwnCode(uint32_t code, iControlParameterBlock* in,
                                                 iControlParameterBlock* out, tStatus2& status) {
  // False tells the caller that the code is not handled here; true means it was, even when status
  // has failed.
  if (code != kRead) return false;
  tParameterBlockValidateHelper::checkBlock(in, status);
  tParameterBlockValidateHelper::checkBlock(out, status);
  if (failed(status)) return true;
  tParameterBlockReads reads(*in);
  const uint32_t request = reads.u32();
  // No early return is needed: read() returns false at once on a failed status, before any request
  // to the device.
  reads.check(status);
  // The reading lands in a local buffer first, so a failed read writes nothing to the out block.
  uint8_t reading[tEduLAB_DMM::kReadingBytes] = {};
  if (!getPrimitive()->read(kReadArgument, request, reading, status)) return true;
  int32_t scratch = 0;
  for (uint32_t i = 0; i < tEduLAB_DMM::kReadingBytes && scratch == 0; ++i) out->setU8(reading[i], scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
  return true;
}

}  // namespace nVQTESSL100
