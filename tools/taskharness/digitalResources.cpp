/*
 * Wraps the digital primitives of one board in resource pools and parks those in a task harness
 * under the board's GUID. The constructor builds the pools whether or not a part is null; parkIn
 * then consults the kept parts and skips the null ones.
 */
#include "digitalResources.h"

namespace nTaskHarness {

tDigitalResources::tDigitalResources(const tDigitalParts& parts)
    : _parts(parts),
      _port0(parts.port0),
      _pfi(parts.pfi),
      _redirector(parts.redirector),
      _changeDetection(parts.changeDetection),
      _powerup(parts.powerup) {}

void tDigitalResources::parkIn(tTaskHarness& harness, tStatus2& status) {
  const tGUID& device = _parts.device;
  // Port 0 and the PFI port share a type name, so the index alone tells them apart.
  if (_parts.port0 != nullptr)
    harness.park(tGeneralIdentifier(device, nVQHUV100::kImmedDigPrimName, kPort0Index), _port0, status);
  if (_parts.pfi != nullptr)
    harness.park(tGeneralIdentifier(device, nVQHUV100::kImmedDigPrimName, kPFIPortIndex), _pfi, status);
  if (_parts.redirector != nullptr)
    harness.park(tGeneralIdentifier(device, nVQTESSL100::kWriteRedirectorTypeName, 0), _redirector, status);
  if (_parts.changeDetection != nullptr)
    harness.park(tGeneralIdentifier(device, kChangeDetectionTypeName, 0), _changeDetection, status);
  if (_parts.powerup != nullptr)
    harness.park(tGeneralIdentifier(device, nVQKAZ000::kProgPowerupPrimName, 0), _powerup, status);
}

}  // namespace nTaskHarness
