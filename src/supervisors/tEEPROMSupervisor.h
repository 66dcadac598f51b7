// A task's byte-, field-, array- and string-level access to a board's
// EEPROM: each control code checks its parameter blocks, makes one call of
// the board's tEEPROM (the content map's or the accessor's for a few) and
// copies what it read into the out block. One task at a time holds a
// board's EEPROM (tEEPROMAccessReservationStrategy: another task's
// reservation is kErrResourceBusy until the first gives it back).
//
// Codes (in block / out block; values u32 unless i32 is said; a data region
// is a block's raw bytes):
//   1, 4   state 5 and back to 4; nothing else
//   255    area (i32)                      setActiveArea
//   256    / active area (i32)             the map's active area
//   257    area id (i32) / size, address   the map's area size and address
//   258    key (i32) / value B, value A    getContentValueB, getContentValueA
//   259    / the map's auxiliary value     (0 on every board)
//   260    count / region of count bytes   the map's content data (unchanged)
//   261 262 263                            openForRead, openForWrite, close
//   264    address, size, size bytes        write
//   265    as 264                           writeCached, the accessor's cached
//                                           write (a range past the 32-bit
//                                           address space: kErrHardwareTimeout)
//   266 267  address, size / region         read, readCached
//   268    address, width, count / region  readCachedArray (width x count in
//                                           64 bits; past the 32-bit address
//                                           space: kErrHardwareTimeout)
//   269 270 271                            commit, reload, copyCalibrationArea
//   273 274  descriptor, data / -           writeField, writeFieldCached
//   275 276  descriptor / region           readField, readFieldCached
//   277 278  id, size, data                writeArray, writeArrayCached
//   279 280  id, size / region             readArray, readArrayCached
//   281 282  id, size, data                writeStringCommitted, writeStringCached
//   283 284  id, size / region             readString, readStringCached
//   285                                    initialize
//   286    / the map's second auxiliary value (untouched: 0)
// Any other code, and 272: kErrNotAllowed. Every code needs a reserved
// EEPROM (kErrMissingObject), and the blocks it uses (kErrMissingObject,
// checked before anything is read). Reads too short for their values, and
// a region smaller than the bytes it must carry, are kErrNotAllowed with no
// call made; an out block without room for the values a code writes after
// its call (256 to 259, 286) is kErrNotAllowed too. A field descriptor is 36 bytes (field key, table, second key,
// low limit {i32, i16, u16}, high limit, third key, byte count); a shorter
// block is kErrNotAllowed.
#pragma once

#include <cstdint>

#include "framework/reservation.h"
#include "primitives/eeprom/tEEPROM.h"
#include "supervisors/tEEPROMSettings.h"
#include "supervisors/tPlainStateSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"

namespace nVQTESSL100 {

// One task at a time: a second reservation is kErrResourceBusy.
class tEEPROMAccessReservationStrategy : public tExclusiveReservationStrategy {};

// The kind of the board's EEPROM leaf pool (resource type "tEEPROM").
using tEEPROMLeafPool = tPrimitiveLeafPool<tEEPROM, tEEPROMAccessReservationStrategy>;

// Registered abstract: the codes, for any way of reserving the EEPROM.
class tBaseEEPROMSupervisor : public tPlainStateSupervisor<tEEPROMSettings, tEEPROMLeafPool> {
 public:
  static constexpr uint32_t kFieldDescriptorBytes = 36;

  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;

  tEEPROM* getEEPROM() const { return getResource(); }

  VQ_OBJECT_CASTS(tBaseEEPROMSupervisor, tPlainStateSupervisor<tEEPROMSettings, tEEPROMLeafPool>)

 protected:
  tBaseEEPROMSupervisor() = default;
  ~tBaseEEPROMSupervisor() override = default;
};

class tEEPROMSupervisor final : public tBaseEEPROMSupervisor {
 public:
  tEEPROMSupervisor() = default;

  VQ_OBJECT_CASTS(tEEPROMSupervisor, tBaseEEPROMSupervisor)
};

}  // namespace nVQTESSL100
