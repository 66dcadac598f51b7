/*
 * Records what a transfer coordinator is told: the latest endpoint values and observer, the
 * completion codes, and a text log of the calls. Setters and completions that arrive with a fatal
 * status change and log nothing. One mutex guards all of this state, and the queries return copies
 * taken under it. The stored observer is called back only when fireDataMovement is invoked.
 */
#include "dmacoordination/transferCoordinator.h"

#include <utility>

namespace nVQYAWQT100 {

// Takes the lock itself, so callers must have let go of it: std::mutex is not recursive. That is
// why the setters store their value in an inner scope and log afterwards.
void tRecordingTransferCoordinator::record(std::string call) {
  std::lock_guard<std::mutex> guard(_lock);
  _calls.push_back(std::move(call));
}

void tRecordingTransferCoordinator::setEndpointStream(iEndpointStream* stream, tStatus2& status) {
  if (status.isFatal()) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _stream = stream;
  }
  record(stream == nullptr ? "setEndpointStream null" : "setEndpointStream set");
}

void tRecordingTransferCoordinator::setEndpointNumber(uint32_t number, tStatus2& status) {
  if (status.isFatal()) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _number = number;
  }
  record("setEndpointNumber " + std::to_string(number));
}

void tRecordingTransferCoordinator::setEndpointContext(uint64_t context, tStatus2& status) {
  if (status.isFatal()) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _context = context;
  }
  record("setEndpointContext " + std::to_string(context));
}

void tRecordingTransferCoordinator::transferComplete(const tStatus2& completion, tStatus2& status) {
  if (status.isFatal()) return;
  // One guard covers both lists, so a completion and its log entry appear together; record is not
  // used because it would lock again.
  std::lock_guard<std::mutex> guard(_lock);
  _completions.push_back(completion.getCode());
  _calls.push_back("transferComplete " + std::to_string(completion.getCode()));
}

void tRecordingTransferCoordinator::setDataMovementCompleteObserver(iCoordinatorDataMovementCompleteObserver* observer,
                                                                    tStatus2& status) {
  if (status.isFatal()) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _observer = observer;
  }
  record(observer == nullptr ? "setDataMovementCompleteObserver null" : "setDataMovementCompleteObserver set");
}

bool tRecordingTransferCoordinator::fireDataMovement() {
  iCoordinatorDataMovementCompleteObserver* observer = nullptr;
  {
    std::lock_guard<std::mutex> guard(_lock);
    observer = _observer;
  }
  // Called outside the lock: the observer may call back.
  if (observer == nullptr) return false;
  // A copy of the pointer is used, so clearing the observer on another thread does not stop a call
  // already under way; the observer must live until it returns.
  observer->onDataMovementComplete();
  return true;
}

std::vector<std::string> tRecordingTransferCoordinator::calls() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _calls;
}

std::vector<int32_t> tRecordingTransferCoordinator::completions() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _completions;
}

iEndpointStream* tRecordingTransferCoordinator::endpointStream() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _stream;
}

uint32_t tRecordingTransferCoordinator::endpointNumber() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _number;
}

uint64_t tRecordingTransferCoordinator::endpointContext() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _context;
}

bool tRecordingTransferCoordinator::hasDataMovementObserver() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _observer != nullptr;
}

}  // namespace nVQYAWQT100
