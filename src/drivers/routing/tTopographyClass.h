// What every routing topography class is: a brokered object with no state
// of its own over class-wide state (the lock record of its topography), the
// decompressed graph shared by all boards bound to it, taken on the first
// reference and freed with the last. The registration of a board's routing
// device and its component records, shared the same way, are the class's
// statics. Each class is one line of data (tTopographyData) in a file of
// its own.
#pragma once

#include <cstdint>
#include <span>

#include "drivers/routing/topographyData.h"
#include "hob/deviceTree.h"
#include "objects/externalizable.h"
#include "objects/tGUID.h"
#include "registry/classRegistration.h"
#include "routing/routingDeviceNode.h"
#include "routing/topography.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

// The class-wide reference: the first acquire inflates the graph; one that
// fails holds no reference, so the next one tries again. A release without
// a reference gives kErrNotAllowed and leaves the count at 0. A lock that
// did not open gives its code; an error code on entry changes nothing.
void acquireTopography(tTopographyLockRecord& record, const tTopographyData& data, int32_t& status);
void releaseTopography(tTopographyLockRecord& record, int32_t& status);

// One reference per registered board to the topography's component records.
// A first decompression that fails, or yields fewer records than the slices
// reach (kErrIndexOutOfRange), holds no reference.
void acquireComponents(tComponentLockRecord& record, const tTopographyData& data, tStatus2& status);
void releaseComponents(tComponentLockRecord& record, tStatus2& status);

// Builds the board's routing device node and hands it to the routing
// module's pool under the GUID: all or nothing. The routables, one per
// slice, stay the caller's. Null, touching nothing, on an error status; null
// with kErrOutOfMemory when the node cannot be had.
tRoutingDeviceNode* registerRoutingDevice(const tTopographyData& data, iDevice& node, const tGUID& device,
                                          std::span<iRoutableResource* const> routables, uint32_t mask,
                                          tStatus2& status);
void unregisterRoutingDevice(const tTopographyData& data, const tGUID& device, tStatus2& status);

// The mask of the named terminal sets (a null-terminated list) by the name
// table; names the table lacks are ignored.
uint32_t parseTerminalSetMask(const char* const* table, const char* const* names);

template <class Self>
class tTopographyClass : public nVQTOV230::iReferenceCountingTopography,
                         public iCloneable,
                         public iExternalizable {
 public:
  const nVQTOV210::tTopographyInformation* getTopographyInformation() const override {
    return record().topography;
  }
  void acquire(int32_t& status) override { acquireTopography(record(), Self::kData, status); }
  void release(int32_t& status) override { releaseTopography(record(), status); }
  // Instances are interchangeable: a clone is a new default one.
  tObject* clone(int32_t& status) const override { return createInstance<Self>(status); }
  void writeExternal(iObjectWriter&, int32_t&) const override {}
  void readExternal(iObjectReader&, int32_t&) override {}

  static tTopographyLockRecord& record() { return topographyLockRecord(Self::kData.index); }
  static tRoutingDeviceNode* registerRoutingDevice(iDevice& node, const tGUID& device,
                                                   std::span<iRoutableResource* const> routables, uint32_t mask,
                                                   tStatus2& status) {
    return nVQTESSL100::registerRoutingDevice(Self::kData, node, device, routables, mask, status);
  }
  static void unregisterRoutingDevice(const tGUID& device, tStatus2& status) {
    nVQTESSL100::unregisterRoutingDevice(Self::kData, device, status);
  }
  static uint32_t parseTerminalSetMask(const char* const* names) {
    return nVQTESSL100::parseTerminalSetMask(Self::kData.terminalSets, names);
  }
};

}  // namespace nVQTESSL100

// The twelve classes, by their registered names.
#define VQ_TOPOGRAPHY_CLASS(space)                                                     \
  namespace space {                                                                    \
  class tTopography final : public nVQTESSL100::tTopographyClass<tTopography> {        \
   public:                                                                             \
    VQ_OBJECT_CASTS(tTopography, nVQTOV230::iReferenceCountingTopography)              \
    static const nVQTESSL100::tTopographyData kData;                                   \
  };                                                                                   \
  }

VQ_TOPOGRAPHY_CLASS(nnotiblOnyx)
VQ_TOPOGRAPHY_CLASS(nPXIQuartz)
VQ_TOPOGRAPHY_CLASS(nPXIOnyx)
VQ_TOPOGRAPHY_CLASS(nPXIGarnetSinglePFIPort)
VQ_TOPOGRAPHY_CLASS(nPXIGarnetTwoPFIPort)
VQ_TOPOGRAPHY_CLASS(nPXIBeryl)
VQ_TOPOGRAPHY_CLASS(nTIBLQuartz)
VQ_TOPOGRAPHY_CLASS(nTIBLOnyx)
VQ_TOPOGRAPHY_CLASS(nTIBLGarnetSinglePFIPort)
VQ_TOPOGRAPHY_CLASS(nEduLab)
VQ_TOPOGRAPHY_CLASS(nusbnoTIBLQuartz)
VQ_TOPOGRAPHY_CLASS(nusbTIBLQuartz)

#undef VQ_TOPOGRAPHY_CLASS
