// The supervisor of one input timing controller: the frame's single
// reservation and generic codes (code 2 only when the settings ask for a
// separate start), an optional scheduler action of a peer supervisor that
// the controller counts its events into, and the stream side's codes: wait
// for the trigger, the sample position, a clock-period change while
// running, clearing the FIFO and re-arming.
#pragma once

#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "stream/streams.h"
#include "supervisors/tInputTimingControllerSettings.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"

namespace nVQTESSL100 {

// How the input transfer and single-point supervisors find the timing
// controller of their task.
class iInputTimingControllerSupervisor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputTimingControllerSupervisor, tObject)
  // The reserved controller; null outside the reservation.
  virtual nVQTESSP100::iInputTimingControllerPrimitive* getTimingController() const = 0;
};

struct tInputTimingPoolKind;
using tInputTimingLeafPool = tPrimitiveLeafPool<nVQTESSP100::iInputTimingControllerPrimitive,
                                                tExclusiveReservationStrategy, tInputTimingPoolKind>;

class tInputTimingControllerSupervisor
    : public tSupervisorFrame<tInputTimingControllerSettings, tInputTimingLeafPool>,
      public iInputTimingControllerSupervisor {
 public:
  static constexpr uint32_t kPosition = 0x68686F6D;         // 'hhom'
  static constexpr uint32_t kWaitForTrigger = 0x68686F6E;   // 'hhon'
  static constexpr uint32_t kClearFIFO = 0x68686F7A;        // 'hhoz'
  static constexpr uint32_t kChangeClockRate = 0x696E7075;  // 'inpu'
  static constexpr uint32_t kRearm = 0x696E7078;            // 'inpx'

  // Lines the refusals are reported at.
  static constexpr uint32_t kBadVariantLine = 156;
  static constexpr uint32_t kRefuseCommitLine = 243;
  static constexpr uint32_t kNoFIFOLine = 338;
  static constexpr uint32_t kRearmNoFIFOLine = 352;
  static constexpr uint32_t kUnsupportedCodeLine = 367;

  tInputTimingControllerSupervisor() = default;

  // A scheduler-action id that names no supervisor offering one:
  // kErrWrongClass.
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  // A schedule target the controller cannot take is refused before
  // anything is reserved (kErrNotAllowed).
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;
  // Ends a wait for the trigger running on another thread.
  void requestCancel(tStatus2& status) override;

  nVQTESSP100::iInputTimingControllerPrimitive* getTimingController() const override { return getPrimitive(); }
  iSchedulerAction* getSchedulerAction() const { return _action; }
  bool positionEnabled() const { return _positionEnabled != 0; }

  VQ_OBJECT_CASTS(tInputTimingControllerSupervisor,
                  tSupervisorFrame<tInputTimingControllerSettings, tInputTimingLeafPool>,
                  iInputTimingControllerSupervisor)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(nVQTESSP100::iInputTimingControllerPrimitive& controller, tStatus2& status) override;
  void setEnableFlags(tStatus2& status) override;
  void afterGenericCode(uint32_t code, nVQTESSP100::iInputTimingControllerPrimitive& controller,
                        tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;
  tRefusalSite unsupportedCodeSite() const override;

 private:
  // The scheduler action as the controller's event counter: each count is
  // passed on as the action's notification (at dispatch level: no wait, no
  // allocation).
  class tActionCounter final : public nVQTESSP100::iInputTimingEventCounter {
   public:
    void onCount(uint64_t* counter, uint32_t argument) override;
    iSchedulerAction* action = nullptr;
  };

  nVQTESSP100::iInputTimingEventCounter* counter() { return _action == nullptr ? nullptr : &_counter; }

  iSchedulerAction* _action = nullptr;
  tActionCounter _counter;
  uint32_t _positionEnabled = 0;
};

}  // namespace nVQTESSL100
