// The board bus of a Beryl board: the QTM3 bus and, 0x40000 into the board
// window (behind the QTM3 region the Beryl descriptor makes twice as
// large), the board's own block: the composite board map, a second stream
// circuit and a second endpoint, each over a view of its own.
//
// A Beryl board may come up after its bridge. On a board that is not
// simulated the bus first waits for it (the ready wait shared with Garnet)
// and writes the outcome into the driver's post-load flag; a board that did
// not come up gets a bus without board members. On a simulated board the
// wait is skipped and the flag is the driver's.
//
// Bring-up stops at the first failing step, keeping what it built; the
// owner deletes a bus whose construction failed (create() does).
#pragma once

#include <cstdint>

#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/boardmaps/tBerylBoardMap.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "support/moduleNew.h"

namespace nBerylBoard {
inline constexpr uint32_t kCompositeOffset = 0x40000;
inline constexpr uint32_t kCompositeSize = 0x20000;
inline constexpr uint32_t kCompositeReadBack = 0;
inline constexpr uint32_t kStreamOffset = 0x44000;
inline constexpr uint32_t kStreamSize = 0x1000;
inline constexpr uint32_t kStreamReadBack = 0x800;
inline constexpr uint32_t kEndpointOffset = 0x40000;
inline constexpr uint32_t kEndpointSize = 0x2838;
inline constexpr uint32_t kEndpointReadBack = 0x2200;
}  // namespace nBerylBoard

class tLintelBerylQTM3Bus final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tLintelBerylQTM3Bus";

  // A mapped window that does not reach the end of the board block:
  // kErrValueTooLarge, no board members.
  tLintelBerylQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice, const tQTM3DescriptorList& descriptors,
                      const tGUID& deviceGuid, uint32_t& postLoadFlag, tStatus2& status);
  // The board endpoint map and its view, the composite map and its view,
  // the stream-circuit map and its view, then the QTM3 bus.
  ~tLintelBerylQTM3Bus();
  tLintelBerylQTM3Bus(const tLintelBerylQTM3Bus&) = delete;
  tLintelBerylQTM3Bus& operator=(const tLintelBerylQTM3Bus&) = delete;

  static tModulePtr<tLintelBerylQTM3Bus> create(uint32_t simulated, iPlatformDevice* platformDevice,
                                                const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid,
                                                uint32_t& postLoadFlag, tStatus2& status);

  // The ready wait into the post-load flag.
  void waitForBoardReady(tStatus2& status);

  tLintelQTM3Bus& qtm3() { return _qtm3; }
  const tLintelQTM3Bus& qtm3() const { return _qtm3; }
  tBerylBoardMap* boardMap() const { return _composite.get(); }
  tMemoryMappedRegisterBus* compositeView() const { return _compositeView.get(); }
  tStreamCircuitRegMap* boardStreamCircuit() const { return _stream.get(); }
  tMemoryMappedRegisterBus* streamView() const { return _streamView.get(); }
  tQtmEndpointRegMap* boardEndpoint() const { return _endpoint.get(); }
  tMemoryMappedRegisterBus* endpointView() const { return _endpointView.get(); }
  uint32_t postLoadFlag() const { return _postLoadFlag; }

 private:
  void buildBoardMembers(tStatus2& status);
  template <class tMap>
  bool buildMember(tModulePtr<tMemoryMappedRegisterBus>& view, tModulePtr<tMap>& map, uint32_t offset, uint32_t size,
                   uint32_t readBack, tStatus2& status);

  tLintelQTM3Bus _qtm3;
  tModulePtr<tBerylBoardMap> _composite;
  tModulePtr<tMemoryMappedRegisterBus> _compositeView;
  tModulePtr<tStreamCircuitRegMap> _stream;
  tModulePtr<tMemoryMappedRegisterBus> _streamView;
  tModulePtr<tQtmEndpointRegMap> _endpoint;
  tModulePtr<tMemoryMappedRegisterBus> _endpointView;
  uint32_t& _postLoadFlag;
};
