/*
 * Answers content lookups from six words copied out of the device-specific node, with the region
 * addresses handed to the base map. locate has to succeed before the lookups mean anything: it
 * reads the regions and the node inside one opening of the store and keeps the node words only
 * when all of them were read. lookupField and lookupIndexed then work from those words alone,
 * except that ids other than field 10 go on to the base map. Failures travel in the status, and a
 * status that has already failed turns a call into a no-op.
 */
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"

#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "support/status.h"

namespace {

constexpr const char* kFile = "tOnyxEEPROMContentMap";

// Words kept from the node, in order.
constexpr uint16_t kNodeFields[] = {48, 49, 50, 51, 16, 17};
// Positions within kNodeFields, not node field numbers: word 4 was read from field 16 and word 5
// from field 17.
constexpr uint32_t kRow0Word = 4;
constexpr uint32_t kRows12Word = 5;

// Each row names the node word that holds its base address, then an offset and size for either
// kind. Rows 1 and 2 share a base and differ only in the offsets.
struct tIndexedRow {
  uint32_t baseWord;
  uint32_t kind2Offset;
  uint32_t kind2Size;
  uint32_t kind0Offset;
  uint32_t kind0Size;
};
constexpr tIndexedRow kRows[nEEPROMContent::kIndexedRows] = {
    {kRow0Word, 0, 4, 4, 4}, {kRows12Word, 0, 1, 2, 1}, {kRows12Word, 1, 1, 3, 1}};

}  // namespace

tOnyxEEPROMContentMap::tOnyxEEPROMContentMap(tEEPROMLayoutInfo* layout, tEEPROMAccessor* accessor, uint32_t simulated,
                                             const tStorageProfile& profile, tStatus2& status, uint8_t cached)
    : tKcalEEPROMContentMap(profile, status),
      _layout(layout),
      _accessor(accessor),
      _simulated(simulated),
      _profile(profile),
      _cached(cached) {}

// A cached store is already open, so it is neither opened nor closed here. The areas and strings
// are set before the node is looked for, so they stay set when the node then fails.
void tOnyxEEPROMContentMap::locate(const uint32_t (&)[8], tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  if (_layout == nullptr || _accessor == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  if (_cached == 0) _accessor->openForRead(status);
  _layout->verifyRegions(status);
  const uint32_t address14694 = _layout->getRegion1Start(status);
  const uint32_t address14693 = _layout->getRegion0Start(status);
  const uint32_t strings = _layout->getRegion2Start(status);
  const uint32_t size14693 = _layout->getRegion0Length(status);
  const uint32_t size14694 = _layout->getRegion1Length(status);
  // One test covers the verification and all five queries, so no address reaches the base map
  // after any of them has failed.
  if (!failed(status)) {
    setAreas(address14693, size14693, address14694, size14694);
    setStrings(strings, kString14690Offset, kString14690Size);
    const uint32_t nodeAddress = locateDeviceSpecificNodeAddress(*_accessor, _profile, _cached != 0, status);
    if (!failed(status)) {
      tQTM3EEPROMDeviceSpecificNode node(nodeAddress, _accessor, _profile, _cached != 0, status);
      // The words are gathered locally first, so a failure on a later field leaves _nodeWords as
      // they were. A field that comes back as kFieldAbsent is kept like any other and refused at
      // lookup.
      uint32_t words[kNodeWords] = {};
      for (uint32_t i = 0; i < kNodeWords; ++i) words[i] = node.getField(kNodeFields[i], status);
      if (!failed(status)) {
        for (uint32_t i = 0; i < kNodeWords; ++i) _nodeWords[i] = words[i];
      }
    }
  }
  if (_cached == 0) {
    // The store opened here is closed whatever the location found.
    tScratchStatus closing(status);
    _accessor->close(closing);
  }
}

void tOnyxEEPROMContentMap::lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range,
                                        uint32_t sub, uint32_t& address, uint32_t& size, uint32_t extra,
                                        tStatus2& status) {
  if (failed(status)) return;
  if (id != nEEPROMContent::kField10) {
    tKcalEEPROMContentMap::lookupField(id, kind, index, range, sub, address, size, extra, status);
    return;
  }
  // Without this bound, indexes 4 and 5 would answer with the row bases stored behind the four
  // field-10 entries.
  if (index >= kField10Entries) {
    setStatus(status, kErrUnsupported, kFile, __LINE__);
    return;
  }
  address = _nodeWords[index];
  size = 4;
  // address and size are already written at this point, so a caller has to go by the status and
  // not by the outputs.
  if (address == nEEPROMNode::kFieldAbsent) setStatus(status, kErrUnsupported, kFile, __LINE__);
}

void tOnyxEEPROMContentMap::lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size,
                                          tStatus2& status) {
  if (failed(status)) return;
  // Must come before kRows[row], which has no bound of its own.
  if (!nEEPROMContent::isIndexedLocation(kind, row)) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  const tIndexedRow& r = kRows[row];
  const uint32_t base = _nodeWords[r.baseWord];
  // An image without the row's base field has no such location: answering
  // 0xFFFF + offset would send the caller into unrelated bytes.
  if (base == nEEPROMNode::kFieldAbsent) {
    setStatus(status, kErrUnsupported, kFile, __LINE__);
    return;
  }
  // Whatever is not kind 2 takes the kind-0 columns, which relies on the location check above.
  // With a base of 0x200 in word 5, row 2 gives 0x201 for kind 2 and 0x203 for kind 0, 1 byte
  // each.
  const bool kind2 = kind == nEEPROMContent::kIndexedKind2;
  address = base + (kind2 ? r.kind2Offset : r.kind0Offset);
  size = kind2 ? r.kind2Size : r.kind0Size;
}
