// The two faces every board store shows: the byte accessor through which
// the EEPROM facade, the content maps and the node reader reach the store,
// and the layout info that finds the device-specific node and reports the
// three CRC-protected regions.
//
// Every operation takes the caller's status last and does nothing when it
// already holds an error. Addresses and sizes are u32; a buffer holds size
// bytes. Open modes: 0 open for reading, 1 open for writing, 2 closed; a
// store starts closed.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

class tQTM3EEPROMDeviceSpecificNode;

namespace nEEPROMOpenMode {
inline constexpr uint32_t kRead = 0;
inline constexpr uint32_t kWrite = 1;
inline constexpr uint32_t kClosed = 2;
}  // namespace nEEPROMOpenMode

// Byte-order modes: 1 and 2 keep the bytes in store order (the content maps
// always pass 1, so multi-byte fields are stored little-endian); 0 and every
// mode of 3 or more reverse them.
inline constexpr uint32_t kByteOrderAsStored = 1;
inline bool reversesByteOrder(uint32_t mode) { return mode != 1 && mode != 2; }

class tEEPROMAccessor {
 public:
  virtual ~tEEPROMAccessor() = default;

  // From the store itself: the cache range is refilled first and the region
  // CRCs are checked.
  virtual void read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode, tStatus2& status) = 0;
  // Through to the store. The caller's buffer is never changed.
  virtual void write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                     tStatus2& status) = 0;
  // Out of the cache only.
  virtual void readCached(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                          tStatus2& status) = 0;
  // Into the cache only (bytes that change become dirty).
  virtual void writeCached(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                           tStatus2& status) = 0;
  virtual void reload(tStatus2& status) = 0;
  // Every dirty byte to the store, with the region CRCs refreshed.
  virtual void commit(tStatus2& status) = 0;
  virtual void openForRead(tStatus2& status) = 0;
  virtual void openForWrite(tStatus2& status) = 0;
  virtual void close(tStatus2& status) = 0;
};

class tEEPROMLayoutInfo {
 public:
  virtual ~tEEPROMLayoutInfo() = default;

  // Finds the device-specific node and fills the region table.
  virtual void locateContent(tStatus2& status) = 0;
  // Checks the region CRCs (or writes them on a store that never had any).
  virtual void verifyRegions(tStatus2& status) = 0;
  // 0 (or no node) when the status already holds an error.
  virtual uint32_t getRegion0Start(tStatus2& status) = 0;
  virtual uint32_t getRegion1Start(tStatus2& status) = 0;
  virtual uint32_t getRegion2Start(tStatus2& status) = 0;
  virtual uint32_t getRegion0Length(tStatus2& status) = 0;
  virtual uint32_t getRegion1Length(tStatus2& status) = 0;
  virtual uint32_t getRegion2Length(tStatus2& status) = 0;
  virtual const tQTM3EEPROMDeviceSpecificNode* getDeviceSpecificNode(tStatus2& status) = 0;
};
