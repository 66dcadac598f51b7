// The twelve routables of a bridge board, in the order the board driver
// hands them to its routable registrar: the order is a table (one row per
// position, counters 0..3 as one run), checked when compiled, and one
// build walks it. The driver keeps one tBridgeRoutables per board from its
// routables stage to its shutdown.
#pragma once

#include <cstdint>

#include "drivers/tBrdServicesRoutable.h"
#include "drivers/tTriggersRoutable.h"
#include "objects/tGUID.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/output/iOutputTimingController.h"
#include "routing/routableResource.h"
#include "staticdigital/iWatchdogPrim.h"
#include "support/moduleNew.h"

class tLintelQTM3Bus;

namespace nVQTESSL100 {

enum class tRoutableKind : uint8_t {
  aiInput,      // tInputRoutable of the AI input path
  aoOutput,     // tOutputRoutable of the AO output path, or a tNullRoutable
  brdServices,  // tBrdServicesRoutable
  counter,      // tCounterRoutable of one counter
  diInput,      // tInputRoutable of the correlated DI path, or a tNullRoutable
  doOutput,     // tOutputRoutable of the correlated DO path, or a tNullRoutable
  inTimer,      // tInTimerRoutable of the AI block's input timer
  pll,          // the board device's PLL through its routable face, or none
  triggers,     // tTriggersRoutable
};

struct tRoutablePlace {
  tRoutableKind kind;
  uint8_t counter;  // the counter of a counter position; 0 elsewhere
  const char* name;
};

inline constexpr uint32_t kBridgeRoutableCount = 12;
inline constexpr uint32_t kBridgeCounterRoutables = 4;

inline constexpr tRoutablePlace kBridgeRoutableOrder[kBridgeRoutableCount] = {
    {tRoutableKind::aiInput, 0, "ai input"},
    {tRoutableKind::aoOutput, 0, "ao output"},
    {tRoutableKind::brdServices, 0, "board services"},
    {tRoutableKind::counter, 0, "counter 0"},
    {tRoutableKind::counter, 1, "counter 1"},
    {tRoutableKind::counter, 2, "counter 2"},
    {tRoutableKind::counter, 3, "counter 3"},
    {tRoutableKind::diInput, 0, "correlated di input"},
    {tRoutableKind::doOutput, 0, "correlated do output"},
    {tRoutableKind::inTimer, 0, "ai in-timer"},
    {tRoutableKind::pll, 0, "pll"},
    {tRoutableKind::triggers, 0, "triggers"},
};

// Every kind but the counters once; the counters one run, 0 first, each once.
constexpr bool wellOrdered(const tRoutablePlace (&order)[kBridgeRoutableCount]) {
  uint32_t seen[9] = {};
  uint32_t nextCounter = 0;
  int32_t lastCounterAt = -1;
  for (uint32_t position = 0; position < kBridgeRoutableCount; ++position) {
    const tRoutablePlace& place = order[position];
    ++seen[static_cast<uint32_t>(place.kind)];
    if (place.kind != tRoutableKind::counter) continue;
    if (place.counter != nextCounter++) return false;
    if (lastCounterAt >= 0 && static_cast<uint32_t>(lastCounterAt) + 1 != position) return false;
    lastCounterAt = static_cast<int32_t>(position);
  }
  for (uint32_t kind = 0; kind < 9; ++kind) {
    const uint32_t expected = kind == static_cast<uint32_t>(tRoutableKind::counter) ? kBridgeCounterRoutables : 1;
    if (seen[kind] != expected) return false;
  }
  return true;
}
static_assert(wellOrdered(kBridgeRoutableOrder));

// What the board's primitives give the routables; every pointer is the
// board's, not owned, and may be null where the product lacks the part.
struct tBridgeRoutableSources {
  tGUID device;
  // The AI path's route block; without one the AI routable refuses every
  // route with kErrMissingObject.
  nVQTESSP100::iInputRouteTarget* aiRoute = nullptr;
  // Null: the product has no AO, and its place takes a null routable.
  nVQTESSP100::iOutputTimingController* aoTiming = nullptr;
  nVQKAZ000::iWatchdogPrim* watchdog = nullptr;
  // Null: no correlated DI or DO, and a null routable in its place.
  nVQTESSP100::iInputRouteTarget* diRoute = nullptr;
  nVQTESSP100::iOutputTimingController* doTiming = nullptr;
  iRoutableResource* pll = nullptr;
};

class tBridgeRoutables final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tBridgeRoutables";

  tBridgeRoutables() = default;
  ~tBridgeRoutables() { clear(); }
  tBridgeRoutables(const tBridgeRoutables&) = delete;
  tBridgeRoutables& operator=(const tBridgeRoutables&) = delete;

  // Builds the routables over the bus's block maps, in table order. All or
  // nothing: a failing position (a block the bus lacks, memory) frees what
  // was built. Refused with kErrNotAllowed while built.
  void build(tLintelQTM3Bus& bus, const tBridgeRoutableSources& sources, tStatus2& status);
  // Frees every routable; the registrar must have let go of them.
  void clear();

  bool isBuilt() const { return _built; }
  // The registrar's list: position p at index p (the PLL's may be null).
  iRoutableResource* const* list() const { return _list; }
  // Null beyond the table.
  iRoutableResource* at(uint32_t position) const { return position < kBridgeRoutableCount ? _list[position] : nullptr; }
  tBrdServicesRoutable* brdServices() const { return _brdServices; }
  tTriggersRoutable* triggers() const { return _triggers; }
  // What the driver hands the digital I/O as its PFI expiry target, and
  // brackets its routing registration with.
  tTriggerRouteGuard* triggerGuard() const { return _triggers; }

 private:
  iRoutableResource* make(const tRoutablePlace& place, tLintelQTM3Bus& bus, const tBridgeRoutableSources& sources,
                          tStatus2& status);

  tModulePtr<iRoutableResource> _owned[kBridgeRoutableCount];
  iRoutableResource* _list[kBridgeRoutableCount] = {};
  tBrdServicesRoutable* _brdServices = nullptr;
  tTriggersRoutable* _triggers = nullptr;
  bool _built = false;
};

}  // namespace nVQTESSL100
