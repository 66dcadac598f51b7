// The routable registrars: one class per routing topography, named by the
// board's product record. Eleven hand the twelve routables over as they
// come; the student device's names its own terminal sets and hands over ten.
// None keeps any state: the routing device lives in the routing module's
// pool under the board's GUID.
#pragma once

#include "drivers/routing/iTesselRoutableRegistrar.h"
#include "drivers/routing/tTopographyClass.h"
#include "routing/terminalPool.h"

namespace nVQTESSL100 {

// Counter n of the sequence, or null where the sequence is shorter.
inline iRoutableResource* counterAt(const tRegistrarRoutables& routables, size_t n) {
  return n < routables.counters.size() ? routables.counters[n] : nullptr;
}

template <class Topography>
class tRoutableRegistrarOf : public iTesselRoutableRegistrar {
 public:
  using tTopographyOf = Topography;

  void unregisterRouting(const tGUID& device, tStatus2& status) override {
    Topography::unregisterRoutingDevice(device, status);
  }
  void reserveAll(const tGUID& device, tStatus2& status) override {
    tPoolOfRoutingPools::reserveAll(device, status);
  }
  void releaseAll(const tGUID& device, tStatus2& status) override {
    tPoolOfRoutingPools::releaseAll(device, status);
  }
  void registerRouting(const tGUID& device, iDevice& node, const tRegistrarRoutables& routables,
                       const char* const* terminalSets, tStatus2& status) override {
    const uint32_t mask = Topography::parseTerminalSetMask(terminalSets);
    iRoutableResource* const list[kStandardRoutableCount] = {
        routables.aiInput,         routables.aoOutput,        routables.brdServices, counterAt(routables, 0),
        counterAt(routables, 1),   counterAt(routables, 2),   counterAt(routables, 3), routables.diInput,
        routables.doOutput,        routables.inTimer,         routables.pll,         routables.triggers};
    Topography::registerRoutingDevice(node, device, list, mask, status);
  }
};

// The student device has two counters and no correlated digital I/O; its
// terminal sets are always the same ones, whatever the driver names.
class tEduLABRoutableRegistrarBase : public tRoutableRegistrarOf<nEduLab::tTopography> {
 public:
  static constexpr const char* kTerminalSets[] = {"AI", "AO", "CTR0", "CTR1", "TRIGBUS", nullptr};

  void registerRouting(const tGUID& device, iDevice& node, const tRegistrarRoutables& routables,
                       const char* const*, tStatus2& status) override {
    const uint32_t mask = nEduLab::tTopography::parseTerminalSetMask(kTerminalSets);
    // Places 5 and 6 (counters 2 and 3) stay without a routable.
    iRoutableResource* const list[kEduLABRoutableCount] = {
        routables.aiInput, routables.aoOutput, routables.brdServices, counterAt(routables, 0), counterAt(routables, 1),
        nullptr,           nullptr,            routables.inTimer,     routables.pll,           routables.triggers};
    nEduLab::tTopography::registerRoutingDevice(node, device, list, mask, status);
  }
};

#define VQ_ROUTABLE_REGISTRAR(name, base)                                   \
  class name final : public base {                                         \
   public:                                                                 \
    static constexpr const char* kRegisteredName = "nVQTESSL100::" #name;  \
    VQ_OBJECT_CASTS(name, iTesselRoutableRegistrar)                        \
  };

VQ_ROUTABLE_REGISTRAR(tQuartzPXIRoutableRegistrar, tRoutableRegistrarOf<nPXIQuartz::tTopography>)
VQ_ROUTABLE_REGISTRAR(tQuartzTIBLRoutableRegistrar, tRoutableRegistrarOf<nTIBLQuartz::tTopography>)
VQ_ROUTABLE_REGISTRAR(tOnyxNoTIBLRoutableRegistrar, tRoutableRegistrarOf<nnotiblOnyx::tTopography>)
VQ_ROUTABLE_REGISTRAR(tOnyxPXIRoutableRegistrar, tRoutableRegistrarOf<nPXIOnyx::tTopography>)
VQ_ROUTABLE_REGISTRAR(tOnyxTIBLRoutableRegistrar, tRoutableRegistrarOf<nTIBLOnyx::tTopography>)
VQ_ROUTABLE_REGISTRAR(tGarnetSinglePFIPortPXIRoutableRegistrar,
                      tRoutableRegistrarOf<nPXIGarnetSinglePFIPort::tTopography>)
VQ_ROUTABLE_REGISTRAR(tGarnetSinglePFIPortTIBLRoutableRegistrar,
                      tRoutableRegistrarOf<nTIBLGarnetSinglePFIPort::tTopography>)
VQ_ROUTABLE_REGISTRAR(tGarnetTwoPFIPortPXIRoutableRegistrar, tRoutableRegistrarOf<nPXIGarnetTwoPFIPort::tTopography>)
VQ_ROUTABLE_REGISTRAR(tBerylPXIRoutableRegistrar, tRoutableRegistrarOf<nPXIBeryl::tTopography>)
VQ_ROUTABLE_REGISTRAR(tQuartzUSB_TIBLRoutableRegistrar, tRoutableRegistrarOf<nusbTIBLQuartz::tTopography>)
VQ_ROUTABLE_REGISTRAR(tQuartzUSBNoTIBLRoutableRegistrar, tRoutableRegistrarOf<nusbnoTIBLQuartz::tTopography>)
VQ_ROUTABLE_REGISTRAR(tEduLABRoutableRegistrar, tEduLABRoutableRegistrarBase)

#undef VQ_ROUTABLE_REGISTRAR

// Each registrar with the topography it is bound to, in topography order
// (listings, the host program).
struct tRegistrarTopography {
  const char* registrar;
  const tTopographyData* topography;
};

template <class tRegistrar>
constexpr tRegistrarTopography registrarTopography() {
  return {tRegistrar::kRegisteredName, &tRegistrar::tTopographyOf::kData};
}

inline constexpr tRegistrarTopography kRegistrarTopographies[kTopographyCount] = {
    registrarTopography<tOnyxNoTIBLRoutableRegistrar>(),
    registrarTopography<tQuartzPXIRoutableRegistrar>(),
    registrarTopography<tOnyxPXIRoutableRegistrar>(),
    registrarTopography<tGarnetSinglePFIPortPXIRoutableRegistrar>(),
    registrarTopography<tGarnetTwoPFIPortPXIRoutableRegistrar>(),
    registrarTopography<tBerylPXIRoutableRegistrar>(),
    registrarTopography<tQuartzTIBLRoutableRegistrar>(),
    registrarTopography<tOnyxTIBLRoutableRegistrar>(),
    registrarTopography<tGarnetSinglePFIPortTIBLRoutableRegistrar>(),
    registrarTopography<tEduLABRoutableRegistrar>(),
    registrarTopography<tQuartzUSBNoTIBLRoutableRegistrar>(),
    registrarTopography<tQuartzUSB_TIBLRoutableRegistrar>(),
};

}  // namespace nVQTESSL100
