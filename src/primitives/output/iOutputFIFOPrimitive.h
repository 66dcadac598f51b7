// The output FIFO of an output block, whatever the board: the bridge boards'
// FIFOs over the output timer and the remote boards' FIFO on the device
// implement it; the output hardware-event notifier and the output transfer
// primitives use it. Reached by class token. Every operation takes the
// caller's status last and does nothing when it already holds an error.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "primitives/output/iOutputTimingEvents.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class iOutputFIFOPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iOutputFIFOPrimitive, tObject)

  // Bytes written, in whole samples of the block's width.
  virtual uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) = 0;
  // The FIFO's state: 1 empty, 2 low, 3 filled (false on a failed status).
  virtual bool isState1(tStatus2& status) = 0;
  virtual bool isState3(tStatus2& status) = 0;
  virtual bool isState2(tStatus2& status) = 0;
  virtual uint32_t getStatusBit17(tStatus2& status) = 0;
  // Set when the FIFO ran dry during a generation.
  virtual uint32_t getStatusBit26(tStatus2& status) = 0;
  virtual void start(tStatus2& status) = 0;
  virtual void startIfNotStarted(tStatus2& status) = 0;
  // The remote FIFO's data path over a bulk endpoint; a FIFO without one
  // refuses them with kErrUnsupported.
  virtual void setTransferEnable(uint8_t value, tStatus2& status) = 0;
  virtual void setEndpoint(uint32_t value, tStatus2& status) = 0;
  virtual void resetEndpoint(tStatus2& status) = 0;
  // The sink of the FIFO's events (one at a time; null is refused). Detach
  // must not be called from interrupt dispatch.
  virtual void attachEventObserver(iOutputTimingEventSink* observer, tStatus2& status) = 0;
  virtual void detachEventObserver(tStatus2& status) = 0;
  // The FIFO's interrupt source.
  virtual void acknowledgeEvents(tStatus2& status) = 0;
  virtual void enableEvents(tStatus2& status) = 0;
  virtual void disableEvents(tStatus2& status) = 0;
};

}  // namespace nVQTESSP100
