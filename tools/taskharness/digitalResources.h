// What a board driver parks for the digital tasks of one board, so that the
// harness can run them as the driver stack would: port 0 in a shared
// resource (tasks divide its lines), the PFI port for one task at a time,
// the write redirector of the correlated digital I/O, the change-detection
// primitive and the power-up primitive, each under the board's GUID:
//
//   port 0            nVQHUV100::kImmedDigPrimName, index 0
//   PFI port          nVQHUV100::kImmedDigPrimName, index 1
//   write redirector  "ImmedDigWriteRedirector", index 0
//   change detection  "ChangeDetectionPrim", index 0
//   power-up states   nVQKAZ000::kProgPowerupPrimName, index 0
//
// A part left null is not parked. The pools must outlive the harness they
// are parked in (make them first); the primitives stay the caller's.
#pragma once

#include "digital/iImmedDigPrim.h"
#include "digital/immedDig.h"
#include "objects/tGUID.h"
#include "primitives/qtm3/cdio/tQTM3CDIOImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "staticdigital/staticDigital.h"
#include "status/tStatus2.h"
#include "supervisors/tCDIOImmedDigSupervisor.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "taskHarness.h"

namespace nTaskHarness {

inline constexpr const char* kChangeDetectionTypeName = "ChangeDetectionPrim";
inline constexpr uint32_t kPort0Index = 0;
inline constexpr uint32_t kPFIPortIndex = 1;

struct tDigitalParts {
  tGUID device;
  nVQHUQ100::iImmedDigPrim* port0 = nullptr;
  nVQHUQ100::iImmedDigPrim* pfi = nullptr;
  nVQTESSP100::iImmedDigWriteRedirector* redirector = nullptr;
  nVQTESSP100::tQTM3ChangeDetectionPrimitive* changeDetection = nullptr;
  nVQKAZ000::iProgPowerupPrim* powerup = nullptr;
};

class tDigitalResources {
 public:
  explicit tDigitalResources(const tDigitalParts& parts);
  tDigitalResources(const tDigitalResources&) = delete;
  tDigitalResources& operator=(const tDigitalResources&) = delete;

  // Parks every part there is; the first refusal stops it.
  void parkIn(tTaskHarness& harness, tStatus2& status);

  const tDigitalParts& parts() const { return _parts; }
  // The lines of port 0 held now (by any owner).
  uint32_t port0Reserved() const { return _port0.getStrategy().getReservedMask(); }
  nVQKAZ000::tSharedImmedDigResource& port0Pool() { return _port0; }

 private:
  tDigitalParts _parts;
  nVQKAZ000::tSharedImmedDigResource _port0;
  nVQHUV110::tImmedDigResource _pfi;
  nVQTESSL100::tWriteRedirectorLeafPool _redirector;
  nVQTESSL100::tChangeDetectionLeafPool _changeDetection;
  nVQKAZ000::tProgPowerupResource _powerup;
};

}  // namespace nTaskHarness
