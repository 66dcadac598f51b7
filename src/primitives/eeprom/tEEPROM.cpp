/*
 * Gives callers access to stored fields, arrays, strings and whole areas by id: a map object turns
 * an id into an address and a size, and an accessor object moves the bytes. The usual path is
 * ready, a map lookup, a size and buffer check in move or lookupStringFor, and then transfer,
 * which makes the accessor's read and write calls. A status runs through the steps, and once it
 * holds an error the later steps do nothing, so a failed lookup can be followed by further calls
 * without a check in between. Cached writes need a later commit to reach the storage. Initialize
 * has to run before the transfers, because it fetches the byte order mode they pass on.
 */
#include "primitives/eeprom/tEEPROM.h"

#include "hob/memory.h"
#include "support/status.h"

namespace {

constexpr const char* kFile = "tEEPROM";
constexpr uint32_t kWord = 2;

// Length of the next piece of a walk in steps of two: with a limit of 5, offsets 0 and 2 give 2
// and offset 4 gives 1. The offset must not exceed the limit, or the unsigned subtraction wraps
// and the answer is 2.
uint32_t wordAt(uint32_t offset, uint32_t limit) { return limit - offset < kWord ? limit - offset : kWord; }

// The copy buffer of copyCalibrationArea, released on every way out.
class tAreaBuffer {
 public:
  // The allocation can fail, so get() has to be tested for null before use.
  explicit tAreaBuffer(uint32_t size) : _bytes(static_cast<uint8_t*>(_memNewUsingCRT(size, kMemNonPaged))) {}
  ~tAreaBuffer() { _memDelete(_bytes); }
  tAreaBuffer(const tAreaBuffer&) = delete;
  tAreaBuffer& operator=(const tAreaBuffer&) = delete;
  uint8_t* get() const { return _bytes; }

 private:
  uint8_t* _bytes;
};

}  // namespace

// Gate in front of each use of the map. An error already in the status is kept and not replaced by
// kErrMissingObject. Queries answered by the map alone pass false and so work without an accessor.
bool tEEPROM::ready(bool needsAccessor, tStatus2& status) {
  if (failed(status)) return false;
  if (_map == nullptr || (needsAccessor && _accessor == nullptr)) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return false;
  }
  return true;
}

void tEEPROM::initialize(tStatus2& status) {
  if (!ready(true, status)) return;
  const uint32_t none[8] = {};
  _map->locate(none, status);
  // Transfer hands this copy to the accessor, not the map's current mode.
  _byteOrderMode = _map->getByteOrderMode();
  _initialized = 1;
}

void tEEPROM::setActiveArea(uint32_t area, tStatus2& status) {
  if (ready(false, status)) _map->setActiveArea(area, status);
}
// The value queries return 0 when the gate refuses, so a caller has to look at the status to tell
// that from a real 0.
uint32_t tEEPROM::getActiveArea(tStatus2& status) { return ready(false, status) ? _map->getActiveArea() : 0; }
uint32_t tEEPROM::getAreaAddress(uint32_t area, tStatus2& status) {
  return ready(false, status) ? _map->getAreaAddress(area, status) : 0;
}
uint32_t tEEPROM::getAreaSize(uint32_t area, tStatus2& status) {
  return ready(false, status) ? _map->getAreaSize(area, status) : 0;
}
uint32_t tEEPROM::getContentValueA(uint32_t selector, tStatus2& status) {
  return ready(false, status) ? _map->getContentValueA(selector, status) : 0;
}
uint32_t tEEPROM::getContentValueB(uint32_t selector, tStatus2& status) {
  return ready(false, status) ? _map->getContentValueB(selector, status) : 0;
}
uint32_t tEEPROM::getAuxiliaryValue(tStatus2& status) { return ready(false, status) ? _map->getAuxiliaryValue(status) : 0; }
void tEEPROM::putContentData(const uint8_t* buffer, uint32_t length, tStatus2& status) {
  if (ready(false, status)) _map->putContentData(buffer, length, status);
}
void tEEPROM::readAuxiliaryValue(uint32_t& value, tStatus2& status) {
  if (ready(false, status)) _map->readAuxiliaryValue(value, status);
}

void tEEPROM::openForRead(tStatus2& status) {
  if (failed(status)) return;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  _accessor->openForRead(status);
}
void tEEPROM::openForWrite(tStatus2& status) {
  if (failed(status)) return;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  _accessor->openForWrite(status);
}
// Unlike the other accessor calls, closing is still attempted when the status already holds an
// error, so a failed sequence does not leave the device open. The scratch status keeps that
// earlier error from holding back the close.
void tEEPROM::close(tStatus2& status) {
  if (_accessor == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  tScratchStatus closing(status);
  _accessor->close(closing);
}
// Skipped after an error, so a sequence whose cached write failed does not go on to commit its
// partial changes.
void tEEPROM::commit(tStatus2& status) {
  if (failed(status)) return;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  _accessor->commit(status);
}
void tEEPROM::reload(tStatus2& status) {
  if (failed(status)) return;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  _accessor->reload(status);
}

// Buffer and size change places on the way to the accessor. The buffer is passed on unchecked; the
// field and array operations test it in move, the string operations in lookupStringFor.
void tEEPROM::transfer(tTransfer how, uint32_t address, uint8_t* buffer, uint32_t size, tStatus2& status) {
  if (failed(status)) return;
  if (_accessor == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  switch (how) {
    case tTransfer::kWrite: _accessor->write(address, size, buffer, _byteOrderMode, status); break;
    case tTransfer::kWriteCached: _accessor->writeCached(address, size, buffer, _byteOrderMode, status); break;
    case tTransfer::kRead: _accessor->read(address, size, buffer, _byteOrderMode, status); break;
    case tTransfer::kReadCached: _accessor->readCached(address, size, buffer, _byteOrderMode, status); break;
  }
}

void tEEPROM::write(uint32_t address, const uint8_t* buffer, uint32_t size, tStatus2& status) {
  // The cast only lets reads and writes share one parameter type; the write cases do not modify
  // the buffer.
  transfer(tTransfer::kWrite, address, const_cast<uint8_t*>(buffer), size, status);
}
void tEEPROM::writeCached(uint32_t address, const uint8_t* buffer, uint32_t size, tStatus2& status) {
  transfer(tTransfer::kWriteCached, address, const_cast<uint8_t*>(buffer), size, status);
}
void tEEPROM::read(uint32_t address, uint8_t* buffer, uint32_t size, tStatus2& status) {
  transfer(tTransfer::kRead, address, buffer, size, status);
}
void tEEPROM::readCached(uint32_t address, uint8_t* buffer, uint32_t size, tStatus2& status) {
  transfer(tTransfer::kReadCached, address, buffer, size, status);
}

// Makes one transfer per element, so an accessor that applies the byte order mode sees single
// elements and not the whole run. Three elements of 4 bytes at 0x100 are read from 0x100, 0x104
// and 0x108. After an error the elements already read stay in the buffer.
void tEEPROM::readCachedArray(uint32_t address, uint8_t* buffer, uint32_t elementSize, uint32_t count,
                              tStatus2& status) {
  if (failed(status) || count == 0) return;
  // The product is formed in 64 bits because 0x10000 elements of 0x10000 bytes would come out as 0
  // in 32 bits. Passing this test also keeps k * elementSize below from wrapping.
  if (uint64_t{elementSize} * count > 0xFFFFFFFFull) {
    setStatus(status, kErrValueTooLarge, kFile, __LINE__);
    return;
  }
  for (uint32_t k = 0; k < count && !failed(status); ++k) {
    transfer(tTransfer::kReadCached, address + k * elementSize, buffer + uint64_t{k} * elementSize, elementSize,
             status);
  }
}

// Last step of the field, array and indexed operations. The first test also catches a failed
// lookup, so its address is never used. The caller's size must equal the map's exactly: 2 bytes
// for a 4-byte field are refused just as 8 are, and nothing is transferred.
void tEEPROM::move(tTransfer how, uint32_t address, uint32_t mapSize, uint8_t* buffer, uint32_t size,
                   tStatus2& status) {
  if (failed(status)) return;
  if (mapSize != size) {
    setStatus(status, kErrValueTooLarge, kFile, __LINE__);
    return;
  }
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  transfer(how, address, buffer, size, status);
}

// Generates the field operations, which differ only in the kind of transfer and the constness of
// the buffer. The lookup's status is not tested here because move does so first.
#define VQ_FIELD_OP(name, how, bufferType)                                                                       \
  void tEEPROM::name(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub, \
                     bufferType buffer, uint32_t size, tStatus2& status) {                                       \
    if (!ready(true, status)) return;                                                                            \
    uint32_t address = 0;                                                                                        \
    uint32_t mapSize = 0;                                                                                        \
    _map->lookupField(id, kind, index, range, sub, address, mapSize, 0, status);                                 \
    move(how, address, mapSize, const_cast<uint8_t*>(buffer), size, status);                                     \
  }
// With the flash store, the plain write also commits the regions it touches, while the cached one
// leaves its change pending until commit.
VQ_FIELD_OP(writeField, tTransfer::kWrite, const uint8_t*)
VQ_FIELD_OP(writeFieldCached, tTransfer::kWriteCached, const uint8_t*)
VQ_FIELD_OP(readField, tTransfer::kRead, uint8_t*)
VQ_FIELD_OP(readFieldCached, tTransfer::kReadCached, uint8_t*)
#undef VQ_FIELD_OP

#define VQ_ARRAY_OP(name, how, bufferType)                                                 \
  void tEEPROM::name(uint32_t id, bufferType buffer, uint32_t size, tStatus2& status) {    \
    if (!ready(true, status)) return;                                                      \
    uint32_t address = 0;                                                                  \
    uint32_t mapSize = 0;                                                                  \
    _map->lookupArray(id, address, mapSize, status);                                       \
    move(how, address, mapSize, const_cast<uint8_t*>(buffer), size, status);               \
  }
VQ_ARRAY_OP(writeArray, tTransfer::kWrite, const uint8_t*)
VQ_ARRAY_OP(writeArrayCached, tTransfer::kWriteCached, const uint8_t*)
VQ_ARRAY_OP(readArray, tTransfer::kRead, uint8_t*)
VQ_ARRAY_OP(readArrayCached, tTransfer::kReadCached, uint8_t*)
#undef VQ_ARRAY_OP

void tEEPROM::writeIndexedCached(uint32_t kind, uint32_t row, const uint8_t* buffer, uint32_t size,
                                 tStatus2& status) {
  if (!ready(true, status)) return;
  uint32_t address = 0;
  uint32_t mapSize = 0;
  _map->lookupIndexed(kind, row, address, mapSize, status);
  // The row changes only in the cache; the caller has to commit it.
  move(tTransfer::kWriteCached, address, mapSize, const_cast<uint8_t*>(buffer), size, status);
}

void tEEPROM::readIndexedCached(uint32_t kind, uint32_t row, uint8_t* buffer, uint32_t size, tStatus2& status) {
  if (!ready(true, status)) return;
  uint32_t address = 0;
  uint32_t mapSize = 0;
  _map->lookupIndexed(kind, row, address, mapSize, status);
  move(tTransfer::kReadCached, address, mapSize, buffer, size, status);
}

// Strings may be shorter than their field, so this test is looser than the one in move: a 10-byte
// field accepts 7 bytes and refuses 11. A null buffer is accepted for length 0.
void tEEPROM::lookupStringFor(uint32_t id, uint32_t length, const void* buffer, uint32_t& address, uint32_t& size,
                              tStatus2& status) {
  if (!ready(true, status)) return;
  _map->lookupString(id, address, size, status);
  if (failed(status)) return;
  if (length > size) {
    setStatus(status, kErrValueTooLarge, kFile, __LINE__);
  } else if (length != 0 && buffer == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
  }
}

// Reads exactly length bytes and adds no terminator. A length of 5 becomes transfers of 2, 2 and 1
// bytes.
void tEEPROM::readStringWords(tTransfer how, uint32_t id, uint8_t* buffer, uint32_t length, tStatus2& status) {
  uint32_t address = 0;
  uint32_t size = 0;
  lookupStringFor(id, length, buffer, address, size, status);
  for (uint32_t offset = 0; offset < length && !failed(status); offset += kWord) {
    transfer(how, address + offset, buffer + offset, wordAt(offset, length), status);
  }
}

void tEEPROM::readString(uint32_t id, uint8_t* buffer, uint32_t length, tStatus2& status) {
  readStringWords(tTransfer::kRead, id, buffer, length, status);
}
void tEEPROM::readStringCached(uint32_t id, uint8_t* buffer, uint32_t length, tStatus2& status) {
  readStringWords(tTransfer::kReadCached, id, buffer, length, status);
}

// Returns the offset of the first word not written, which is where the fill has to start: 4 for a
// length of 4, and 6 for a length of 5. The length must not exceed fieldSize; lookupStringFor
// makes sure of that.
uint32_t tEEPROM::writeData(uint32_t address, const uint8_t* data, uint32_t length, uint32_t fieldSize,
                           tStatus2& status) {
  uint32_t offset = 0;
  // The last word of an odd length carries a zero byte, unless the field
  // ends there.
  for (; offset < length && !failed(status); offset += kWord) {
    uint8_t word[kWord] = {data[offset], offset + 1 < length ? data[offset + 1] : uint8_t{0}};
    transfer(tTransfer::kWriteCached, address + offset, word, wordAt(offset, fieldSize), status);
  }
  return offset;
}

void tEEPROM::writeFill(uint32_t address, uint32_t from, uint32_t fieldSize, bool clearMarker, tStatus2& status) {
  for (uint32_t offset = from; offset < fieldSize && !failed(status); offset += kWord) {
    // The marker is the field's first word as 0xFF 0xFF, so it appears only when the fill starts
    // at offset 0.
    const uint8_t fill = clearMarker && offset == 0 ? 0xFF : 0x00;
    uint8_t word[kWord] = {fill, fill};
    transfer(tTransfer::kWriteCached, address + offset, word, wordAt(offset, fieldSize), status);
  }
}

// Three bytes in an 8-byte field give data words at 0 and 2, the second padded with zero, then
// zero words at 4 and 6, so no tail of a longer old string remains. If the lookup fails, neither
// loop runs.
void tEEPROM::writeStringCached(uint32_t id, const uint8_t* buffer, uint32_t length, tStatus2& status) {
  uint32_t address = 0;
  uint32_t size = 0;
  lookupStringFor(id, length, buffer, address, size, status);
  const uint32_t end = writeData(address, buffer, length, size, status);
  writeFill(address, end, size, false, status);
}

void tEEPROM::writeStringCommitted(uint32_t id, const uint8_t* buffer, uint32_t length, tStatus2& status) {
  uint32_t address = 0;
  uint32_t size = 0;
  lookupStringFor(id, length, buffer, address, size, status);
  // The first commit stores the field as the marker followed by zeros. A failure after it
  // therefore leaves the blanked field in the storage, not a mix of old and new text.
  writeFill(address, 0, size, true, status);
  commit(status);
  // No fill follows, since the rest of the field is already zero. With length 0 nothing is written
  // here and the marker stays.
  writeData(address, buffer, length, size, status);
  commit(status);
}

void tEEPROM::copyCalibrationArea(tStatus2& status) {
  if (!ready(true, status)) return;
  const uint32_t source = _map->getAreaAddress(nEEPROMContent::kArea14694, status);
  const uint32_t target = _map->getAreaAddress(nEEPROMContent::kArea14693, status);
  // Taken before the selection is switched below, so that it can be put back at the end.
  const uint32_t previous = _map->getActiveArea();
  const uint32_t n = _map->getAreaSize(nEEPROMContent::kArea14694, status);
  const uint32_t room = _map->getAreaSize(nEEPROMContent::kArea14693, status);
  // One test covers the four lookups above, before their sizes are compared or used for the
  // allocation.
  if (failed(status)) return;
  // Area 14693 may be followed by other live data; never write past it.
  if (n > room) {
    setStatus(status, kErrValueTooLarge, kFile, __LINE__);
    return;
  }
  if (n == 0) return;
  tAreaBuffer buffer(n);
  if (buffer.get() == nullptr) {
    setStatus(status, kErrOutOfMemory, kFile, __LINE__);
    return;
  }
  setActiveArea(nEEPROMContent::kArea14694, status);
  read(source, buffer.get(), n, status);
  setActiveArea(nEEPROMContent::kArea14693, status);
  // If the read failed, this call and the commit do nothing, so the unfilled buffer never reaches
  // the target area.
  writeCached(target, buffer.get(), n, status);
  commit(status);
  // The caller's selection survives a failed copy too.
  tScratchStatus restoring(status);
  // setActiveArea does nothing on a failed status, so passing the caller's own would leave area
  // 14693 selected after a failed copy.
  setActiveArea(previous, restoring);
}
