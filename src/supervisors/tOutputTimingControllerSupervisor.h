// The supervisor of one output timing controller (of an AO or DO block,
// local or remote): the frame's single reservation and all six generic
// codes, an optional scheduler action of a peer supervisor that counts the
// generated samples, and the task's questions: the generated-sample count
// with the status, a new update interval while running, and the FIFO start.
#pragma once

#include <cstdint>

#include "primitives/output/iOutputTimingController.h"
#include "stream/streams.h"
#include "supervisors/tOutputTimingControllerSettings.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"

namespace nVQTESSL100 {

// How the output transfer supervisors find the timing controller of their
// task (and, through it, the FIFO they fill).
class iOutputTimingControllerSupervisor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iOutputTimingControllerSupervisor, tObject)
  // The reserved controller; null outside the reservation.
  virtual nVQTESSP100::iOutputTimingController* getTimingController() const = 0;
};

struct tOutputTimingPoolKind;
using tOutputTimingLeafPool = tPrimitiveLeafPool<nVQTESSP100::iOutputTimingController,
                                                 tExclusiveReservationStrategy, tOutputTimingPoolKind>;

class tOutputTimingControllerSupervisor
    : public tSupervisorFrame<tOutputTimingControllerSettings, tOutputTimingLeafPool>,
      public iOutputTimingControllerSupervisor {
 public:
  static constexpr uint32_t kSetUpdateInterval = 257;
  static constexpr uint32_t kStatusAndCount = 258;
  static constexpr uint32_t kSampleCount = 0x68686F6D;  // 'hhom'
  static constexpr uint32_t kStartFIFO = 0x68686F7A;    // 'hhoz'

  // Lines the refusals are reported at.
  static constexpr uint32_t kRefuseCommitLine = 219;
  static constexpr uint32_t kNoFIFOLine = 330;

  tOutputTimingControllerSupervisor() = default;

  // A scheduler-supervisor id that names no supervisor offering an action:
  // kErrWrongClass.
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  // The controller counts into the scheduler action (none: no observer);
  // a failed reservation leaves no controller and no observer.
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;

  nVQTESSP100::iOutputTimingController* getTimingController() const override { return getPrimitive(); }
  iSchedulerAction* getSchedulerAction() const { return _action; }
  bool running() const { return _running != 0; }

  VQ_OBJECT_CASTS(tOutputTimingControllerSupervisor,
                  tSupervisorFrame<tOutputTimingControllerSettings, tOutputTimingLeafPool>,
                  iOutputTimingControllerSupervisor)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(nVQTESSP100::iOutputTimingController& controller, tStatus2& status) override;
  void afterGenericCode(uint32_t code, nVQTESSP100::iOutputTimingController& controller,
                        tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  // The scheduler action as the controller's sample-count observer: each
  // count passed on as the action's notification (at dispatch level: no
  // wait, no allocation).
  class tActionCounter final : public nVQTESSP100::iSampleCountObserver {
   public:
    void onSampleCount(const uint64_t& count, tStatus2* status) override;
    iSchedulerAction* action = nullptr;
  };

  nVQTESSP100::iSampleCountObserver* observer() { return _action == nullptr ? nullptr : &_counter; }
  uint64_t count(tStatus2& status);

  iSchedulerAction* _action = nullptr;
  tActionCounter _counter;
  uint32_t _running = 0;
};

}  // namespace nVQTESSL100
