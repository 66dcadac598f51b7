// The supervisor of one AI scanning front end: the first supervisor of an
// AI task. It hands the front end the channel list of its settings, runs
// the front end's commit, arm, disarm and uncommit when the settings enable
// them (a front end is never started or stopped by its supervisor), and
// lets a running task change one channel's range (0x1007) or its two input
// selectors (0x1008).
//
// The two channel codes equal the tracker's pseudo-codes of releaseResource
// and unlink; like every code of a supervisor's own they never reach the
// tracker, so a channel edit leaves the task's state where it was.
#pragma once

#include <cstdint>

#include "primitives/ai/tBaseAIScanningFrontEndPrimitive.h"
#include "supervisors/tAIScanningFrontEndSettings.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"

namespace nVQTESSL100 {

struct tAIFrontEndPoolKind;
using tAIFrontEndLeafPool = tPrimitiveLeafPool<nVQTESSP100::tBaseAIScanningFrontEndPrimitive,
                                               tExclusiveReservationStrategy, tAIFrontEndPoolKind>;

// The front end as the frame's auto-controller drives a primitive: the
// generic codes' operations under the names the front ends give them
// (start and stop are codes 2 and 3).
class tAIFrontEndSteps {
 public:
  void commit(tStatus2& status) { frontEnd->commit(status); }
  void start(tStatus2& status) { frontEnd->onControl2(status); }
  void stop(tStatus2& status) { frontEnd->onControl3(status); }
  void uncommit(tStatus2& status) { frontEnd->uncommit(status); }
  void arm(tStatus2& status) { frontEnd->onControl4100(status); }
  void disarm(tStatus2& status) { frontEnd->onControl4101(status); }

  nVQTESSP100::tBaseAIScanningFrontEndPrimitive* frontEnd = nullptr;
};

// The pool reserver, handing out the reserved front end as its steps.
class tAIFrontEndReserver : public tPoolReserver<tAIFrontEndLeafPool> {
 public:
  using tResource = tAIFrontEndSteps;

  // Null while nothing is reserved.
  tAIFrontEndSteps* getResource() const {
    _steps.frontEnd = tPoolReserver::getResource();
    return _steps.frontEnd == nullptr ? nullptr : &_steps;
  }
  nVQTESSP100::tBaseAIScanningFrontEndPrimitive* getFrontEnd() const { return tPoolReserver::getResource(); }

 private:
  mutable tAIFrontEndSteps _steps;
};

class tBaseAIScanningFrontEndSupervisor
    : public tSupervisorFrame<tAIScanningFrontEndSettings, tAIFrontEndLeafPool, tAIFrontEndReserver> {
  using tBase = tSupervisorFrame<tAIScanningFrontEndSettings, tAIFrontEndLeafPool, tAIFrontEndReserver>;


 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tBaseAIScanningFrontEndSupervisor";
  // In block: channel index (u32); low limit mantissa (i32), exponent
  // (i16), unit (u16); high limit the same.
  static constexpr uint32_t kSetChannelRange = 0x1007;
  // In block: channel index, first and second input selector (u32 each).
  static constexpr uint32_t kSetChannelInputs = 0x1008;

  tBaseAIScanningFrontEndSupervisor() = default;

  // The reserved front end; null outside the reservation.
  nVQTESSP100::tBaseAIScanningFrontEndPrimitive* getFrontEnd() const { return _reserver.getFrontEnd(); }

  VQ_OBJECT_CASTS(tBaseAIScanningFrontEndSupervisor, tBase)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(tAIFrontEndSteps& frontEnd, tStatus2& status) override;
  void setEnableFlags(tStatus2& status) override;
  // A missing in block: kErrMissingObject; one that ends before the values:
  // kErrNotAllowed, the front end untouched.
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;
};

}  // namespace nVQTESSL100
