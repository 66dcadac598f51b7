/*
 * Finds the device-specific node of a board image and serves id-to-value lookups from its cells.
 * The walk starts at the root pointer, follows links until a node of type 1 turns up, and yields
 * only an address. The node object built on that address then checks bounds, CRC and format in its
 * constructor, and lookups work only once a cell width has been set there. All reads go through
 * the store's accessor as raw bytes and are assembled here, and the first error in the shared
 * status stops the later steps.
 */
#include "primitives/eeprom/tEEPROMNode.h"

#include "primitives/eeprom/tCRC.h"
#include "support/status.h"

using namespace nEEPROMNode;

namespace {

constexpr const char* kSource = "tEEPROMNode";

// The node's CRC is taken over the store in pieces of this many bytes, so
// that a node of any size needs no buffer of its own.
constexpr uint32_t kCrcChunk = 64;

// The byte order is fixed to as-stored on both paths because littleEndian decodes the result; a
// reversing mode would turn the values round.
void readBytes(tEEPROMAccessor& accessor, bool cached, uint32_t address, uint32_t size, uint8_t* buffer,
               tStatus2& status) {
  if (cached) {
    accessor.readCached(address, size, buffer, kByteOrderAsStored, status);
  } else {
    accessor.read(address, size, buffer, kByteOrderAsStored, status);
  }
}

// Starts at the highest byte and shifts down to the first, so the bytes 34 12 (hex) with width 2
// give 0x1234. The width must not exceed 4, or the upper bytes are shifted out.
uint32_t littleEndian(const uint8_t* bytes, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

uint16_t tLintelRootNode::readU16(uint32_t address, tStatus2& status) {
  uint8_t bytes[2] = {};
  if (failed(status)) return 0;
  readBytes(*_accessor, _cached, address, 2, bytes, status);
  return failed(status) ? 0 : static_cast<uint16_t>(littleEndian(bytes, 2));
}

uint32_t tLintelRootNode::readU32(uint32_t address, tStatus2& status) {
  uint8_t bytes[4] = {};
  if (failed(status)) return 0;
  readBytes(*_accessor, _cached, address, 4, bytes, status);
  return failed(status) ? 0 : littleEndian(bytes, 4);
}

uint32_t tLintelRootNode::readRootPointer(tStatus2& status) {
  if (failed(status)) return kNotFound;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return kNotFound;
  }
  // The three reads need one check at the end, since readU32 reads nothing and returns 0 once the
  // status has failed. A bank word of 7 has bit 0 set and selects the pointer at 16 + 4 = 20.
  const uint32_t bankWordAddress = readU32(kBankWordPointer, status);
  const uint32_t bankWord = readU32(bankWordAddress, status);
  const uint32_t root = readU32(kRootPointers + 4 * (bankWord & 1), status);
  return failed(status) ? kNotFound : root;
}

uint32_t tLintelRootNode::findDeviceSpecificNode(tStatus2& status, iNodeWalkObserver* observer) {
  const uint32_t root = readRootPointer(status);
  if (failed(status)) return kNotFound;
  if (root >= _storeSize || root == 0) {
    setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
    return kNotFound;
  }
  // A list that loops would hold board load for ever. The walk is a fixed
  // function of the node address, so a loop shows as the walk reaching a
  // node it saved; saving the node at every power-of-two step finds any
  // loop within a few rounds of it and refuses no list that ends, with no
  // memory and no reads beyond the walk's own.
  uint64_t node = root;
  // The first saved node is the root, so a list leading straight back to its start is caught at
  // once.
  uint64_t saved = root;
  uint64_t power = 1;
  uint64_t steps = 0;
  for (;;) {
    if (node + 4 > _storeSize) {
      setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
      return kNotFound;
    }
    const auto at = static_cast<uint32_t>(node);
    const uint16_t link = readU16(at, status);
    const uint16_t type = readU16(at + 2, status);
    if (failed(status)) return kNotFound;
    // The observer is told before the type test, so it also sees the node that ends the search.
    if (observer != nullptr) observer->visit(at, link, type);
    // Returning before the link is decoded means that a type 1 node is accepted whatever its link
    // holds.
    if (type == kDeviceSpecificType) return at;

    uint64_t next;
    // At node 0x200 a link of 0x0102 is kind 2 with distance 0x100, giving 0x300; a link of 0x0100
    // is kind 0 and gives 0x100 itself.
    switch (link & 3) {
      case 0: next = link & 0xFFFCu; break;
      case 2: next = node + (link & 0xFFFCu); break;
      default:
        setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
        return kNotFound;
    }
    if (next == 0 || next == saved) {
      setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
      return kNotFound;
    }
    // For a list A, B, C, B: the first step saves B and doubles the power to 2, the second goes on
    // to C, and the third finds next equal to B and stops.
    if (++steps == power) {
      saved = next;
      power <<= 1;
      steps = 0;
    }
    node = next;
  }
}

tQTM3EEPROMDeviceSpecificNode::tQTM3EEPROMDeviceSpecificNode(uint32_t address, tEEPROMAccessor* accessor,
                                                             const tStorageProfile& profile, bool cached,
                                                             tStatus2& status)
    : _address(address), _accessor(accessor), _cached(cached) {
  if (failed(status)) return;
  if (accessor == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  const uint64_t storeSize = profile.storeSize;
  const uint64_t node = address;
  // The 12 bytes cover the header, size and format words read below. The sums are 64-bit because a
  // size such as 0xFFFFFFF8 at address 0 would wrap to 0 in 32 bits and pass the next bounds test.
  if (node + 12 > storeSize) {
    setStatus(status, kErrStorageInvalid, kSource, __LINE__);
    return;
  }
  uint8_t word[4] = {};
  readBytes(*accessor, cached, address + 4, 4, word, status);
  if (failed(status)) return;
  const uint32_t size = littleEndian(word, 4);
  // Below 8 there is no whole format word, and the cells would number
  // S - 8 bytes, a wrapped count.
  if (size < 8 || node + size + 8 > storeSize) {
    setStatus(status, kErrStorageInvalid, kSource, __LINE__);
    return;
  }
  uint8_t stored[2] = {};
  readBytes(*accessor, cached, address + size + 4, 2, stored, status);
  if (failed(status)) return;

  tCRC crc;
  uint8_t chunk[kCrcChunk];
  // The CRC covers the format word and the cells but not the size word. A size of 140 gives 136
  // bytes, taken as pieces of 64, 64 and 8.
  for (uint32_t done = 0; done < size - 4;) {
    const uint32_t piece = size - 4 - done < kCrcChunk ? size - 4 - done : kCrcChunk;
    readBytes(*accessor, cached, address + 8 + done, piece, chunk, status);
    if (failed(status)) return;
    crc.add(chunk, chunk + piece);
    done += piece;
  }
  if (crc.value() != littleEndian(stored, 2)) {
    setStatus(status, kErrStorageInvalid, kSource, __LINE__);
    return;
  }
  _nodeSize = size;
  _windowStart = address + 12;
  // The size counts its own word and the format word, 8 bytes in all, before the cells. A size of
  // 20 leaves 12 bytes, which is three cells of 2-byte ids and values.
  _windowLength = size - 8;

  readBytes(*accessor, cached, address + 8, 4, word, status);
  if (failed(status)) return;
  // Only formats 3 and 4 set the cell width. Otherwise it stays 0, which makes cellCount 0 and
  // getField refuse, even if a caller later passes a fresh status.
  switch (littleEndian(word, 4)) {
    case 3: _cellWidth = 2; break;
    case 4: _cellWidth = 4; break;
    case 1:
    case 2: setStatus(status, kErrNodeFormatTooOld, kSource, __LINE__); break;
    default: setStatus(status, kErrHardwareTimeout, kSource, __LINE__); break;
  }
}

// The accessor is not deleted here, so it must outlive the node.
tQTM3EEPROMDeviceSpecificNode::~tQTM3EEPROMDeviceSpecificNode() = default;

uint32_t tQTM3EEPROMDeviceSpecificNode::readWidth(uint32_t address, uint32_t width, tStatus2& status) const {
  uint8_t bytes[4] = {};
  if (failed(status)) return 0;
  readBytes(*_accessor, _cached, address, width, bytes, status);
  return failed(status) ? 0 : littleEndian(bytes, width);
}

uint32_t tQTM3EEPROMDeviceSpecificNode::readU32(uint32_t address, tStatus2& status) const {
  if (failed(status)) return 0;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  return readWidth(address, 4, status);
}

// An index past the end returns false without setting an error, so the caller must look at the
// status to tell it from a failed read. No accessor test is needed, as a node built without one
// has no cells.
bool tQTM3EEPROMDeviceSpecificNode::readCell(uint32_t index, uint32_t& id, uint32_t& value, tStatus2& status) const {
  id = 0;
  value = 0;
  if (failed(status) || index >= cellCount()) return false;
  // With 2-byte cells, index 3 lies 12 bytes into the window: the id is there and its value 2
  // bytes further on.
  const uint32_t at = _windowStart + index * 2 * _cellWidth;
  id = readWidth(at, _cellWidth, status);
  value = readWidth(at + _cellWidth, _cellWidth, status);
  return !failed(status);
}

uint32_t tQTM3EEPROMDeviceSpecificNode::getField(uint16_t id, tStatus2& status) const {
  if (failed(status)) return 0;
  if (_cellWidth == 0 || _accessor == nullptr) {
    // A node that did not validate has no cells to search.
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  const uint32_t cells = cellCount();
  for (uint32_t k = 0; k < cells; ++k) {
    uint32_t cellId = 0;
    uint32_t value = 0;
    // The index is within range here, so false can only mean a failed read.
    if (!readCell(k, cellId, value, status)) return 0;
    // The whole stored id is compared, so with 4-byte cells 0x10005 does not match 5.
    if (cellId == id) return value;
  }
  return kFieldAbsent;
}

uint32_t locateDeviceSpecificNodeAddress(tEEPROMAccessor& accessor, const tStorageProfile& profile, bool cached,
                                         tStatus2& status, iNodeWalkObserver* observer) {
  if (failed(status)) return kNotFound;
  // A remote device's address is returned without any read or observer call; the node's
  // constructor does the checking.
  if (profile.isRemote()) return kRemoteNodeAddress;
  tLintelRootNode root(&accessor, profile, cached);
  return root.findDeviceSpecificNode(status, observer);
}
