// What a board driver holds of its routable registrar: the one object that
// knows which routing topography describes the board and hands the board's
// routables to the routing module under the board's device GUID. The
// product record names the class; the driver creates it by that name after
// population, registers once in its routing set-up, and at release
// unregisters and deletes it. A registrar keeps no state: the routing
// device lives in the routing module's pool, the topography data is shared.
#pragma once

#include <span>

#include "hob/deviceTree.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "routing/routableResource.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

// The board's routables in the order the registrar hands them on. Every
// pointer stays the caller's and must live until unregisterRouting; a null
// routable in a place the product lacks (a tNullRoutable stands for absent
// AO or correlated DIO, the PLL's place may be null).
struct tRegistrarRoutables {
  iRoutableResource* aiInput = nullptr;
  iRoutableResource* aoOutput = nullptr;
  iRoutableResource* brdServices = nullptr;
  // Counters 0 to 3 (0 and 1 on the student device). A shorter sequence
  // leaves the missing counters' places null rather than reading past it.
  std::span<iRoutableResource* const> counters;
  iRoutableResource* diInput = nullptr;
  iRoutableResource* doOutput = nullptr;
  iRoutableResource* inTimer = nullptr;
  iRoutableResource* pll = nullptr;
  iRoutableResource* triggers = nullptr;
};

class iTesselRoutableRegistrar : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iTesselRoutableRegistrar, tObject)

  // Removes the routing device registered under the GUID; an unknown GUID
  // changes nothing and reports what the routing module reports.
  virtual void unregisterRouting(const tGUID& device, tStatus2& status) = 0;
  virtual void reserveAll(const tGUID& device, tStatus2& status) = 0;
  virtual void releaseAll(const tGUID& device, tStatus2& status) = 0;
  // terminalSets: null-terminated names of the terminal sets the board has;
  // names the topography does not know are ignored. The mask is computed
  // even when the status already holds an error; nothing is registered then.
  virtual void registerRouting(const tGUID& device, iDevice& node, const tRegistrarRoutables& routables,
                               const char* const* terminalSets, tStatus2& status) = 0;
};

}  // namespace nVQTESSL100
