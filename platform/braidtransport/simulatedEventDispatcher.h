// The event dispatcher of a simulated USB board: no device sends it
// events, so it keeps its own subscriptions and delivers what the
// simulation posts to it, in the order the subscriptions were added. A
// device on a simulated board makes one of its own in place of the
// driver's and destroys it at teardown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "braidtransport/transport.h"

namespace nVQBXL100 {

// The board's device-tree node, for the dispatcher's reports.
struct tEventDispatcherParameterSimulated {
  uint32_t nodeId = 0;
};

class tSimulatedEventDispatcher final : public iEventDispatcher {
 public:
  void add(const tEventSubscription& subscription, tStatus2& status) override;
  void remove(const tEventSubscription& subscription, tStatus2& status) override;
  // Calls every observer subscribed to the event; returns how many.
  uint32_t post(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value, const uint8_t* payload,
                size_t length);
  uint32_t subscriptionCount() const;
  uint32_t nodeId() const { return _parameters.nodeId; }
  iMessageDispatcher* transport() const { return _transport; }

 private:
  friend struct tEventDispatcherFactory;
  struct tState;
  tSimulatedEventDispatcher(iMessageDispatcher* transport, const tEventDispatcherParameterSimulated& parameters,
                            tState* state)
      : _transport(transport), _parameters(parameters), _state(state) {}
  ~tSimulatedEventDispatcher();

  iMessageDispatcher* _transport;
  tEventDispatcherParameterSimulated _parameters;
  tState* _state;
};

struct tEventDispatcherFactory {
  // Null with kCodeMissingObject without a transport, kCodeNoMemory without
  // memory; nothing on a failed status.
  static iEventDispatcher* createEventDispatcher(iMessageDispatcher* transport,
                                                 const tEventDispatcherParameterSimulated& parameters,
                                                 tStatus2& status);
  // Only for dispatchers this factory made; null is nothing.
  static void destroyEventDispatcher(iEventDispatcher* dispatcher, tStatus2& status);
  // The simulated dispatcher behind the interface (what this factory made).
  static tSimulatedEventDispatcher* simulated(iEventDispatcher* dispatcher) {
    return static_cast<tSimulatedEventDispatcher*>(dispatcher);
  }
};

}  // namespace nVQBXL100
