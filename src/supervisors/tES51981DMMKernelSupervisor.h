// A task's multimeter on the student device: the supervisor frame over the
// device's tEduLAB_DMM, which the remote driver parks in a leaf pool of its
// own type (resource type "tDMM"). Codes 1 (commit: the configuration goes
// to the device) and 4 (uncommit: nothing) are the only generic codes it
// enables; code 600 takes one reading:
//
//   600   in: request value (u32)   out: the 11 reading bytes (u8 each)
//
// read with (1, request value). An in block too short for the value, or an
// out block without room for a byte, is kErrNotAllowed; the bytes are written
// in order and the writing stops at the first that does not fit.
// requestCancel aborts a reading under way.
#pragma once

#include <cstdint>

#include "supervisors/tDMMSettings.h"
#include "supervisors/tEduLAB_DMM.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"

namespace nVQTESSL100 {

using tDMMLeafPool = tPrimitiveLeafPool<tEduLAB_DMM>;

class tES51981DMMKernelSupervisor final : public tSupervisorFrame<tDMMSettings, tDMMLeafPool> {
 public:
  static constexpr uint32_t kRead = 600;
  static constexpr uint32_t kReadArgument = 1;

  tES51981DMMKernelSupervisor() = default;

  void requestCancel(tStatus2& status) override;

  VQ_OBJECT_CASTS(tES51981DMMKernelSupervisor, tFrame)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(tEduLAB_DMM& dmm, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;
};

}  // namespace nVQTESSL100
