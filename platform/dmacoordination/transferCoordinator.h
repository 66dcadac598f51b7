// DMA-coordination module stand-in: the task's transfer coordinator, which
// moves a bulk transfer's bytes between the host buffer and one endpoint of
// a USB device, and the supervisor through which a task's other supervisors
// find it.
//
// A bulk transfer supervisor hands the coordinator the endpoint it
// reserved (its stream object, number and context word) and, once per run,
// the run's completion status; an output transfer may ask to be told when
// the first data has moved.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/iPrimitiveSupervisor.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQYAWQT100 {

// What the coordinator is handed as an endpoint's stream: the device-side
// signal-streaming object of the endpoint. The coordinator only refers to it.
class iEndpointStream {
 protected:
  ~iEndpointStream() = default;
};

class iCoordinatorDataMovementCompleteObserver {
 public:
  // Runs in the coordinator's context when data has moved.
  virtual void onDataMovementComplete() = 0;

 protected:
  ~iCoordinatorDataMovementCompleteObserver() = default;
};

class iTransferCoordinator {
 public:
  virtual void setEndpointStream(iEndpointStream* stream, tStatus2& status) = 0;
  virtual void setEndpointNumber(uint32_t number, tStatus2& status) = 0;
  virtual void setEndpointContext(uint64_t context, tStatus2& status) = 0;
  // The run is over, with this status (success, a warning or the error that
  // ended it).
  virtual void transferComplete(const tStatus2& completion, tStatus2& status) = 0;
  // Null forgets the observer.
  virtual void setDataMovementCompleteObserver(iCoordinatorDataMovementCompleteObserver* observer,
                                               tStatus2& status) = 0;

 protected:
  ~iTransferCoordinator() = default;
};

class iDMATransferCoordinatorSupervisor : public nVQWEG100::iPrimitiveSupervisor {
 public:
  // The task's coordinator, or null with the reason in the status.
  virtual iTransferCoordinator* getTransferCoordinator(tStatus2& status) = 0;

  VQ_OBJECT_CASTS(iDMATransferCoordinatorSupervisor, iPrimitiveSupervisor)
};

// A coordinator that moves nothing and records every call in order, as
// text ("setEndpointNumber 3", "transferComplete 200010"), so a test or the
// harness can show what a task told it. Safe to call from any thread.
class tRecordingTransferCoordinator final : public iTransferCoordinator {
 public:
  void setEndpointStream(iEndpointStream* stream, tStatus2& status) override;
  void setEndpointNumber(uint32_t number, tStatus2& status) override;
  void setEndpointContext(uint64_t context, tStatus2& status) override;
  void transferComplete(const tStatus2& completion, tStatus2& status) override;
  void setDataMovementCompleteObserver(iCoordinatorDataMovementCompleteObserver* observer,
                                       tStatus2& status) override;

  // Tells the observer of the moment that data has moved (on the caller's
  // thread, as the coordinator's context would); false when none is set.
  bool fireDataMovement();

  std::vector<std::string> calls() const;
  // The completion codes reported, in order.
  std::vector<int32_t> completions() const;
  iEndpointStream* endpointStream() const;
  uint32_t endpointNumber() const;
  uint64_t endpointContext() const;
  bool hasDataMovementObserver() const;

 private:
  void record(std::string call);

  mutable std::mutex _lock;
  std::vector<std::string> _calls;
  std::vector<int32_t> _completions;
  iEndpointStream* _stream = nullptr;
  uint32_t _number = 0xFFFFFFFF;
  uint64_t _context = 0;
  iCoordinatorDataMovementCompleteObserver* _observer = nullptr;
};

}  // namespace nVQYAWQT100

using nVQYAWQT100::iCoordinatorDataMovementCompleteObserver;
using nVQYAWQT100::iDMATransferCoordinatorSupervisor;
using nVQYAWQT100::iEndpointStream;
using nVQYAWQT100::iTransferCoordinator;
using nVQYAWQT100::tRecordingTransferCoordinator;
