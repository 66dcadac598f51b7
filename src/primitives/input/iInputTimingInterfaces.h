// The interfaces of the input timing path: what the timing controller tells
// its event observers, what the block translator does for the generic input
// primitives, the input FIFO and the timing controller as the transfers,
// the notifier and the supervisors see them.
//
// Observers and sinks are called from interrupt dispatch (the block
// dispatcher's deferred routine, under the block bus's spin lock): they must
// not wait or take a lock.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "status/tStatus2.h"

class iQTM3InterruptCallback;
struct tInputFIFOSettingsData;
struct tInputTimingSettingsData;

namespace nVQQTM3R100 {
class iPLLObserver;
}

namespace nVQTESSP100 {

class iInputTimingEventSink {
 public:
  // From a first callback (only the source-9 pair asks): 1 or 2.
  virtual uint32_t onInterrupt() = 0;
  // From a second callback.
  virtual void onEvent() = 0;

 protected:
  ~iInputTimingEventSink() = default;
};

class iInputTimingEventCounter {
 public:
  virtual void onCount(uint64_t* counter, uint32_t argument) = 0;

 protected:
  ~iInputTimingEventCounter() = default;
};

// The route block the routing layer writes into (14 entries). Reached by
// class token, like the two interfaces below.
class iInputRouteTarget : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputRouteTarget, tObject)
  static constexpr uint32_t kRouteEntries = 14;
  virtual uint32_t* getRouteBlock() = 0;
};

class iInputTimerLineConfig : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputTimerLineConfig, tObject)
  virtual void setRegister04Bit10(uint32_t value, tStatus2& status) = 0;
  virtual uint32_t setRegister34Fields(uint32_t a, uint32_t b, uint32_t c, uint32_t d, tStatus2& status) = 0;
};

// What differs between the acquisition blocks behind the generic input
// primitives. Every operation returns at once on an error status.
class iInputBlockTranslator {
 public:
  virtual void resetRegisters(tStatus2& status) = 0;
  virtual void setSampleSize(const tInputFIFOSettingsData& fifo, tStatus2& status) = 0;
  virtual uint16_t readData16(tStatus2& status) = 0;
  // The 16-bit data register's address in the mapped window, when the
  // block sits on the memory-mapped bus and readData16 would do nothing but
  // load it: a FIFO then loads it straight. Null: read through readData16.
  virtual volatile uint8_t* data16Address() { return nullptr; }
  virtual uint32_t readData32(tStatus2& status) = 0;
  virtual void setTriggerASelect(uint32_t select, uint32_t polarity, tStatus2& status) = 0;
  virtual void setStartSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) = 0;
  virtual void setTriggerBSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) = 0;
  virtual void setClock2Select(uint32_t select, uint32_t polarity, tStatus2& status) = 0;
  virtual void setClock1Select(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) = 0;
  virtual void setFiniteFlag(uint32_t flag, tStatus2& status) = 0;
  virtual int32_t errorForStatusBit11() = 0;
  virtual int32_t errorForStatusBit15() = 0;
  virtual void registerSource13Callbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status) = 0;
  virtual void enableSource13(tStatus2& status) = 0;
  virtual void disableSource13(tStatus2& status) = 0;
  virtual void acknowledgeSource13(tStatus2& status) = 0;
  virtual void unregisterSource13Callbacks(tStatus2& status) = 0;
  virtual void registerSource8Callbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status) = 0;
  virtual void enableSource8(tStatus2& status) = 0;
  virtual void disableSource8(tStatus2& status) = 0;
  virtual void acknowledgeSource8(tStatus2& status) = 0;
  virtual void unregisterSource8Callbacks(tStatus2& status) = 0;

 protected:
  ~iInputBlockTranslator() = default;
};

// The block's sample FIFO as the input path reaches it.
class iInputFIFOPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputFIFOPrimitive, tObject)
  virtual uint32_t isEmpty(tStatus2& status) = 0;
  virtual uint32_t readStatusBit14(tStatus2& status) = 0;
  virtual uint32_t readStatusBit13(tStatus2& status) = 0;
  virtual uint32_t readStatusBit1(tStatus2& status) = 0;
  virtual uint32_t clear(tStatus2& status) = 0;
  virtual uint16_t readSample16(tStatus2& status) = 0;
  virtual uint32_t readSample32(tStatus2& status) = 0;
  virtual void unsupported9(tStatus2& status) = 0;
  virtual void setSettingsSource(const tInputFIFOSettingsData* settings) = 0;
  virtual void program(tStatus2& status) = 0;
  virtual void enableInterrupt(tStatus2& status) = 0;
  virtual void disableInterrupt(tStatus2& status) = 0;
  virtual void unregisterCallbacks(tStatus2& status) = 0;
  virtual void setObserver(iInputTimingEventSink* observer) = 0;
  virtual void clearObserver() = 0;
  virtual void setEventNotifier(nVQQTM3R100::iPLLObserver* notifier) = 0;
  virtual void clearEventNotifier() = 0;
  virtual void unsupported19(tStatus2& status) = 0;
};

class tInputHardwareEventNotifier;

// The input timing controller's main interface.
class iInputTimingControllerPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iInputTimingControllerPrimitive, tObject)
  virtual void setSource9Observer(iInputTimingEventSink* observer) = 0;
  virtual void clearSource9Observer() = 0;
  virtual uint32_t hasSource9Fired() = 0;
  virtual void setSource12Observer(iInputTimingEventSink* observer) = 0;
  virtual void clearSource12Observer() = 0;
  virtual void setSource12Counter(iInputTimingEventCounter* counter, uint32_t argument) = 0;
  virtual void setBlockSource13Observer(iInputTimingEventSink* observer) = 0;
  virtual void clearBlockSource13Observer() = 0;
  virtual void setBlockSource13Counter(iInputTimingEventCounter* counter) = 0;
  virtual void setSource14Observer(iInputTimingEventSink* observer) = 0;
  virtual void clearSource14Observer() = 0;
  virtual int32_t errorForStatusBit11() = 0;
  virtual void setBlockSource8Observer(iInputTimingEventSink* observer) = 0;
  virtual void clearBlockSource8Observer() = 0;
  virtual int32_t errorForStatusBit15() = 0;
  virtual tInputHardwareEventNotifier* getEventNotifier() = 0;
  virtual bool waitForTrigger(uint32_t timeout, uint64_t& position, tStatus2& status) = 0;
  virtual void setStoppedByError(uint32_t flag) = 0;
  virtual void setSettings(const tInputTimingSettingsData& settings) = 0;
  virtual void commit(tStatus2& status) = 0;
  virtual void arm(tStatus2& status) = 0;
  virtual void start(tStatus2& status) = 0;
  virtual uint32_t stop(tStatus2& status) = 0;
  virtual void disarm(tStatus2& status) = 0;
  virtual void uncommit(tStatus2& status) = 0;
  virtual uint32_t setClockAReloadCount(uint32_t count, tStatus2& status) = 0;
  virtual void checkStatus(tStatus2& status) = 0;
  virtual iInputFIFOPrimitive* getFIFO() = 0;
  virtual uint64_t getPosition(tStatus2& status) = 0;
  virtual bool isFiniteWithoutRepeat() = 0;
  virtual void startTimeout(uint64_t duration, int32_t unit, tStatus2& status) = 0;
  virtual bool isTimeoutRunning(tStatus2& status) = 0;
  virtual void abort(tStatus2& status) = 0;
};

}  // namespace nVQTESSP100
