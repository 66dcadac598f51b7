/*
 * Turns the position table into routables: build walks kBridgeRoutableOrder, make creates the
 * class a row's kind calls for, and the result is kept twice, as owner in _owned and as plain
 * pointer in _list. The PLL is borrowed from the sources, so only _list holds it. A failure midway
 * goes through clear, which empties both arrays and lets a later build start afresh.
 */
#include "drivers/tBridgeRoutables.h"

#include "drivers/tCounterRoutable.h"
#include "drivers/tInTimerRoutable.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tAI.h"
#include "supervisors/tInputRoutable.h"
#include "supervisors/tNullRoutable.h"
#include "supervisors/tOutputFIFOTransferSupervisor.h"

namespace nVQTESSL100 {

namespace {
// A path the product may lack: its routable over the path, or a null one.
template <class tRoutable, class tPath>
iRoutableResource* pathOrNull(tPath* path) {
  // A null path is not reported as an error; the position gets an object that stands in for it.
  if (path == nullptr) return new tNullRoutable;
  return new tRoutable(path);
}
}  // namespace

iRoutableResource* tBridgeRoutables::make(const tRoutablePlace& place, tLintelQTM3Bus& bus,
                                          const tBridgeRoutableSources& sources, tStatus2& status) {
  switch (place.kind) {
    case tRoutableKind::aiInput:
      return new tInputRoutable(sources.aiRoute);
    case tRoutableKind::aoOutput:
      return pathOrNull<tOutputRoutable>(sources.aoTiming);
    case tRoutableKind::brdServices: {
      tBrdServices* services = bus.getBrdServices(status);
      return failed(status) ? nullptr : new tBrdServicesRoutable(services, sources.watchdog);
    }
    case tRoutableKind::counter: {
      tCounter* counter = bus.getCounter(place.counter, status);
      return failed(status) ? nullptr : new tCounterRoutable(counter);
    }
    case tRoutableKind::diInput:
      return pathOrNull<tInputRoutable>(sources.diRoute);
    case tRoutableKind::doOutput:
      return pathOrNull<tOutputRoutable>(sources.doTiming);
    case tRoutableKind::inTimer: {
      tAI* ai = bus.getAI(status);
      // The timer lies inside the AI block, so its address is formed only after the lookup
      // succeeded.
      return failed(status) ? nullptr : new tInTimerRoutable(&ai->inTimer);
    }
    case tRoutableKind::triggers: {
      tTriggers* triggers = bus.getTriggers(status);
      return failed(status) ? nullptr : new tTriggersRoutable(triggers, sources.device);
    }
    case tRoutableKind::pll:
      break;
  }
  return nullptr;
}

void tBridgeRoutables::build(tLintelQTM3Bus& bus, const tBridgeRoutableSources& sources, tStatus2& status) {
  if (failed(status)) return;
  if (_built) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  for (uint32_t position = 0; position < kBridgeRoutableCount; ++position) {
    const tRoutablePlace& place = kBridgeRoutableOrder[position];
    if (place.kind == tRoutableKind::pll) {
      // _owned[10] stays empty, so clear drops this pointer without freeing the device's PLL.
      _list[position] = sources.pll;
      continue;
    }
    iRoutableResource* made = make(place, bus, sources, status);
    if (!holdNew(_owned[position], made, status, kSource, __LINE__)) {
      // If counter 2 fails at position 5, for example, this frees positions 4 down to 0.
      clear();
      return;
    }
    _list[position] = made;
    // These unchecked casts hold because make creates exactly these classes for the two kinds;
    // change both places together.
    if (place.kind == tRoutableKind::brdServices) _brdServices = static_cast<tBrdServicesRoutable*>(made);
    if (place.kind == tRoutableKind::triggers) _triggers = static_cast<tTriggersRoutable*>(made);
  }
  _built = true;
}

void tBridgeRoutables::clear() {
  _brdServices = nullptr;
  _triggers = nullptr;
  // Runs from 11 down to 0: the test compares before it decrements, so the body never sees a
  // wrapped unsigned index.
  for (uint32_t position = kBridgeRoutableCount; position-- > 0;) {
    _list[position] = nullptr;
    _owned[position].reset();
  }
  _built = false;
}

}  // namespace nVQTESSL100
