// What a USB board's driver makes its link with: the stream manager opens
// the board's streams and makes the message and event dispatchers every
// remote call and event of the board goes through, and keeps them until
// it goes. Two kinds: over a USB device's streams, or for a simulated
// board.
#pragma once

#include "braidtransport/transport.h"
#include "dmacoordination/streamAndLockFactory.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class iBraidStreamManager : public nVQYAWQT100::iStreamAndLockFactory, public tModuleObject {
 public:
  // Null when the manager could not make them (its construction failed).
  nVQBXL100::iMessageDispatcher* messageDispatcher() const { return _messages; }
  nVQBXL100::iEventDispatcher* eventDispatcher() const { return _events; }

  // Neither kind makes a lock of its own.
  iSync* createLock(tStatus2& status) final;

 protected:
  using tDestroyEvents = void (*)(nVQBXL100::iEventDispatcher* dispatcher, tStatus2& status);
  // The event dispatcher (through the factory that made it), then the
  // message dispatcher, each on its own status merged into the caller's.
  void destroyDispatchers(tDestroyEvents destroyEvents, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _messages = nullptr;
  nVQBXL100::iEventDispatcher* _events = nullptr;
};

}  // namespace nVQTESSP100
