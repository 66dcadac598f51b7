// The supervisor of a bulk output task on a USB board (what it shares with
// the input twin is in tBraidBulkTransferSupervisor.h): the endpoint
// carries host-to-device data and its streaming object's linked flag is
// left alone.
//
// Written over its settings class and the output timing supervisor it
// links, so that it binds to whichever classes the board's output path
// registers. The settings class offers
//   tBulkOutputTransferWords bulkTransferWords() const;  the five primitive words
//   uint32_t peerID1;   the transfer coordinator supervisor's runtime id
//   uint32_t peerID2;   the output timing supervisor's runtime id
//   tGeneralIdentifier primitiveIdentifier;   the endpoint pool
//   uint32_t trailingID;   the sample size in bytes
// and the timing supervisor getTimingController(), the reserved
// iOutputTimingController.
#pragma once

#include <cstdint>

#include "braid/bulk/tBraidBulkTransferSupervisor.h"
#include "braid/output/tBraidOutputBulkTransferPrimitive.h"
#include "supervisors/tOutputFIFOTransferSettings.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"

namespace nVQTESSL100 {

template <class tSettingsClass, class tTimingPeerClass>
struct tBulkOutputTraits {
  using tSettings = tSettingsClass;
  using tPrimitive = nVQTESSP100::tBraidOutputBulkTransferPrimitive;
  using tTimingPeer = tTimingPeerClass;
  using tTimingController = nVQTESSP100::iOutputTimingController;
  static constexpr uint32_t kDirection = nVQTESSP100::iBraidEndpointManager::kDirectionOut;
  static constexpr bool kLinksStreaming = false;
  static constexpr const char* kSource = "tBraidOutputBulkTransferSupervisor";

  static const tGeneralIdentifier& endpointIdentifier(const tSettings& s) { return s.primitiveIdentifier; }
  static uint32_t timingID(const tSettings& s) { return s.peerID2; }
  static uint32_t coordinatorID(const tSettings& s) { return s.peerID1; }
  static uint32_t sampleSize(const tSettings& s) { return s.trailingID; }
  static void applySettings(tPrimitive& primitive, const tSettings& s, tStatus2& status) {
    primitive.setSettings(s.bulkTransferWords(), status);
  }
  static void bindActions(tPrimitive&, iSoftwareActionStreamWritable*) {}
};

template <class tSettingsClass, class tTimingPeerClass>
class tBraidOutputBulkTransferSupervisorOf final
    : public tBraidBulkTransferSupervisor<tBulkOutputTraits<tSettingsClass, tTimingPeerClass>> {
  using tBase = tBraidBulkTransferSupervisor<tBulkOutputTraits<tSettingsClass, tTimingPeerClass>>;

 public:
  tBraidOutputBulkTransferSupervisorOf() = default;
  ~tBraidOutputBulkTransferSupervisorOf() override = default;

  VQ_OBJECT_CASTS(tBraidOutputBulkTransferSupervisorOf, tBase)
};

// The registered supervisor: over the bulk output settings record, whose
// peer id 1 names the transfer coordinator and peer id 2 the output timing
// supervisor (peer id 0 is not read), and the task's output timing
// supervisor.
struct tOutputDMABulkTraits : tBulkOutputTraits<tOutputDMATransferSettings, tOutputTimingControllerSupervisor> {
  static const tGeneralIdentifier& endpointIdentifier(const tSettings& s) { return s.identifier; }
  static uint32_t coordinatorID(const tSettings& s) { return s.peers[1]; }
  static uint32_t timingID(const tSettings& s) { return s.peers[2]; }
  static void applySettings(tPrimitive& primitive, const tSettings& s, tStatus2& status) {
    primitive.setSettings({s.word0, s.word1, s.word2, s.word3, s.word4}, status);
  }
};

class tBraidOutputBulkTransferSupervisor final : public tBraidBulkTransferSupervisor<tOutputDMABulkTraits> {
  using tBase = tBraidBulkTransferSupervisor<tOutputDMABulkTraits>;

 public:
  tBraidOutputBulkTransferSupervisor() = default;
  ~tBraidOutputBulkTransferSupervisor() override = default;

  VQ_OBJECT_CASTS(tBraidOutputBulkTransferSupervisor, tBase)
};

}  // namespace nVQTESSL100
