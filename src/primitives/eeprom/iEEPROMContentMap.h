// Where things lie in one family's board image. A content map turns a
// field, array, string or indexed-location id (with its keys) into an
// address and a size in the store's address space; it never moves the
// bytes itself (the tEEPROM facade does, through the store's accessor). It
// reads the store only once, when it is located.
//
// Two calibration areas (ids 14693 and 14694) hold the same layout; one is
// active, and in addressing mode 1 the calibration fields and arrays are
// taken relative to the active area's start. Strings, indexed locations and
// field 10 never move with the active area.
//
// Operations with a status take it last and do nothing when it already
// holds an error; the getters of the addressing mode, the active area and
// the byte-order mode take none.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"
#include "support/moduleNew.h"

struct tPhysicalValueRange;

namespace nEEPROMContent {
inline constexpr uint32_t kArea14693 = 14693;
inline constexpr uint32_t kArea14694 = 14694;
// Addressing mode 1: add the active area's address.
inline constexpr uint32_t kRelativeToArea = 1;

inline constexpr uint32_t kArray14687 = 14687;
inline constexpr uint32_t kArray14688 = 14688;
inline constexpr uint32_t kArray14689 = 14689;
inline constexpr uint32_t kArray15914 = 15914;

inline constexpr uint32_t kString14690 = 14690;
inline constexpr uint32_t kString14691 = 14691;
inline constexpr uint32_t kString14692 = 14692;

// Field 10: the per-channel value the AO primitives load (kind 2, the
// channel index).
inline constexpr uint32_t kField10 = 10;
// Calibration record fields: 19 is one byte, 15 to 18 four.
inline constexpr uint32_t kField15 = 15;
inline constexpr uint32_t kField16 = 16;
inline constexpr uint32_t kField17 = 17;
inline constexpr uint32_t kField18 = 18;
inline constexpr uint32_t kField19 = 19;

inline constexpr uint32_t kKindAI = 1;
inline constexpr uint32_t kKindAO = 2;
// Indexed-location kinds.
inline constexpr uint32_t kIndexedKind0 = 0;
inline constexpr uint32_t kIndexedKind2 = 2;
inline constexpr uint32_t kIndexedRows = 3;
// The indexed locations a content map answers: kinds 0 and 2, rows below
// kIndexedRows; any other is out of range on every board.
inline constexpr bool isIndexedLocation(uint32_t kind, uint32_t row) {
  return (kind == kIndexedKind0 || kind == kIndexedKind2) && row < kIndexedRows;
}

inline constexpr uint32_t kNotLocated = 0xFFFFFFFF;
inline constexpr uint32_t kNoValue = 0xFFFFFFFF;
}  // namespace nEEPROMContent

class iEEPROMContentMap : public tModuleObject {
 public:
  virtual ~iEEPROMContentMap() = default;

  // The eight layout values are the caller's; the board maps find their
  // layout in the store and ignore them.
  virtual void locate(const uint32_t (&layout)[8], tStatus2& status) = 0;
  virtual void putContentData(const uint8_t* /*buffer*/, uint32_t /*length*/, tStatus2& /*status*/) {}
  virtual uint32_t getAuxiliaryValue(tStatus2& /*status*/) { return 0; }
  virtual void setAddressingMode(uint32_t mode, tStatus2& status) = 0;
  virtual uint32_t getAddressingMode() const = 0;
  virtual void setActiveArea(uint32_t area, tStatus2& status) = 0;
  virtual uint32_t getActiveArea() const = 0;
  // range may be null; extra is always 0 from the facade.
  virtual void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                           uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) = 0;
  virtual void lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) = 0;
  virtual void lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) = 0;
  virtual void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) = 0;
  // Area 14693 for id 14693, area 14694 for any other id; 0 on a failed
  // status.
  virtual uint32_t getAreaAddress(uint32_t area, tStatus2& status) = 0;
  virtual uint32_t getAreaSize(uint32_t area, tStatus2& status) = 0;
  virtual uint32_t getContentValueA(uint32_t selector, tStatus2& status) = 0;
  virtual uint32_t getContentValueB(uint32_t selector, tStatus2& status) = 0;
  virtual uint32_t getByteOrderMode() const = 0;
  // Leaves value as the caller set it in every map of the boards.
  virtual void readAuxiliaryValue(uint32_t& /*value*/, tStatus2& /*status*/) {}

 protected:
  iEEPROMContentMap() = default;
};
