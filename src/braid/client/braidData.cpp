/*
 * Turns values into big-endian message fields and back, within a cursor and an end that the caller
 * sets. Each write first passes through take, which checks the room and moves the cursor, and only
 * then stores bytes. Each read checks the field's whole extent against remaining and moves the
 * cursor last, so a refused field can be looked at again. Errors collect in the caller's status,
 * and a status that already failed turns later calls into no-ops, so a run of fields can be
 * written or read and checked once at the end. Arrays go through the widest byte swap available
 * and finish one element at a time.
 */
#include "braid/client/braidData.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <tmmintrin.h>
#endif

#include "support/status.h"

namespace {

constexpr const char* kWriterSource = "braid/tBraidDataWriter";
constexpr const char* kReaderSource = "braid/tBraidDataReader";

constexpr uint16_t toBig16(uint16_t v) {
  // The shift works on an int, so the cast is what drops the bits above 16: 0x1234 gives 0x123412,
  // cut to 0x3412. Swapping twice restores the value, so the loads use this same function.
  if constexpr (std::endian::native == std::endian::little) return static_cast<uint16_t>(v << 8 | v >> 8);
  return v;
}
constexpr uint32_t toBig32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
  return v;
}

// Fields follow each other without padding, so p may be odd. memcpy makes that legal where a store
// through a uint16_t pointer would not be.
inline void store16(uint8_t* p, uint16_t v) {
  v = toBig16(v);
  std::memcpy(p, &v, 2);
}
inline void store32(uint8_t* p, uint32_t v) {
  v = toBig32(v);
  std::memcpy(p, &v, 4);
}
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return toBig16(v);
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return toBig32(v);
}

#if defined(__SSE2__)
// Byte order of four u32 (or eight u16) at once: swap the bytes of each
// 16-bit lane, then, for u32, the two lanes of each word.
inline __m128i swapLanes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
// Bytes 01 02 03 04 become 02 01 04 03 after the lane swap, then 04 03 02 01 once the two lanes of
// the word trade places. The low and high halves of the register need a shuffle each.
inline __m128i swapWords32(__m128i v) {
  v = swapLanes16(v);
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}
// When false, the vector loops drop out and the element loops do all the work, with toBig16 and
// toBig32 deciding whether bytes move.
constexpr bool kWideSwap = std::endian::native == std::endian::little;
#else
constexpr bool kWideSwap = false;
#endif

#if defined(__x86_64__)
// u32 arrays of bulk transfers, byte order swapped by one shuffle per sixteen
// bytes where the processor has it (SSSE3, asked of the processor itself
// once): a quarter of the work of the SSE2 swap. The count's multiple of 16
// only; the caller does the rest.
bool hasByteShuffle() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The feature bits in c mean something only if the query succeeded, so its result is tested
    // first.
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
  }();
  return has;
}

// The target attribute allows SSSE3 instructions in this function alone, whatever the rest of the
// build assumes. Call it only after hasByteShuffle returned true; on a processor without them it
// would fault. It returns the number of elements done, so a count of 37 returns 32 and leaves five
// to the caller.
[[gnu::target("ssse3")]] size_t swapCopy32Shuffled(uint8_t* to, const uint8_t* from, size_t count) {
  // Entry k names the source byte that lands at position k: result byte 0 comes from byte 3, which
  // reverses each four-byte word in place.
  const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), _mm_shuffle_epi8(a, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i + 16), _mm_shuffle_epi8(b, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i + 32), _mm_shuffle_epi8(c, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i + 48), _mm_shuffle_epi8(d, order));
  }
  return i;
}
#endif

// Whole arrays sixteen bytes at a time where the machine can, the tail (or
// everything, elsewhere) one element at a time. Bulk transfers are the
// arrays that matter here.
void storeArray16(uint8_t* p, const uint16_t* values, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (kWideSwap)
    for (; i + 8 <= count; i += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i),
                       swapLanes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))));
#endif
  for (; i < count; ++i) store16(p + 2 * i, values[i]);
}
void storeArray32(uint8_t* p, const uint32_t* values, size_t count) {
  size_t i = 0;
#if defined(__x86_64__)
  // The count is tested before the processor, so short arrays skip that check. The loops below
  // carry on from i: 31 elements go as 16 here, then 8, then 4, then 3 singly.
  if (kWideSwap && count >= 16 && hasByteShuffle()) {
    i = swapCopy32Shuffled(p, reinterpret_cast<const uint8_t*>(values), count);
  }
#endif
#if defined(__SSE2__)
  if constexpr (kWideSwap) {
    for (; i + 8 <= count; i += 8) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), swapWords32(a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i + 16), swapWords32(b));
    }
  }
  if constexpr (kWideSwap)
    for (; i + 4 <= count; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i),
                       swapWords32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))));
#endif
  for (; i < count; ++i) store32(p + 4 * i, values[i]);
}
void loadArray16(uint16_t* values, const uint8_t* p, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (kWideSwap)
    for (; i + 8 <= count; i += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                       swapLanes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i))));
#endif
  for (; i < count; ++i) values[i] = load16(p + 2 * i);
}
void loadArray32(uint32_t* values, const uint8_t* p, size_t count) {
  size_t i = 0;
#if defined(__x86_64__)
  // Reversing a word is its own inverse, so the routine that stores also loads, with the element
  // array as the target this time.
  if (kWideSwap && count >= 16 && hasByteShuffle()) i = swapCopy32Shuffled(reinterpret_cast<uint8_t*>(values), p, count);
#endif
#if defined(__SSE2__)
  if constexpr (kWideSwap) {
    for (; i + 8 <= count; i += 8) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), swapWords32(a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i + 4), swapWords32(b));
    }
  }
  if constexpr (kWideSwap)
    for (; i + 4 <= count; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                       swapWords32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i))));
#endif
  for (; i < count; ++i) values[i] = load32(p + 4 * i);
}

}  // namespace

// --- Writer ------------------------------------------------------------------

uint8_t* tBraidDataWriter::take(size_t bytes, tStatus2& status, uint32_t line) {
  // A writer without a buffer, or with its cursor at or past the end, has no room. Comparing sizes
  // rather than forming _cursor + bytes keeps a huge request from overflowing the pointer.
  size_t room = _cursor != nullptr && _end > _cursor ? static_cast<size_t>(_end - _cursor) : 0;
  if (bytes > room) {
    // The line comes from the calling write method, so the status points at the kind of field that
    // did not fit rather than at this helper.
    setStatus(status, kErrBraidBufferOverflow, kWriterSource, line);
    return nullptr;
  }
  // The cursor moves before the caller has stored anything, so whoever gets a pointer must fill
  // all the bytes it asked for. A request for zero bytes on a writer without a buffer returns null
  // with no error, which is why null alone does not prove a failure.
  uint8_t* at = _cursor;
  _cursor += bytes;
  return at;
}

void tBraidDataWriter::writeU8(uint8_t value, tStatus2& status) {
  if (failed(status)) return;
  if (uint8_t* p = take(1, status, __LINE__)) *p = value;
}

void tBraidDataWriter::writeU16(uint16_t value, tStatus2& status) {
  if (failed(status)) return;
  if (uint8_t* p = take(2, status, __LINE__)) store16(p, value);
}

void tBraidDataWriter::writeU32(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (uint8_t* p = take(4, status, __LINE__)) store32(p, value);
}

void tBraidDataWriter::writeByteBlock(const uint8_t* bytes, size_t count, tStatus2& status) {
  if (failed(status)) return;
  // Null is accepted with a count of zero, so an empty container may pass whatever pointer it has.
  // This and the length check come before take, so a refused block leaves the cursor where it was.
  if (bytes == nullptr && count != 0) return void(setStatus(status, kErrMissingObject, kWriterSource, __LINE__));
  // The length field counts itself; past 16 bits it would wrap and tell the
  // board a different size from the bytes that follow.
  if (count > nBraidEncoding::kMaxLengthField - 2)
    return void(setStatus(status, kErrBraidBufferOverflow, kWriterSource, __LINE__));
  uint8_t* p = take(nBraidEncoding::byteBlock(count), status, __LINE__);
  if (p == nullptr) return;
  // Three bytes give a length of 5 and move the cursor by 5; an empty block is just the length 2.
  store16(p, static_cast<uint16_t>(count + 2));
  if (count != 0) std::memcpy(p + 2, bytes, count);
}

void tBraidDataWriter::writeByteBlock(const tByteVector& bytes, tStatus2& status) {
  writeByteBlock(bytes.data(), bytes.size(), status);
}

void tBraidDataWriter::writeU16Array(const uint16_t* values, size_t count, tStatus2& status) {
  if (failed(status)) return;
  if (values == nullptr && count != 0) return void(setStatus(status, kErrMissingObject, kWriterSource, __LINE__));
  // Dividing the limit instead of doubling the count avoids overflow for a huge count. The largest
  // count let through is 32766, whose length is 65534.
  if (count > (nBraidEncoding::kMaxLengthField - 2) / 2)
    return void(setStatus(status, kErrBraidBufferOverflow, kWriterSource, __LINE__));
  uint8_t* p = take(nBraidEncoding::u16Array(count), status, __LINE__);
  if (p == nullptr) return;
  store16(p, static_cast<uint16_t>(2 * count + 2));
  storeArray16(p + 2, values, count);
}

void tBraidDataWriter::writeU16Array(const tU16Vector& values, tStatus2& status) {
  writeU16Array(values.begin(), values.size(), status);
}

void tBraidDataWriter::writeU32Array(const uint32_t* values, size_t count, tStatus2& status) {
  if (failed(status)) return;
  if (values == nullptr && count != 0) return void(setStatus(status, kErrMissingObject, kWriterSource, __LINE__));
  // At most 16383 elements pass, for a length of 65534, so the cast to 16 bits below loses
  // nothing.
  if (count > (nBraidEncoding::kMaxLengthField - 2) / 4)
    return void(setStatus(status, kErrBraidBufferOverflow, kWriterSource, __LINE__));
  uint8_t* p = take(nBraidEncoding::u32Array(count), status, __LINE__);
  if (p == nullptr) return;
  // The length field is four bytes wide but its value fits the lower two, so the upper two are
  // zeroed by hand. Three values give 00 00 00 0E, that is 4 * 3 + 2, and the field takes 16 bytes
  // in all.
  p[0] = 0;
  p[1] = 0;
  store16(p + 2, static_cast<uint16_t>(4 * count + 2));
  storeArray32(p + 4, values, count);
}

void tBraidDataWriter::writeU32Array(const tU32Vector& values, tStatus2& status) {
  writeU32Array(values.begin(), values.size(), status);
}

// No length goes on the wire, so the receiving side must know the count by other means, and the
// only limit is the room left.
void tBraidDataWriter::writeBytes(const uint8_t* bytes, size_t count, tStatus2& status) {
  if (failed(status)) return;
  if (bytes == nullptr && count != 0) return void(setStatus(status, kErrMissingObject, kWriterSource, __LINE__));
  uint8_t* p = take(count, status, __LINE__);
  if (p != nullptr && count != 0) std::memcpy(p, bytes, count);
}

void tBraidDataWriter::writeBytes(const tByteVector& bytes, tStatus2& status) {
  writeBytes(bytes.data(), bytes.size(), status);
}

void tBraidDataWriter::writeZeros(size_t count, tStatus2& status) {
  if (failed(status)) return;
  uint8_t* p = take(count, status, __LINE__);
  // The null test covers both a refused request and zero bytes on a writer without a buffer.
  if (p != nullptr && count != 0) std::memset(p, 0, count);
}

// --- Reader --------------------------------------------------------------------

void tBraidDataReader::readStatusBlock(tStatus2& blockStatus, tStatus2& status) {
  // Cleared even when the status has already failed, so an old board error cannot be taken for the
  // result of this call.
  blockStatus.clear();
  if (failed(status)) return;
  size_t left = remaining();
  if (left < 2) return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  uint16_t length = load16(_cursor);
  // The length moves the cursor, so it is checked before it does: it must
  // cover itself, the status it promises, and no more than is there.
  if (length < 2 || (length > 2 && length < 6) || length > left)
    return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  if (length > 2) {
    // The wire holds the bits of a signed number: FF FF FF FF arrives as -1.
    int32_t remote = static_cast<int32_t>(load32(_cursor + 2));
    // A board error leaves the caller's own status alone, and the cursor still moves on. Callers
    // have to look at both statuses before trusting the fields that follow.
    if (remote != 0) setStatus(blockStatus, remote, kReaderSource, __LINE__);
  }
  // Moves by the stated length, not by what was read: with a length of 10, the status takes bytes
  // 2 to 5 and the last four are passed over.
  _cursor += length;
}

uint8_t tBraidDataReader::readU8(tStatus2& status) {
  // 0xFF is also a valid byte, so only the status tells a failed read from a real value. The wider
  // reads work the same way.
  if (failed(status)) return 0xFF;
  if (remaining() < 1) {
    setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__);
    return 0xFF;
  }
  return *_cursor++;
}

uint16_t tBraidDataReader::readU16(tStatus2& status) {
  if (failed(status)) return 0xFFFF;
  if (remaining() < 2) {
    setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__);
    return 0xFFFF;
  }
  uint16_t v = load16(_cursor);
  _cursor += 2;
  return v;
}

uint32_t tBraidDataReader::readU32(tStatus2& status) {
  if (failed(status)) return 0xFFFFFFFFu;
  if (remaining() < 4) {
    setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__);
    return 0xFFFFFFFFu;
  }
  uint32_t v = load32(_cursor);
  _cursor += 4;
  return v;
}

void tBraidDataReader::readByteBlock(tByteVector& into, tStatus2& status) {
  if (failed(status)) return;
  size_t left = remaining();
  if (left < 2) return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  const size_t length = load16(_cursor);
  // Testing for less than 2 first keeps the subtraction from wrapping. With four bytes left, a
  // length of 5 promises three body bytes where two remain, and is refused.
  if (length < 2 || length - 2 > left - 2)
    return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  const size_t body = length - 2;
  // Emptied only once the length has proved good. If the append then fails, the old contents are
  // gone but the cursor still stands at the length field.
  into.clear();
  // A false result for an empty body is not treated as an error, as there was nothing to store.
  if (!into.append(_cursor + 2, body) && body != 0)
    return void(setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine));
  _cursor += 2 + body;
}

void tBraidDataReader::readU16Array(tU16Vector& into, tStatus2& status) {
  if (failed(status)) return;
  size_t left = remaining();
  if (left < 2) return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  const size_t length = load16(_cursor);
  // A body that is not whole elements would leave its odd bytes to be read
  // as the next field.
  if (length < 2 || length - 2 > left - 2 || (length - 2) % 2 != 0)
    return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  const size_t body = length - 2;
  size_t count = body / 2;
  // Resized, not cleared first: elements it already holds are overwritten
  // rather than filled and then overwritten.
  if (!into.resize(count)) return void(setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine));
  // Needs the resize above, since it writes straight into the elements. A length of 8 gives three
  // of them and moves the cursor by 8.
  loadArray16(into.begin(), _cursor + 2, count);
  _cursor += 2 + 2 * count;
}

void tBraidDataReader::readU32Array(tU32Vector& into, tStatus2& status) {
  if (failed(status)) return;
  size_t left = remaining();
  if (left < 4) return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  // All 32 bits are read here, although the writer keeps the upper half zero, so a stray high byte
  // shows up as a length too large for what is left.
  const size_t length = load32(_cursor);
  if (length < 2 || length - 2 > left - 4 || (length - 2) % 4 != 0)
    return void(setStatus(status, kErrBraidBufferOverflow, kReaderSource, __LINE__));
  const size_t body = length - 2;
  size_t count = body / 4;
  // Resized, not cleared first: elements it already holds are overwritten
  // rather than filled and then overwritten.
  if (!into.resize(count)) return void(setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine));
  loadArray32(into.begin(), _cursor + 4, count);
  // The field is two bytes longer than its length says: a length of 14 means three elements and
  // moves the cursor by 16. That is also why the body is compared with left - 4 above.
  _cursor += 4 + 4 * count;
}
