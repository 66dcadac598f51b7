// The directory of every board image: a root pointer chosen by a bank word,
// a linked list of nodes, and among them the device-specific node (type 1)
// whose cells map numeric field ids to values.
//
//   12      u32  address P of the bank word
//   P       u32  bank word W; bit 0 picks the root pointer
//   16, 20  u32  root pointer for W bit 0 = 0, 1
//   node N: u16 link (bits 0-1 kind: 0 absolute, 2 relative forward; the
//           value is link & 0xFFFC; a next address of 0 ends the list),
//           u16 type
//   type 1: u32 S at N + 4 (bytes from N + 4 to the end of the cells),
//           u32 format at N + 8 (3: 2-byte cells, 4: 4-byte cells),
//           cells from N + 12, u16 CRC at N + S + 4 over the S - 4 bytes
//           from N + 8
//
// Images are outside input: every address is checked against the store
// size in 64 bits, a list that comes back to a node it visited is refused,
// and a cell is read only when it lies whole inside the node. Reads go
// through the store's accessor, from its cache when built cached, always in
// store byte order.
#pragma once

#include <cstdint>

#include "primitives/eeprom/storageProfile.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "support/moduleNew.h"

namespace nEEPROMNode {
inline constexpr uint32_t kBankWordPointer = 12;
inline constexpr uint32_t kRootPointers = 16;
inline constexpr uint16_t kDeviceSpecificType = 1;
inline constexpr uint32_t kRemoteNodeAddress = 4;
inline constexpr uint32_t kNotFound = 0xFFFFFFFF;
// What getField gives for an id no cell has (also with 4-byte cells).
inline constexpr uint32_t kFieldAbsent = 0xFFFF;

// Field ids the stores read.
inline constexpr uint16_t kFieldTableCopy = 15;
inline constexpr uint16_t kFieldRegion1Length = 64;  // calibration area 14694, copy B at 65
inline constexpr uint16_t kFieldRegion0Length = 66;  // calibration area 14693, copy B at 67
inline constexpr uint16_t kFieldRegion2Length = 68;  // strings, copy B at 69
inline constexpr uint16_t kFieldLayoutA = 80;
inline constexpr uint16_t kFieldLayoutB = 81;
inline constexpr uint16_t kFieldRedundantCopyA = 82;
inline constexpr uint16_t kFieldRedundantCopyB = 83;
inline constexpr uint16_t kFieldLayoutC = 84;
}  // namespace nEEPROMNode

// Told of each node the walk reads (the host's dump lists them).
class iNodeWalkObserver {
 public:
  virtual void visit(uint32_t address, uint16_t link, uint16_t type) = 0;

 protected:
  ~iNodeWalkObserver() = default;
};

// Built on the stack by whoever needs the walk; owns nothing.
class tLintelRootNode {
 public:
  tLintelRootNode(tEEPROMAccessor* accessor, const tStorageProfile& profile, bool cached)
      : _accessor(accessor), _storeSize(profile.storeSize), _cached(cached) {}

  // The root pointer the bank word selects; 0xFFFFFFFF when the status
  // holds an error before or after the reads. The bank word's address is
  // the image's own word: a read past the store fails through the accessor.
  uint32_t readRootPointer(tStatus2& status);
  // The address of the first node of type 1, or 0xFFFFFFFF with
  // kErrHardwareTimeout: a root pointer of 0 or past the store, a node
  // header past the store, a link of kind 1 or 3, a list that ends, and a
  // list that comes back to a node it has visited.
  uint32_t findDeviceSpecificNode(tStatus2& status, iNodeWalkObserver* observer = nullptr);

  uint16_t readU16(uint32_t address, tStatus2& status);
  uint32_t readU32(uint32_t address, tStatus2& status);

 private:
  tEEPROMAccessor* _accessor;
  uint32_t _storeSize;
  bool _cached;
};

class tQTM3EEPROMDeviceSpecificNode : public tModuleObject {
 public:
  // Validates the node at address (the status says whether it may be
  // used): no accessor kErrMissingObject; S below 8 or the node (CRC
  // included) past the store kErrStorageInvalid; a CRC mismatch
  // kErrStorageInvalid; format 1 or 2 kErrNodeFormatTooOld; another format
  // kErrHardwareTimeout.
  tQTM3EEPROMDeviceSpecificNode(uint32_t address, tEEPROMAccessor* accessor, const tStorageProfile& profile,
                                bool cached, tStatus2& status);
  virtual ~tQTM3EEPROMDeviceSpecificNode();
  tQTM3EEPROMDeviceSpecificNode(const tQTM3EEPROMDeviceSpecificNode&) = delete;
  tQTM3EEPROMDeviceSpecificNode& operator=(const tQTM3EEPROMDeviceSpecificNode&) = delete;

  // The first cell whose id equals the one asked for; kFieldAbsent when
  // none does; 0 when the status holds an error or a read fails.
  uint32_t getField(uint16_t id, tStatus2& status) const;
  // One little-endian u32 through the node's accessor; 0 on a failed status.
  uint32_t readU32(uint32_t address, tStatus2& status) const;

  uint32_t address() const { return _address; }
  uint32_t nodeSize() const { return _nodeSize; }
  uint32_t cellWindowStart() const { return _windowStart; }
  uint32_t cellWindowLength() const { return _windowLength; }
  uint32_t cellWidth() const { return _cellWidth; }
  // Whole cells in the window; a trailing piece shorter than a cell is not
  // one.
  uint32_t cellCount() const { return _cellWidth == 0 ? 0 : _windowLength / (2 * _cellWidth); }
  // Cell i of the window; false (and nothing read) past the last cell.
  bool readCell(uint32_t index, uint32_t& id, uint32_t& value, tStatus2& status) const;

 private:
  uint32_t readWidth(uint32_t address, uint32_t width, tStatus2& status) const;

  uint32_t _address;
  tEEPROMAccessor* _accessor;
  uint32_t _windowLength = 0;
  uint32_t _windowStart = 0;
  uint32_t _cellWidth = 0;
  uint32_t _nodeSize = 0;
  bool _cached;
};

// Where a store's device-specific node is: address 4 on a remote device,
// else the root-node walk. 0xFFFFFFFF with the walk's error when not found.
uint32_t locateDeviceSpecificNodeAddress(tEEPROMAccessor& accessor, const tStorageProfile& profile, bool cached,
                                         tStatus2& status, iNodeWalkObserver* observer = nullptr);
