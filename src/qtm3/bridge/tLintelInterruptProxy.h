// The board's interrupt between the platform and the module's handlers.
//
// The proxy connects the board interrupt through the platform device: its
// service routine asks the interrupt controller to claim the interrupt (at
// device level, no lock), its deferred routine has the controller service
// it (at DISPATCH level, under the controller's spin lock), which hands the
// pushed status block to the proxy. The proxy then calls every handler with
// the block at that handler's byte offset, and, when the controller sees
// auxiliary source 0, every indexed handler.
//
// The handler lists are walked by the deferred routine under the
// controller's lock, so the proxy changes them under that lock too: a list
// may change while the board is connected, and once removeHandler returns
// no deferred routine is inside the removed handler. Growing a list
// allocates outside the lock and swaps the storage under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hob/platformDevice.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

// A handler of the pushed status block: called at DISPATCH level under the
// controller's lock with the block's address plus its byte offset. It must
// not wait, allocate pageable memory or change the proxy's lists. Its answer
// is non-zero when it served the interrupt.
class iLintelInterruptHandler {
 public:
  virtual uint32_t dispatch(const volatile uint8_t* block, tStatus2& status) = 0;

 protected:
  ~iLintelInterruptHandler() = default;
};

// A handler of auxiliary source 0, under the same rules; index is 0.
class iLintelIndexedInterruptHandler {
 public:
  virtual void notify(uint32_t index, tStatus2& status) = 0;

 protected:
  ~iLintelIndexedInterruptHandler() = default;
};

class tLintelInterruptProxy final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tlintelinterruptproxy";
  // Handlers read the status block from their offset on: an offset must lie
  // inside it.
  static constexpr uint32_t kStatusBlockBytes =
      nLintelInterrupt::kPushBlockBytes - 4 * nLintelInterrupt::kPushWordCount;

  // A null controller, platform device or bridge block gives
  // kErrMissingObject. `simulated` is non-zero for a simulated board.
  tLintelInterruptProxy(tLintelInterruptController* controller, const tBridgeBlock* bridge, iPlatformDevice* device,
                        uint32_t simulated, tStatus2& status);
  // Disconnects a proxy still connected (its routines must not outlive it),
  // detaches the auxiliary handler, frees the lists.
  ~tLintelInterruptProxy();
  tLintelInterruptProxy(const tLintelInterruptProxy&) = delete;
  tLintelInterruptProxy& operator=(const tLintelInterruptProxy&) = delete;

  // Connects the interrupt and attaches the proxy to the controller.
  // kErrNotAllowed when already connected (the first connection stays); a
  // failure leaves the proxy disconnected.
  void connect(tStatus2& status);
  // Detaches from the controller, reads 0x5C back and, when connected,
  // releases the platform's connection.
  void disconnect(tStatus2& status);
  bool isConnected() const { return _connected != 0; }

  // A handler already in the list gives kErrMissingObject (the first entry
  // stays), an offset outside the status block kErrIndexOutOfRange, a list
  // that cannot grow kErrOutOfMemory.
  void addHandler(iLintelInterruptHandler* handler, uint32_t offset, tStatus2& status);
  // Removes the handler's entry (none: nothing); later entries move up.
  void removeHandler(iLintelInterruptHandler* handler, tStatus2& status);
  // The first one attaches the proxy to the controller as auxiliary
  // handler 0.
  void addIndexedHandler(iLintelIndexedInterruptHandler* handler, tStatus2& status);
  void removeIndexedHandler(iLintelIndexedInterruptHandler* handler, tStatus2& status);

  uint32_t handlerCount() const { return _handlers.count; }
  uint32_t indexedHandlerCount() const { return _indexed.count; }
  bool auxiliaryAttached() const { return _auxAttached[0] != 0; }

  // Every handler in list order with the block plus its offset and a clean
  // status; the last non-zero answer. The controller calls both under its
  // lock, one walk at a time.
  uint32_t dispatch(const volatile uint8_t* statusBlock);
  // Every indexed handler whose index is `index`, each with a clean status.
  void notify(uint32_t index);

  // The platform's two routines. The service routine's claim: true when the
  // interrupt is the board's. The deferred routine: the controller's
  // service, then 0x5C := 2; answers 1.
  bool claim();
  uint32_t runDeferred();

 private:
  template <class tHandler>
  struct tEntry {
    tHandler* handler;
    uint32_t value;  // the byte offset, or the auxiliary index
  };

  // A list that the deferred routine reads under the controller's lock.
  template <class tHandler>
  struct tList {
    tEntry<tHandler>* entries = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint8_t failure = 0;
  };

  class tDispatchInterface final : public iLintelInterruptDispatch {
   public:
    explicit tDispatchInterface(tLintelInterruptProxy& proxy) : _proxy(proxy) {}
    void dispatch(const volatile uint8_t* statusBlock) override { (void)_proxy.dispatch(statusBlock); }

   private:
    tLintelInterruptProxy& _proxy;
  };

  class tAuxInterface final : public iLintelAuxInterruptHandler {
   public:
    explicit tAuxInterface(tLintelInterruptProxy& proxy) : _proxy(proxy) {}
    void notify(uint32_t index) override { _proxy.notify(index); }

   private:
    tLintelInterruptProxy& _proxy;
  };

  // A proxy built without its controller, device or bridge refuses
  // everything with kErrMissingObject.
  bool usable(tStatus2& status) const;
  template <class tHandler>
  static bool contains(const tList<tHandler>& list, const tHandler* handler);
  // Room for one more entry: storage that has to grow is allocated before
  // the controller's lock is taken, swapped under it and the old storage
  // freed after. False when it cannot grow (the failure is recorded).
  template <class tHandler>
  bool makeRoom(tList<tHandler>& list);
  // Appends under the controller's lock.
  template <class tHandler>
  bool append(tList<tHandler>& list, tHandler* handler, uint32_t value);
  template <class tHandler>
  void remove(tList<tHandler>& list, const tHandler* handler);
  template <class tHandler>
  static void release(tList<tHandler>& list);
  template <class tOperation>
  void underControllerLock(tOperation&& operation);

  static bool serviceRoutine(void* context);
  static void deferredRoutine(void* context);

  tDispatchInterface _dispatchInterface{*this};
  tAuxInterface _auxInterface{*this};
  tLintelInterruptController* _controller;
  uint32_t _connected = 0;
  iPlatformDevice* _device;
  const tBridgeBlock* _bridge;
  uint32_t _simulated;
  tList<iLintelInterruptHandler> _handlers;
  tList<iLintelIndexedInterruptHandler> _indexed;
  uint32_t _auxAttached[2] = {0, 0};
  // The status the walks hand their handlers, cleared after each one that
  // left something in it (one walk at a time: the controller's lock).
  tStatus2 _walkStatus;
};
