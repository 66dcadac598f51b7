/*
 * Moves a board's EEPROM image between a cache and the device by remote calls. Reads fetch the
 * range into the cache in read chunks and copy it out from there. Writes change the cache first;
 * sealAndCommit then stamps generation and CRC, and the cache's commitAll passes the image through
 * the validator and the rechunker to the private commit overload, which sends one request per
 * chunk. The open mode gates these transfers, so callers open, transfer and close. Each request
 * borrows a transfer id from the store's own reserver.
 */
#include "braid/device/tBraidQTM3EEPROM.h"

#include <cstring>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/braidReply.h"
#include "primitives/eeprom/tCRC.h"
#include "support/status.h"

using namespace nVQBXL100;
using namespace nEEPROMOpenMode;

namespace {

// The cast is unchecked: outputs must be the tByteVector that fetch puts into its tReplyReader
// next to this function.
void readBlockReply(tRequestContext& context, void* outputs, tStatus2& status) {
  readReplyByteBlock(context, *static_cast<tByteVector*>(outputs), status);
}

void readStateReply(tRequestContext& context, void* outputs, tStatus2& status) {
  readReplyU8(context, *static_cast<uint8_t*>(outputs), status);
}

}  // namespace

// The commit chain is built from its end: the rechunker is given this object as its target, the
// validator is given the rechunker. The two members must stay declared in that order, because
// members are initialized in declaration order and the validator takes the rechunker's address.
tBraidQTM3EEPROM::tBraidQTM3EEPROM(iMessageDispatcher* transport, iBTIDPool* pool, const tStorageProfile& profile,
                                   uint32_t simulated, uint32_t writeChunk, uint32_t readChunk, tStatus2& status)
    : tBaseQTM3EEPROM(profile, simulated, profile.storeSize, 0xFF, true, status),
      _transport(transport),
      _readChunk(readChunk),
      _writeChunk(writeChunk),
      _rechunker(this, writeChunk, tStatusRef::of(status)),
      _validator(&_rechunker, profile.storeSize, tStatusRef::of(status)) {
  if (failed(status)) return;
  // A fetch moves by whole read chunks: a chunk of 0 would never finish.
  if (readChunk == 0) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  // Made last, so the early returns above leave _reserver null and the destructor has nothing to
  // give up.
  iBTIDReserver* reserver = makeAttachedReserver(pool, kSource, status);
  if (reserver == nullptr) return;
  _reserver = reserver;
}

tBraidQTM3EEPROM::~tBraidQTM3EEPROM() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

// --- remote calls ----------------------------------------------------------------

void tBraidQTM3EEPROM::call(uint8_t method, tStatus2& status) {
  tBraidArguments<> none;
  reservedCall(_reserver, kObjectId, _transport, none.request(nBraidClass::kFlashDataStore, method),
               tReplyReader{}, status);
}

// Gives 0 when the call fails, which looks like a real state, so callers must check the status
// before they compare results.
uint8_t tBraidQTM3EEPROM::queryUpdateState(tStatus2& status) {
  uint8_t state = 0;
  tBraidArguments<> none;
  reservedCall(_reserver, kObjectId, _transport, none.request(nBraidClass::kFlashDataStore, kMethodQueryUpdateState),
               tReplyReader{&readStateReply, &state}, status);
  return state;
}

void tBraidQTM3EEPROM::fetch(uint32_t address, uint32_t size, tStatus2& status) {
  if (failed(status)) return;
  if (openMode() == kClosed) return void(setStatus(status, kErrRegisterNotReadable, kSource, __LINE__));
  // The sum is taken in 64 bits: address 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
  // and pass as inside the store.
  if (size == 0 || uint64_t{address} + size > this->size())
    return void(setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__));
  // Simulated fetches succeed without touching the cache, but only after the mode and range
  // checks.
  if (simulated()) return;
  const tStatusRef ref = tStatusRef::of(status);
  for (uint32_t done = 0; done < size && !failed(status);) {
    // The last chunk is the remainder: 1000 bytes with a read chunk of 256 go as 256, 256, 256 and
    // 232.
    const uint32_t n = size - done < _readChunk ? size - done : _readChunk;
    tByteVector block;
    tBraidArguments<uint32_t, uint32_t> arguments(address + done, n);
    reservedCall(_reserver, kObjectId, _transport, arguments.request(nBraidClass::kFlashDataStore, kMethodReadBlock),
                 tReplyReader{&readBlockReply, &block}, status);
    if (failed(status)) return;
    // The device's reply is outside input: only exactly what was asked
    // for goes into the cache.
    if (block.size() != n) return void(setStatus(status, kErrValueTooLarge, kSource, __LINE__));
    // The cache takes an inclusive last address, hence the - 1; n is at least 1 here because the
    // constructor refuses a read chunk of 0.
    mutableCache().write(address + done, address + done + n - 1, block.data(), ref);
    done += n;
  }
  // Bytes that have just come from the device are not local changes, so their dirty marks go, once
  // the whole range has arrived.
  if (!failed(status)) mutableCache().clearDirty(address, address + size - 1, ref);
}

// --- the header --------------------------------------------------------------------

uint32_t tBraidQTM3EEPROM::cachedU32(uint32_t address, tStatus2& status) const {
  // Assembled byte by byte, so the result does not depend on the host's byte order: 10 02 00 00
  // gives 0x210, or 528. A failed read gives 0, to be told from a stored 0 by the status.
  uint8_t b[4] = {};
  cache().read(address, address + 3, b, tStatusRef::of(status));
  return failed(status) ? 0 : uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Works on the cached header, so the image must have been fetched or written first. With a store
// of 1024 bytes the largest W to pass is 1012: 1012 + 10 is 1022 and the CRC ends at 1021. A W of
// 1016 gives 1026 and is refused.
bool tBraidQTM3EEPROM::contentLength(uint32_t& w, tStatus2& status) const {
  if (failed(status)) return false;
  w = cachedU32(0, status);
  if (failed(status)) return false;
  // An erased image reads 0xFFFFFFFF here: W + 4 would wrap onto the header.
  if (w == 0 || uint64_t{w} + kHeaderBytes + kTrailerBytes > size()) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return false;
  }
  if (w % 4 != 0) {
    setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__);
    return false;
  }
  return true;
}

// Judges overlap with the reserved bytes, not the end of the store. With W = 512 the refused bytes
// are 0 to 3 and 516 to 521; 4 to 515 and everything from 522 on are free. The header must be
// usable even for an empty range.
bool tBraidQTM3EEPROM::rangeIsFree(uint32_t address, uint32_t size, tStatus2& status) const {
  uint32_t w = 0;
  if (!contentLength(w, status)) return false;
  if (size == 0) return true;  // the cache refuses it as it refuses any empty range
  const uint64_t first = address;
  const uint64_t last = first + size - 1;
  // Both ranges have inclusive ends, so sharing a single byte counts as an overlap.
  const auto overlaps = [&](uint64_t a, uint64_t e) { return first <= e && last >= a; };
  if (overlaps(0, kHeaderBytes - 1) || overlaps(uint64_t{w} + 4, uint64_t{w} + 4 + kTrailerBytes - 1)) {
    setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__);
    return false;
  }
  return true;
}

// --- accessor ----------------------------------------------------------------------

void tBraidQTM3EEPROM::read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                            tStatus2& status) {
  if (failed(status)) return;
  if (openMode() == kClosed) return void(setStatus(status, kErrRegisterNotReadable, kSource, __LINE__));
  if (size == 0) return;
  if (buffer == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  // The zeros do not come from the cache, so bytes written earlier on a simulated device are not
  // read back here. The range is checked at this point because fetch, which would do it, is not
  // reached.
  if (simulated()) {
    if (uint64_t{address} + size > this->size())
      return void(setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__));
    std::memset(buffer, 0, size);
    return;
  }
  fetch(address, size, status);
  readCached(address, size, buffer, byteOrderMode, status);
}

void tBraidQTM3EEPROM::write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                             tStatus2& status) {
  if (failed(status)) return;
  // Checked before the cache changes: a refused write must leave nothing
  // for a later commit to carry out.
  if (!simulated() && openMode() != kWrite) return void(setStatus(status, kErrRegisterNotWritable, kSource, __LINE__));
  if (!rangeIsFree(address, size, status)) return;
  // The base version is named because the override would repeat the range check just made.
  tBaseQTM3EEPROM::writeCached(address, size, buffer, byteOrderMode, status);
  if (failed(status)) return;
  if (simulated()) {
    // Nothing will be sent for a simulated device, so its changes must not stay marked as pending.
    mutableCache().clearAllDirty(tStatusRef::of(status));
    return;
  }
  commit(status);
}

// Needs no open mode, since only the cache changes; the bytes reach the device with a later
// commit.
void tBraidQTM3EEPROM::writeCached(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                                   tStatus2& status) {
  if (failed(status)) return;
  if (!rangeIsFree(address, size, status)) return;
  tBaseQTM3EEPROM::writeCached(address, size, buffer, byteOrderMode, status);
}

void tBraidQTM3EEPROM::reload(tStatus2& status) {
  if (failed(status)) return;
  openForRead(status);
  fetch(0, size(), status);
  // close returns early on a failed status, so closing has a scratch status instead of the one a
  // failed fetch may have marked.
  tScratchStatus closing(status);
  close(closing);
}

// Expects a w that has passed the header checks, so that w + 9 lies inside the store, and a store
// open for writing, which the chunk commit demands. The order matters: the CRC covers the
// generation. With w = 512 the generation goes to 516, the CRC runs over bytes 0 to 519 and is
// stored at 520 and 521.
void tBraidQTM3EEPROM::sealAndCommit(uint32_t w, uint32_t generation, tStatus2& status) {
  if (failed(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint8_t g[4] = {static_cast<uint8_t>(generation), static_cast<uint8_t>(generation >> 8),
                        static_cast<uint8_t>(generation >> 16), static_cast<uint8_t>(generation >> 24)};
  mutableCache().write(w + 4, w + 7, g, ref);
  const uint16_t crc = tCRC::of(cache(), 0, w + 8, status);
  const uint8_t c[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
  mutableCache().write(w + 8, w + 9, c, ref);
  // An image whose seal could not be completed is not sent.
  if (failed(status)) return;
  mutableCache().commitAll(_validator, ref);
}

void tBraidQTM3EEPROM::commit(tStatus2& status) {
  if (failed(status)) return;
  if (openMode() != kWrite) return void(setStatus(status, kErrRegisterNotWritable, kSource, __LINE__));
  if (_transport == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  uint32_t w = 0;
  if (!contentLength(w, status)) return;
  // The old generation comes from the cache, not from the device, so the cache should hold the
  // current image. Raising 0xFFFFFFFF wraps to 0.
  const uint32_t generation = cachedU32(w + 4, status);
  call(kMethodBeginUpdate, status);
  sealAndCommit(w, generation + 1, status);
  // The end of update is sent only when the image went through without an error.
  if (!failed(status) && openMode() == kWrite) call(kMethodEndUpdate, status);
}

// Called back by the rechunker, not by users of the store. The remote call reports into a local
// tStatus2, which is merged into the chain's tStatusRef at the end on each path past the first
// check.
void tBraidQTM3EEPROM::commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
                              const tStatusRef& status) {
  if (failed(status)) return;
  tStatus2 local;
  if (openMode() != kWrite) {
    setStatus(local, kErrRegisterNotWritable, kSource, __LINE__);
  } else if (size > _writeChunk || begin == nullptr || end < begin || static_cast<size_t>(end - begin) < size) {
    setStatus(local, kErrValueTooLarge, kSource, __LINE__);
  } else {
    tBraidArguments<uint32_t, tByteBlockArgument> arguments(offset, tByteBlockArgument{begin, size});
    reservedCall(_reserver, kObjectId, _transport, arguments.request(nBraidClass::kFlashDataStore, kMethodWriteBlock),
                 tReplyReader{}, local);
    // The remote code for a refused flash write is replaced by the store's own kErrStorageInvalid;
    // other codes pass unchanged.
    if (local.getCode() == kErrRemoteFlashWriteRefused) {
      local.clear();
      setStatus(local, kErrStorageInvalid, kSource, __LINE__);
    }
  }
  mergeStatus2IntoRef(status, local);
}

void tBraidQTM3EEPROM::openForRead(tStatus2& status) {
  if (failed(status)) return;
  // A store already open for writing keeps that mode.
  if (openMode() == kClosed) setOpenMode(kRead);
}

void tBraidQTM3EEPROM::openForWrite(tStatus2& status) {
  if (failed(status)) return;
  // A simulated store is not switched to kWrite, which is why write tests simulated() before it
  // looks at the mode.
  if (!simulated()) setOpenMode(kWrite);
}

void tBraidQTM3EEPROM::close(tStatus2& status) {
  if (failed(status)) return;
  if (!simulated()) setOpenMode(kClosed);
}

void tBraidQTM3EEPROM::locateContent(tStatus2& status) {
  if (failed(status) || simulated()) return;
  openForRead(status);
  fetch(0, size(), status);
  {
    tScratchStatus closing(status);
    close(closing);
  }
  if (failed(status)) return;
  // The base class looks for the content in the cache, so it may run only after the full fetch has
  // succeeded.
  tBaseQTM3EEPROM::locateContent(status);
}

// --- the whole image ---------------------------------------------------------------

void tBraidQTM3EEPROM::writeImage(const uint8_t* image, size_t length, tStatus2& status) {
  if (failed(status)) return;
  if (openMode() != kClosed) return void(setStatus(status, kErrAlreadyRunning, kSource, __LINE__));
  if (simulated()) return void(setStatus(status, kErrUnsupported, kSource, __LINE__));
  if (length > size()) return void(setStatus(status, kErrValueTooLarge, kSource, __LINE__));
  if (length > UINT32_MAX) return void(setStatus(status, kErrCountTooLarge, kSource, __LINE__));
  // Must come before W is read, which touches the first four bytes of the image.
  if (length < kHeaderBytes || image == nullptr) return void(setStatus(status, kErrValueTooLarge, kSource, __LINE__));
  // W is taken from the new image, as the cache still holds the old one.
  const uint32_t w = uint32_t{image[0]} | uint32_t{image[1]} << 8 | uint32_t{image[2]} << 16 | uint32_t{image[3]} << 24;
  // The CRC's second byte at W + 9 must still lie inside the store.
  if (w == 0 || uint64_t{w} + kHeaderBytes + kTrailerBytes > size())
    return void(setStatus(status, kErrValueTooLarge, kSource, __LINE__));
  if (w % 4 != 0) return void(setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__));
  if (_transport == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));

  call(kMethodPrepareImageWrite, status);
  // Remembered to prove that the device changes copies: the state must differ from this after the
  // first pass and equal it again after the second. If it is 0 here, another 0 after the first
  // pass is an error, as is anything but 0 at the end.
  const uint8_t before = queryUpdateState(status);
  call(kMethodBeginUpdate, status);
  if (failed(status)) return;

  // Whatever happens from here, the store ends closed.
  struct tCloseOnExit {
    tBraidQTM3EEPROM& store;
    // Sets the mode directly, since close would do nothing on a failed status.
    ~tCloseOnExit() { store.setOpenMode(kClosed); }
  } closeOnExit{*this};
  setOpenMode(kWrite);
  // Bypasses the range check on purpose, because a full image brings its own header. Bytes beyond
  // length keep their cached values and are sent with the rest.
  mutableCache().write(0, static_cast<uint32_t>(length - 1), image, tStatusRef::of(status));
  sealAndCommit(w, 1, status);
  call(kMethodEndUpdate, status);
  const uint8_t switched = queryUpdateState(status);
  if (failed(status)) return;
  if (switched == before) return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));

  // The device now writes its other copy.
  call(kMethodBeginUpdate, status);
  // The cache still holds the new image, so only the generation and the CRC change for the second
  // pass.
  sealAndCommit(w, 2, status);
  call(kMethodEndUpdate, status);
  setOpenMode(kClosed);
  const uint8_t after = queryUpdateState(status);
  if (!failed(status) && after != before) setStatus(status, kErrNotAllowed, kSource, __LINE__);
}
