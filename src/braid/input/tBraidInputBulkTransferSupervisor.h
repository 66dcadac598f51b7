// The supervisor of a bulk input task on a USB board (what it shares with
// the output twin is in tBraidBulkTransferSupervisor.h): the endpoint
// carries device-to-host data, its streaming object is marked linked, and
// the primitive is handed the task's software-action stream for its
// is-done action.
#pragma once

#include <cstdint>

#include "braid/bulk/tBraidBulkTransferSupervisor.h"
#include "braid/input/tBraidInputBulkTransferPrimitive.h"
#include "supervisors/tInputDMATransferSettings.h"
#include "supervisors/tInputTimingControllerSupervisor.h"

namespace nVQTESSL100 {

struct tBulkInputTraits {
  using tSettings = tInputDMATransferSettings;
  using tPrimitive = nVQTESSP100::tBraidInputBulkTransferPrimitive;
  using tTimingPeer = iInputTimingControllerSupervisor;
  using tTimingController = nVQTESSP100::iInputTimingControllerPrimitive;
  static constexpr uint32_t kDirection = nVQTESSP100::iBraidEndpointManager::kDirectionIn;
  static constexpr bool kLinksStreaming = true;
  static constexpr const char* kSource = "tBraidInputBulkTransferSupervisor";

  static const tGeneralIdentifier& endpointIdentifier(const tSettings& s) { return s.endpointIdentifier; }
  static uint32_t timingID(const tSettings& s) { return s.timingSupervisorID; }
  static uint32_t coordinatorID(const tSettings& s) { return s.coordinatorSupervisorID; }
  static uint32_t sampleSize(const tSettings& s) { return s.sampleSize; }
  static void applySettings(tPrimitive& primitive, const tSettings& s, tStatus2& status) {
    primitive.setSettings(static_cast<uint32_t>(s.completionMode), s.secondWord, status);
  }
  static void bindActions(tPrimitive& primitive, iSoftwareActionStreamWritable* actions) {
    primitive.setActionStream(actions);
  }
};

class tBraidInputBulkTransferSupervisor final : public tBraidBulkTransferSupervisor<tBulkInputTraits> {
 public:
  tBraidInputBulkTransferSupervisor() = default;
  ~tBraidInputBulkTransferSupervisor() override = default;

  VQ_OBJECT_CASTS(tBraidInputBulkTransferSupervisor, tBraidBulkTransferSupervisor<tBulkInputTraits>)
};

}  // namespace nVQTESSL100
