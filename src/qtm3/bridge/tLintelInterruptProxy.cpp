/*
 * Connects the board interrupt to the platform and fans each service out to two handler lists. The
 * service routine only asks the controller to claim; the deferred routine runs the controller's
 * service, which calls back through the two small interface members into dispatch and notify while
 * it holds its lock. Those walks read the lists, so adding, growing and removing touch them under
 * the same lock, while duplicate checks and allocation happen outside it. Calls that change the
 * lists must therefore come one at a time, and not from inside a handler.
 */
#include "qtm3/bridge/tLintelInterruptProxy.h"

#include <cstring>

#include "hob/memory.h"
#include "support/status.h"

namespace {

// Where the proxy's refusals are reported; the board devices compare.
constexpr uint32_t kMissingObjectLine = 171;
constexpr uint32_t kDuplicateHandlerLine = 256;
constexpr uint32_t kDuplicateIndexedHandlerLine = 305;
constexpr uint32_t kConnectedLine = 359;

// The board interrupt's control register; 2 tells the bridge the deferred
// routine is done.
constexpr uint32_t kDeferredDone = nLintelInterrupt::kServiced;

}  // namespace

tLintelInterruptProxy::tLintelInterruptProxy(tLintelInterruptController* controller, const tBridgeBlock* bridge,
                                             iPlatformDevice* device, uint32_t simulated, tStatus2& status)
    : _controller(controller), _device(device), _bridge(bridge), _simulated(simulated) {
  if (failed(status)) return;
  if (controller == nullptr || bridge == nullptr || device == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kMissingObjectLine);
  }
}

tLintelInterruptProxy::~tLintelInterruptProxy() {
  // The platform would go on calling routines whose context is gone.
  if (_connected != 0) {
    tStatus2 dropped;  // teardown: nobody is left to hear of it
    disconnect(dropped);
  }
  if (_simulated != 0 && _bridge != nullptr) {
    nBridgeRegisters::write32(*_bridge, nLintelInterrupt::kControl, nLintelInterrupt::kEnable);
  }
  for (uint32_t index = 0; index < 2; ++index) {
    if (_auxAttached[index] == 0 || _controller == nullptr) continue;
    tStatus2 dropped;  // teardown, as above
    _controller->detachAux(index, dropped);
    _auxAttached[index] = 0;
  }
  // Freed without the lock: the interrupt is disconnected and both interfaces are detached by now,
  // so no walk can reach the lists.
  release(_handlers);
  release(_indexed);
}

bool tLintelInterruptProxy::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_controller != nullptr && _bridge != nullptr && _device != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, kMissingObjectLine);
  return false;
}

// ---------------------------------------------------------------------------
// Connection

void tLintelInterruptProxy::connect(tStatus2& status) {
  if (!usable(status)) return;
  if (_connected != 0) {
    setStatus(status, kErrNotAllowed, kSource, kConnectedLine);
    return;
  }
  int32_t code = _device->connectInterrupt(&serviceRoutine, &deferredRoutine, this);
  // Any non-zero code is a failure: -5 is reported as it is, 5 becomes kErrNotAllowed.
  if (code != 0) {
    // Not connected, whatever sign the platform gave its answer.
    setStatus(status, code < 0 ? code : kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _connected = 1;
  // Attaching enables the board interrupt, so it comes after the platform has routines to call.
  _controller->attachProxy(&_dispatchInterface, status);
  if (failed(status)) {
    // disconnect returns at once on a failed status, so the undo needs a clean one of its own; its
    // outcome is merged in afterwards.
    tStatus2 undo;
    disconnect(undo);
    mergeStatus(status, undo);
  }
}

void tLintelInterruptProxy::disconnect(tStatus2& status) {
  if (failed(status)) return;
  if (_controller != nullptr) {
    tScratchStatus detach(status);
    _controller->detachProxy(detach);
  }
  // The read-back makes any write of the detach reach the board before the platform connection
  // goes.
  if (_bridge != nullptr) (void)nBridgeRegisters::read32(*_bridge, nLintelInterrupt::kControl);
  // Reached whatever the detach reported; the flag keeps a second disconnect from releasing the
  // connection twice.
  if (_connected != 0) {
    _device->disconnectInterrupt();
    _connected = 0;
  }
}

// ---------------------------------------------------------------------------
// The platform's routines

bool tLintelInterruptProxy::serviceRoutine(void* context) {
  return static_cast<tLintelInterruptProxy*>(context)->claim();
}

void tLintelInterruptProxy::deferredRoutine(void* context) {
  (void)static_cast<tLintelInterruptProxy*>(context)->runDeferred();
}

bool tLintelInterruptProxy::claim() { return _controller->claim(); }

uint32_t tLintelInterruptProxy::runDeferred() {
  _controller->service();
  // Comes after the service, whose finish has already written the enable to this same register.
  nBridgeRegisters::write32(*_bridge, nLintelInterrupt::kControl, kDeferredDone);
  return 1;
}

uint32_t tLintelInterruptProxy::dispatch(const volatile uint8_t* statusBlock) {
  uint32_t result = 0;
  // Each handler starts from a clean status: one's failure does not silence
  // the next. Nobody in the deferred routine is there to hear of it.
  tStatus2& local = _walkStatus;
  for (uint32_t k = 0; k < _handlers.count; ++k) {
    const tEntry<iLintelInterruptHandler>& entry = _handlers.entries[k];
    // The offset counts from the status block, not the push block: an entry at 16 gets byte 40 of
    // the push block.
    uint32_t answer = entry.handler->dispatch(statusBlock + entry.value, local);
    // Answers 0, 3, 0 give 3: a later zero does not wipe an earlier answer.
    if (answer != 0) result = answer;
    if (!local.isSuccess()) local.clear();
  }
  return result;
}

void tLintelInterruptProxy::notify(uint32_t index) {
  tStatus2& local = _walkStatus;  // as in dispatch
  for (uint32_t k = 0; k < _indexed.count; ++k) {
    const tEntry<iLintelIndexedInterruptHandler>& entry = _indexed.entries[k];
    if (entry.value != index) continue;
    // The entry's value only selects; the handler itself is always told 0.
    entry.handler->notify(0, local);
    if (!local.isSuccess()) local.clear();
  }
}

// ---------------------------------------------------------------------------
// The lists

void tLintelInterruptProxy::addHandler(iLintelInterruptHandler* handler, uint32_t offset, tStatus2& status) {
  if (!usable(status)) return;
  if (handler == nullptr || contains(_handlers, handler)) {
    setStatus(status, kErrMissingObject, kSource, kDuplicateHandlerLine);
    return;
  }
  // Offsets 0 to 63 pass. Only the start is checked, so a handler near the end must limit its own
  // reads.
  if (offset >= kStatusBlockBytes) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  if (!append(_handlers, handler, offset)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

void tLintelInterruptProxy::removeHandler(iLintelInterruptHandler* handler, tStatus2& status) {
  if (!usable(status)) return;
  remove(_handlers, handler);
  if (_handlers.failure != 0) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

void tLintelInterruptProxy::addIndexedHandler(iLintelIndexedInterruptHandler* handler, tStatus2& status) {
  if (!usable(status)) return;
  if (handler == nullptr || contains(_indexed, handler)) {
    setStatus(status, kErrMissingObject, kSource, kDuplicateIndexedHandlerLine);
    return;
  }
  // Room first, so that a list that cannot grow leaves the controller as it was.
  if (!makeRoom(_indexed)) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // The attachment is made once and outlasts the handlers: removing the last indexed one leaves it
  // in place until the destructor.
  if (_auxAttached[0] == 0) {
    _controller->attachAux(&_auxInterface, 0, status);
    if (failed(status)) return;
    _auxAttached[0] = 1;
  }
  (void)append(_indexed, handler, 0);
}

void tLintelInterruptProxy::removeIndexedHandler(iLintelIndexedInterruptHandler* handler, tStatus2& status) {
  if (!usable(status)) return;
  if (handler != nullptr) remove(_indexed, handler);
  if (_indexed.failure != 0) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

template <class tOperation>
void tLintelInterruptProxy::underControllerLock(tOperation&& operation) {
  // The lambda captures nothing and so converts to a plain function pointer; the operation travels
  // as the context, valid because runLocked returns only after running it. Pass a temporary: a
  // named object would make tOperation a reference type, and the cast would not compile.
  _controller->runLocked([](void* context) { (*static_cast<tOperation*>(context))(); }, &operation);
}

template <class tHandler>
bool tLintelInterruptProxy::contains(const tList<tHandler>& list, const tHandler* handler) {
  for (uint32_t k = 0; k < list.count; ++k) {
    if (list.entries[k].handler == handler) return true;
  }
  return false;
}

template <class tHandler>
bool tLintelInterruptProxy::makeRoom(tList<tHandler>& list) {
  if (list.count < list.capacity) return true;
  // Capacity goes 0, 2, 4, 8: the third entry finds 2 of 2 used and allocates 4.
  uint32_t capacity = list.capacity == 0 ? 2 : 2 * list.capacity;
  auto* fresh = static_cast<tEntry<tHandler>*>(_memNewUsingCRT(capacity * sizeof(tEntry<tHandler>), kMemNonPaged));
  if (fresh == nullptr) {
    list.failure = 1;
    return false;
  }
  tEntry<tHandler>* old = list.entries;
  underControllerLock([&] {
    if (list.count != 0) std::memcpy(fresh, list.entries, list.count * sizeof(tEntry<tHandler>));
    list.entries = fresh;
    list.capacity = capacity;
  });
  // Walks hold the lock from start to end, so after the swap none still reads the old storage.
  if (old != nullptr) _memDelete(old);
  return true;
}

template <class tHandler>
bool tLintelInterruptProxy::append(tList<tHandler>& list, tHandler* handler, uint32_t value) {
  // Returns true at once when the caller has just made room, as addIndexedHandler does.
  if (!makeRoom(list)) return false;
  underControllerLock([&] {
    list.entries[list.count] = {handler, value};
    ++list.count;
  });
  return true;
}

template <class tHandler>
void tLintelInterruptProxy::remove(tList<tHandler>& list, const tHandler* handler) {
  // Closing the gap keeps the call order: A, B, C without B is A, C. The search stops at the first
  // match, as the add methods refuse a handler already listed.
  underControllerLock([&] {
    for (uint32_t k = 0; k < list.count; ++k) {
      if (list.entries[k].handler != handler) continue;
      for (uint32_t j = k + 1; j < list.count; ++j) list.entries[j - 1] = list.entries[j];
      --list.count;
      break;
    }
  });
}

template <class tHandler>
void tLintelInterruptProxy::release(tList<tHandler>& list) {
  if (list.entries != nullptr) _memDelete(list.entries);
  list.entries = nullptr;
  list.count = 0;
  list.capacity = 0;
}
