/*
 * Joins the QTM3 bus with three further register views into the same mapped window: composite,
 * stream and endpoint. Construction first brings up the QTM3 part, waits for real hardware to
 * become ready, and adds the views only if the post-load flag is zero. Otherwise the object stays
 * valid with its board members empty, which callers detect by null pointers.
 */
#include "primitives/beryl/tLintelBerylQTM3Bus.h"

#include "primitives/device/boardReadyWait.h"
#include "support/status.h"

using namespace nBerylBoard;

tLintelBerylQTM3Bus::tLintelBerylQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice,
                                         const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid,
                                         uint32_t& postLoadFlag, tStatus2& status)
    : _qtm3(simulated, platformDevice, descriptors, deviceGuid, status), _postLoadFlag(postLoadFlag) {
  if (failed(status)) return;
  // A simulated board has nothing to wait for, so the flag keeps the value the caller gave it.
  if (simulated == 0) {
    waitForBoardReady(status);
    if (failed(status)) return;
  }
  if (_postLoadFlag != 0) return;
  buildBoardMembers(status);
}

// The leading :: selects the free function; without it the name would find this member, which
// takes other arguments.
void tLintelBerylQTM3Bus::waitForBoardReady(tStatus2& status) { ::waitForBoardReady(_qtm3, _postLoadFlag, status); }

template <class tMap>
bool tLintelBerylQTM3Bus::buildMember(tModulePtr<tMemoryMappedRegisterBus>& view, tModulePtr<tMap>& map,
                                      uint32_t offset, uint32_t size, uint32_t readBack, tStatus2& status) {
  // The && keeps the order: the map is created on the finished view, and not at all if the view
  // failed.
  return holdNew(view, new tMemoryMappedRegisterBus(_qtm3.mappedWindow() + offset, size, readBack, &status), status,
                 kSource, __LINE__) &&
         holdNew(map, new tMap(view.get(), &status), status, kSource, __LINE__);
}

void tLintelBerylQTM3Bus::buildBoardMembers(tStatus2& status) {
  // The block lies behind the QTM3 region; a window that does not reach its
  // end would put the views over memory that is not the board's.
  if (_qtm3.mappedWindow() == nullptr || _qtm3.windowSize() < kCompositeOffset + kCompositeSize) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  // Each failure returns at once with the error in the status; members already built stay held and
  // are released by the destructor.
  if (!buildMember(_compositeView, _composite, kCompositeOffset, kCompositeSize, kCompositeReadBack, status)) return;
  if (!buildMember(_streamView, _stream, kStreamOffset, kStreamSize, kStreamReadBack, status)) return;
  buildMember(_endpointView, _endpoint, kEndpointOffset, kEndpointSize, kEndpointReadBack, status);
}

tLintelBerylQTM3Bus::~tLintelBerylQTM3Bus() {
  // Each map goes before the view it was built on. The mapped window belongs to _qtm3, a member
  // that is destroyed only after this body has run.
  _endpoint.reset();
  _endpointView.reset();
  _composite.reset();
  _compositeView.reset();
  _stream.reset();
  _streamView.reset();
}

tModulePtr<tLintelBerylQTM3Bus> tLintelBerylQTM3Bus::create(uint32_t simulated, iPlatformDevice* platformDevice,
                                                            const tQTM3DescriptorList& descriptors,
                                                            const tGUID& deviceGuid, uint32_t& postLoadFlag,
                                                            tStatus2& status) {
  // With an error on entry nothing is constructed and the caller gets an empty pointer.
  if (failed(status)) return {};
  tModulePtr<tLintelBerylQTM3Bus> bus;
  holdNew(bus, new tLintelBerylQTM3Bus(simulated, platformDevice, descriptors, deviceGuid, postLoadFlag, status),
          status, kSource, __LINE__);
  return bus;
}
