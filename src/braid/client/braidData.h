// The field encodings of Braid messages, and the cursor pairs that write
// them into a request and read them out of a reply or an event. Every
// multi-byte value is big-endian. A writer or reader never touches a byte
// outside [cursor, end): a field that does not fit is kErrBraidBufferOverflow
// and nothing of it is written or taken.
//
//   kind        on the wire
//   u8/u16/u32  1, 2, 4 bytes
//   byte block  u16 L = n + 2, then n bytes
//   u16 array   u16 L = 2n + 2, then n u16
//   u32 array   u32 L = 4n + 2 (the length counts two of its own four
//               bytes; the board reads it so), then n u32
//   raw bytes   as they are, no length
#pragma once

#include <cstddef>
#include <cstdint>

#include "status/tStatus2.h"
#include "support/byteVector.h"
#include "support/tVector.h"

using tU16Vector = tVector<uint16_t>;
using tU32Vector = tVector<uint32_t>;

// What each kind takes in a message, as a builder asks the transport for
// room.
namespace nBraidEncoding {
inline constexpr size_t kU8 = 1;
inline constexpr size_t kU16 = 2;
inline constexpr size_t kU32 = 4;
constexpr size_t byteBlock(size_t count) { return count + 2; }
constexpr size_t u16Array(size_t count) { return 2 * count + 2; }
constexpr size_t u32Array(size_t count) { return 4 * count + 4; }
// Every length field is read by the board as 16 bits (the u32 array's upper
// two bytes are zero), so no block or array may say more than this.
inline constexpr size_t kMaxLengthField = 0xFFFF;
}  // namespace nBraidEncoding

class tBraidDataWriter {
 public:
  tBraidDataWriter() = default;
  tBraidDataWriter(uint8_t* cursor, uint8_t* end) : _cursor(cursor), _end(end) {}

  uint8_t* cursor() const { return _cursor; }
  uint8_t* end() const { return _end; }

  // Each: nothing when the status holds an error; kErrBraidBufferOverflow and
  // nothing written when the field does not fit, or when its length field would
  // not hold its length; else the field, and the cursor moves past it.
  void writeU8(uint8_t value, tStatus2& status);
  void writeU16(uint16_t value, tStatus2& status);
  void writeU32(uint32_t value, tStatus2& status);
  void writeByteBlock(const uint8_t* bytes, size_t count, tStatus2& status);
  void writeByteBlock(const tByteVector& bytes, tStatus2& status);
  void writeU16Array(const uint16_t* values, size_t count, tStatus2& status);
  void writeU16Array(const tU16Vector& values, tStatus2& status);
  void writeU32Array(const uint32_t* values, size_t count, tStatus2& status);
  void writeU32Array(const tU32Vector& values, tStatus2& status);
  void writeBytes(const uint8_t* bytes, size_t count, tStatus2& status);
  void writeBytes(const tByteVector& bytes, tStatus2& status);
  // Raw zero bytes (the sealed tail of a request).
  void writeZeros(size_t count, tStatus2& status);

 private:
  uint8_t* take(size_t bytes, tStatus2& status, uint32_t line);

  uint8_t* _cursor = nullptr;
  uint8_t* _end = nullptr;
};

class tBraidDataReader {
 public:
  tBraidDataReader() = default;
  tBraidDataReader(const uint8_t* cursor, const uint8_t* end) : _cursor(cursor), _end(end) {}

  const uint8_t* cursor() const { return _cursor; }
  const uint8_t* end() const { return _end; }
  size_t remaining() const { return _cursor != nullptr && _end > _cursor ? static_cast<size_t>(_end - _cursor) : 0; }

  // The status block: u16 L (counting itself), then, when L > 2, the
  // board's signed status, then L - 6 bytes that are skipped. A non-zero
  // board status goes into blockStatus (which starts as success). A block
  // that is not there, is shorter than 2, promises a status it has no room
  // for, or reaches past the end is kErrBraidBufferOverflow on the caller's
  // status, and the cursor does not move.
  void readStatusBlock(tStatus2& blockStatus, tStatus2& status);

  // Scalars: all ones when the status holds an error or the value is not
  // all there (kErrBraidBufferOverflow; the cursor stays).
  uint8_t readU8(tStatus2& status);
  uint16_t readU16(tStatus2& status);
  uint32_t readU32(tStatus2& status);

  // The length field, then a body of L - 2 bytes (unsigned: a length below
  // 2 promises a huge body) that must be all there, and be whole elements,
  // before anything is taken (kErrBraidBufferOverflow, cursor stays, container
  // untouched). The container is then emptied and filled with the L - 2 bytes,
  // (L - 2) / 2 u16 or (L - 2) / 4 u32; the cursor moves past the field. A
  // container that cannot grow is kErrOutOfMemory.
  void readByteBlock(tByteVector& into, tStatus2& status);
  void readU16Array(tU16Vector& into, tStatus2& status);
  void readU32Array(tU32Vector& into, tStatus2& status);

 private:
  const uint8_t* _cursor = nullptr;
  const uint8_t* _end = nullptr;
};
