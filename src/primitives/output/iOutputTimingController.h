// The output timing controller of an output block, whatever the board: the
// bridge boards' controller over the output timer and the remote boards'
// controller on the device implement it; the output timing supervisor, the
// output transfers, the single-point controllers and the output
// hardware-event notifier drive it. Reached by class token. Every operation
// that takes a status takes it last and does nothing when it already holds
// an error.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "primitives/output/iOutputFIFOPrimitive.h"
#include "primitives/output/iOutputTimingEvents.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

// Four select/polarity pairs, in this order: trigger 1, start trigger,
// update clock, trigger 2. A start-trigger select of 0 means the start
// command itself starts the generation.
inline constexpr uint32_t kOutputProgrammingParamCount = 8;
using tOutputProgrammingParams = uint32_t[kOutputProgrammingParamCount];

class iOutputTimingController : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iOutputTimingController, tObject)

  virtual void setSettings(const tOutputTimingSettingsData& settings, tStatus2& status) = 0;
  virtual void setProgrammingParams(const tOutputProgrammingParams& params, tStatus2& status) = 0;

  // The generic control codes: commit 1, arm 4100, start 2, stop 3,
  // disarm 4101, uncommit 4.
  virtual void commit(tStatus2& status) = 0;
  virtual void arm(tStatus2& status) = 0;
  virtual void start(tStatus2& status) = 0;
  virtual void stop(tStatus2& status) = 0;
  virtual void disarm(tStatus2& status) = 0;
  virtual void uncommit(tStatus2& status) = 0;

  virtual void setTrigger1Enable(uint32_t value, tStatus2& status) = 0;
  // Waits (bounded) for the timer to be idle, then the command under the
  // block bus's lock.
  virtual void strobeCommandBit16WhenIdle(tStatus2& status) = 0;
  virtual void setUpdateInterval(uint32_t interval, tStatus2& status) = 0;
  // Samples generated since the last arm; frozen from the stop on.
  virtual const uint64_t& getGeneratedSampleCount(tStatus2& status) = 0;
  // Status bits of the timer (bit 25 reads 1 on a failed status, the
  // others 0).
  virtual uint32_t getStatusBit21(tStatus2& status) = 0;
  virtual uint32_t getStatusBit23(tStatus2& status) = 0;
  virtual uint32_t getStatusBit25(tStatus2& status) = 0;

  virtual uint32_t acknowledgeTrigger2Event(tStatus2& status) = 0;
  virtual void enableTrigger2Events(tStatus2& status) = 0;
  virtual void disableTrigger2Events(tStatus2& status) = 0;
  virtual void armWithBusStrobe(uint16_t count, tStatus2& status) = 0;
  virtual uint32_t disarmWithBusStrobe(tStatus2& status) = 0;

  // Which event paths the present settings use.
  virtual bool usesSegmentEvents() const = 0;
  virtual bool usesFIFOEvents() const = 0;
  virtual void attachSegmentObserver(iOutputTimingEventSink* observer, tStatus2& status) = 0;
  virtual void detachSegmentObserver(tStatus2& status) = 0;
  // Set by a segment event since the last count.
  virtual uint32_t getSegmentEventSeen() const = 0;

  // Two slots, each holding one reporter through which the controller
  // reports an error status to whoever claimed it.
  virtual void claimFirst(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) = 0;
  virtual void releaseFirst(tStatus2& status) = 0;
  virtual void claimSecond(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) = 0;
  virtual void releaseSecond(tStatus2& status) = 0;

  // Detaching and clearing must not be called from interrupt dispatch.
  virtual void attachTrigger2Observer(iOutputTimingEventSink* observer, tStatus2& status) = 0;
  virtual void detachTrigger2Observer(tStatus2& status) = 0;
  virtual void setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status) = 0;

  virtual iOutputFIFOPrimitive* getFIFO() const = 0;
  virtual nVQQTM3R100::iHardwareEventNotifier* getEventNotifier() const = 0;
  // The code the block reports for its own error.
  virtual int32_t getBlockErrorCode() const = 0;
};

}  // namespace nVQTESSP100
