// One bulk endpoint of a USB device as the bulk transfer supervisors use
// it: the four device operations that go with the generic control codes,
// and the fields the supervisor fills before the first of them (direction,
// width in bits, the endpoint's signal-streaming object with its linked
// flag, the endpoint number and context word the transfer coordinator is
// given). The remote driver parks one per endpoint in an interchangeable
// pool.
#pragma once

#include <cstdint>

#include "dmacoordination/transferCoordinator.h"
#include "status/tStatus2.h"
#include "supervisors/tPrimitiveLeafPool.h"

namespace nVQTESSP100 {

class tBraidEndpointManager;

// The device-side streaming object of one endpoint.
struct tEndpointSignalStreaming final : public iEndpointStream {
  uint32_t linked = 0;
};

class iBraidEndpointManager {
 public:
  static constexpr uint32_t kDirectionOut = 0;  // host to device
  static constexpr uint32_t kDirectionIn = 1;   // device to host

  virtual void open(tStatus2& status) = 0;
  virtual void activate(tStatus2& status) = 0;
  virtual void deactivate(tStatus2& status) = 0;
  virtual void close(tStatus2& status) = 0;
  // The board's own endpoint manager behind this interface, null for any
  // other: what a counter's transfer manager drives beyond the four steps.
  virtual tBraidEndpointManager* boardEndpoint() { return nullptr; }

  uint32_t direction = kDirectionIn;
  uint32_t width = 0;
  tEndpointSignalStreaming streaming;
  uint32_t endpointNumber = 0;
  uint64_t context = 0;

 protected:
  ~iBraidEndpointManager() = default;
};

struct tEndpointPoolKind;
// What the remote driver parks each endpoint manager in.
using tBraidEndpointLeafPool =
    nVQTESSL100::tPrimitiveLeafPool<iBraidEndpointManager, tExclusiveReservationStrategy, tEndpointPoolKind>;

// The four operations under the generic codes' names, for an auto-controller:
// commit opens, arm activates, disarm deactivates, uncommit closes; start
// and stop have nothing to do on the endpoint.
class tEndpointSteps {
 public:
  explicit tEndpointSteps(iBraidEndpointManager& endpoint) : _endpoint(endpoint) {}
  void commit(tStatus2& status) { _endpoint.open(status); }
  void arm(tStatus2& status) { _endpoint.activate(status); }
  void start(tStatus2&) {}
  void stop(tStatus2&) {}
  void disarm(tStatus2& status) { _endpoint.deactivate(status); }
  void uncommit(tStatus2& status) { _endpoint.close(status); }

 private:
  iBraidEndpointManager& _endpoint;
};

}  // namespace nVQTESSP100
