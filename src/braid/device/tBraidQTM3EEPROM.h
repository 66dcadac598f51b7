// The EEPROM image of a USB board, kept on the device in its flash data
// store (class 1287, object 0) and reached through Braid requests. The cache
// holds the whole image; it is filled by read requests of at most the read
// chunk and written back whole, in write chunks, between a begin and an end
// of update, with the generation raised and the CRC-16 refreshed.
//
//   offset  size  content
//   0       4     W, u32 little-endian: a multiple of 4, not 0
//   4       W     content (the device-specific node lies at 4)
//   W + 4   4     generation, u32 little-endian
//   W + 8   2     CRC-16 over [0, W + 8), little-endian
//   W + 10        free up to the store's end, written as cached
//
// W is the image's own word, so it is outside input: a header whose W is 0,
// not a multiple of 4 or leaves no room for the generation and the CRC is
// refused before anything is sent or written (commit, write, writeCached).
// The header, the generation and the CRC are the store's; a write range
// that touches them is refused with kErrRangeOutsideStorage.
//
// On a simulated device nothing is sent: reads give zeros, writes change
// only the cache, an image write is kErrUnsupported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "braidtransport/transport.h"
#include "primitives/eeprom/tBaseQTM3EEPROM.h"
#include "support/byteVector.h"
#include "support/commitStrategies.h"

class tBraidQTM3EEPROM final : public tBaseQTM3EEPROM, private iMemoryCommitStrategy {
 public:
  static constexpr const char* kSource = "tBraidQTM3EEPROM";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint8_t kMethodReadBlock = 8;
  static constexpr uint8_t kMethodBeginUpdate = 9;
  static constexpr uint8_t kMethodWriteBlock = 10;
  static constexpr uint8_t kMethodEndUpdate = 11;
  static constexpr uint8_t kMethodQueryUpdateState = 241;
  static constexpr uint8_t kMethodPrepareImageWrite = 242;

  static constexpr uint32_t kHeaderBytes = 4;
  // Generation and CRC behind the content.
  static constexpr uint32_t kTrailerBytes = 6;

  // The store size is the profile's (the EEPROM descriptor's). writeChunk
  // and readChunk are the device's request and reply payload limits; either
  // of 0 is kErrValueTooLarge. The transport is not owned; the transfer-id
  // reserver is made here and attached to the pool (no pool:
  // kErrMissingObject).
  tBraidQTM3EEPROM(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool, const tStorageProfile& profile,
                   uint32_t simulated, uint32_t writeChunk, uint32_t readChunk, tStatus2& status);
  ~tBraidQTM3EEPROM() override;

  // Closed: kErrRegisterNotReadable. The range is fetched from the device
  // into the cache, then copied out.
  void read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode, tStatus2& status) override;
  // Not open for writing: kErrRegisterNotWritable, the cache untouched.
  // Then the header check, the bytes into the cache and a commit of the
  // whole image.
  void write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode, tStatus2& status) override;
  void writeCached(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                   tStatus2& status) override;
  // Opens for reading, fetches the whole image, and leaves the store closed.
  void reload(tStatus2& status) override;
  // Not open for writing: kErrRegisterNotWritable. The header is checked
  // first; then begin update, generation + 1, CRC, the whole image in
  // chunks, end update.
  void commit(tStatus2& status) override;
  void openForRead(tStatus2& status) override;
  void openForWrite(tStatus2& status) override;
  void close(tStatus2& status) override;

  // Fetches the whole image, then the node at 4 and the regions.
  void locateContent(tStatus2& status) override;
  // This store keeps one CRC over the whole image, none per region.
  void verifyRegions(tStatus2&) override {}

  // A complete new image, committed twice (generation 1, then 2) so that
  // both of the device's copies hold it. The store must be closed
  // (kErrAlreadyRunning) and is closed afterwards whatever happened.
  void writeImage(const uint8_t* image, size_t length, tStatus2& status);
  void writeImage(const tByteVector& image, tStatus2& status) { writeImage(image.data(), image.size(), status); }

  // W of the cached header when it is usable (true), else the reason in
  // the status.
  bool contentLength(uint32_t& w, tStatus2& status) const;

  uint32_t readChunk() const { return _readChunk; }
  uint32_t writeChunk() const { return _writeChunk; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  // The end of the commit chain: one write request per chunk.
  void commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
              const tStatusRef& status) override;

  // The cache range from the device.
  void fetch(uint32_t address, uint32_t size, tStatus2& status);
  // Refuses a range that touches the header, the generation or the CRC.
  bool rangeIsFree(uint32_t address, uint32_t size, tStatus2& status) const;
  // Generation at W + 4, CRC at W + 8, then the whole cache through the
  // validator and the rechunker.
  void sealAndCommit(uint32_t w, uint32_t generation, tStatus2& status);
  uint32_t cachedU32(uint32_t address, tStatus2& status) const;

  void call(uint8_t method, tStatus2& status);
  uint8_t queryUpdateState(tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _readChunk;
  uint32_t _writeChunk;
  tFixedSizeRechunkingMemoryCommitStrategy _rechunker;
  tDelegatingCompleteMemoryValidatingCommitStrategy _validator;
};
