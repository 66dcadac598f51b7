// The programmable power-up line states of an Onyx-family board: the states
// its digital ports take at power-up, kept as indexed EEPROM records (kind 0
// the lines driven at power-up, kind 2 their levels; the index is the port).
// Port 0's records are 4 bytes, cut to the port's line count (32, 16, or 8
// for any other count); ports 1 and 2 have 1-byte records. The primitive
// keeps the last records it read.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/eeprom/tEEPROM.h"
#include "staticdigital/staticDigital.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tOnyxProgPowerupPrimitive final : public tModuleObject, public nVQKAZ000::iProgPowerupPrim {
 public:
  static constexpr uint32_t kPortCount = 3;

  // Neither is owned; a null EEPROM makes every operation kErrMissingObject,
  // a record without digital ports counts port 0 as 8 lines.
  tOnyxProgPowerupPrimitive(tEEPROM* eeprom, const tProductCapsRecord* caps);
  ~tOnyxProgPowerupPrimitive() override = default;
  tOnyxProgPowerupPrimitive(const tOnyxProgPowerupPrimitive&) = delete;
  tOnyxProgPowerupPrimitive& operator=(const tOnyxProgPowerupPrimitive&) = delete;

  // Every present record of the `count` given (more than kPortCount:
  // kErrIndexOutOfRange, nothing written) is stored and committed; a failed
  // open writes nothing. The EEPROM is closed whatever happened.
  void setPowerupStates(const nVQKAZ000::tProgPowerupRecord* records, uint32_t count, tStatus2& status) override;
  // Every record read back and marked present; count := the record count
  // (0 when the EEPROM could not be opened, the records then unchanged).
  const nVQKAZ000::tProgPowerupRecord* getPowerupStates(uint32_t* count, tStatus2& status) override;

  uint32_t port0Width() const;
  const nVQKAZ000::tProgPowerupRecord& record(uint32_t port) const { return _records[port]; }

 private:
  nVQKAZ000::tProgPowerupRecord _records[kPortCount] = {};
  uint32_t _recordCount = kPortCount;
  tEEPROM* _eeprom;
  const tProductCapsRecord* _caps;
};

}  // namespace nVQTESSP100
