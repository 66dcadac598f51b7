// The one door to a board's EEPROM or flash: the content map turns ids into
// (address, size), the store's accessor moves the bytes, and every transfer
// carries the byte-order mode the map asks for. Field, array and indexed
// transfers move exactly the size the map gives (another size:
// kErrValueTooLarge, nothing moved); strings move in 2-byte words up to the
// caller's length, which may be shorter than the field but not longer.
//
// Every operation takes the status last and does nothing when it already
// holds an error, except close, which always reaches the store so that a
// store an earlier step opened is closed. A missing map or accessor:
// kErrMissingObject. The facade owns neither and keeps no state beyond the
// byte-order mode, so several clients may use it in turn.
#pragma once

#include <cstdint>

#include "primitives/eeprom/iEEPROMContentMap.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "support/moduleNew.h"

struct tPhysicalValueRange;

class tEEPROM : public tModuleObject {
 public:
  tEEPROM(iEEPROMContentMap* map, tEEPROMAccessor* accessor) : _map(map), _accessor(accessor) {}
  virtual ~tEEPROM() = default;
  tEEPROM(const tEEPROM&) = delete;
  tEEPROM& operator=(const tEEPROM&) = delete;

  // Locates the map (eight zero layout values) and takes its byte-order
  // mode; the mode and the flag are set even when the location failed.
  virtual void initialize(tStatus2& status);

  // Map operations.
  void setActiveArea(uint32_t area, tStatus2& status);
  uint32_t getActiveArea(tStatus2& status);
  uint32_t getAreaAddress(uint32_t area, tStatus2& status);
  uint32_t getAreaSize(uint32_t area, tStatus2& status);
  // 0 when the map is missing.
  uint32_t getContentValueA(uint32_t selector, tStatus2& status);
  uint32_t getContentValueB(uint32_t selector, tStatus2& status);
  uint32_t getAuxiliaryValue(tStatus2& status);
  void putContentData(const uint8_t* buffer, uint32_t length, tStatus2& status);
  void readAuxiliaryValue(uint32_t& value, tStatus2& status);

  // Storage operations, passed through.
  void openForRead(tStatus2& status);
  void openForWrite(tStatus2& status);
  // Runs on an error status too; a close error never replaces an earlier
  // one. No accessor: kErrMissingObject over a clean status only.
  void close(tStatus2& status);
  void commit(tStatus2& status);
  void reload(tStatus2& status);
  void write(uint32_t address, const uint8_t* buffer, uint32_t size, tStatus2& status);
  void writeCached(uint32_t address, const uint8_t* buffer, uint32_t size, tStatus2& status);
  void read(uint32_t address, uint8_t* buffer, uint32_t size, tStatus2& status);
  void readCached(uint32_t address, uint8_t* buffer, uint32_t size, tStatus2& status);
  // One cached read per element. A count whose bytes would pass the u32
  // address space: kErrValueTooLarge.
  void readCachedArray(uint32_t address, uint8_t* buffer, uint32_t elementSize, uint32_t count, tStatus2& status);

  // Fields (keys as the map's lookupField).
  void writeField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                  const uint8_t* buffer, uint32_t size, tStatus2& status);
  void writeFieldCached(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                        const uint8_t* buffer, uint32_t size, tStatus2& status);
  void readField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                 uint8_t* buffer, uint32_t size, tStatus2& status);
  void readFieldCached(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                       uint8_t* buffer, uint32_t size, tStatus2& status);

  // Arrays.
  void writeArray(uint32_t id, const uint8_t* buffer, uint32_t size, tStatus2& status);
  void writeArrayCached(uint32_t id, const uint8_t* buffer, uint32_t size, tStatus2& status);
  void readArray(uint32_t id, uint8_t* buffer, uint32_t size, tStatus2& status);
  void readArrayCached(uint32_t id, uint8_t* buffer, uint32_t size, tStatus2& status);

  // Indexed locations.
  void writeIndexedCached(uint32_t kind, uint32_t row, const uint8_t* buffer, uint32_t size, tStatus2& status);
  void readIndexedCached(uint32_t kind, uint32_t row, uint8_t* buffer, uint32_t size, tStatus2& status);

  // Strings, length in bytes. An odd length moves its last byte alone on a
  // read, and pads it with a zero byte on a write (the rest of a written
  // field is zero anyway); no byte past the caller's buffer is touched.
  void readString(uint32_t id, uint8_t* buffer, uint32_t length, tStatus2& status);
  void readStringCached(uint32_t id, uint8_t* buffer, uint32_t length, tStatus2& status);
  // The caller's words, then zero words to the end of the field; no commit.
  void writeStringCached(uint32_t id, const uint8_t* buffer, uint32_t length, tStatus2& status);
  // The field cleared (0xFFFF, then zero words) and committed, then the
  // caller's words, committed again.
  void writeStringCommitted(uint32_t id, const uint8_t* buffer, uint32_t length, tStatus2& status);

  // Calibration area 14694 over area 14693: read from the store, written
  // into the cache and committed. A source larger than the target:
  // kErrValueTooLarge, nothing written. The area active before is selected
  // again whatever happened.
  void copyCalibrationArea(tStatus2& status);

  uint32_t byteOrderMode() const { return _byteOrderMode; }
  bool initialized() const { return _initialized != 0; }

 private:
  enum class tTransfer { kWrite, kWriteCached, kRead, kReadCached };
  bool ready(bool needsAccessor, tStatus2& status);
  // The size rule, then the transfer.
  void move(tTransfer how, uint32_t address, uint32_t mapSize, uint8_t* buffer, uint32_t size, tStatus2& status);
  void transfer(tTransfer how, uint32_t address, uint8_t* buffer, uint32_t size, tStatus2& status);
  void lookupStringFor(uint32_t id, uint32_t length, const void* buffer, uint32_t& address, uint32_t& size,
                       tStatus2& status);
  void readStringWords(tTransfer how, uint32_t id, uint8_t* buffer, uint32_t length, tStatus2& status);
  // The caller's words; returns the offset after the last.
  uint32_t writeData(uint32_t address, const uint8_t* data, uint32_t length, uint32_t fieldSize, tStatus2& status);
  // Words of zero (the first 0xFFFF with clearMarker) from `from` to the
  // field's end.
  void writeFill(uint32_t address, uint32_t from, uint32_t fieldSize, bool clearMarker, tStatus2& status);

  iEEPROMContentMap* _map;
  tEEPROMAccessor* _accessor;
  uint32_t _byteOrderMode = 0;
  uint8_t _initialized = 0;
};
