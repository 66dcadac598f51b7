/*
 * Turns big-endian request bytes into values, and values into big-endian reply bytes. Each read
 * first asks need whether enough bytes are left. The first failure sticks: later reads give 0 or
 * empty, so a caller can decode all its fields in a row and ask finished once at the end. The
 * block and array readers check the length field before they touch the body.
 */
#include "braiddevice/simPayloadCodec.h"

namespace nSim {

void appendBE16(std::vector<uint8_t>& to, uint16_t v) {
  to.push_back(static_cast<uint8_t>(v >> 8));
  to.push_back(static_cast<uint8_t>(v));
}

void appendBE32(std::vector<uint8_t>& to, uint32_t v) {
  // The shift has to be signed, because the loop ends when it drops from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<uint8_t>(v >> shift));
}

void tPayloadDecoder::fail(const std::string& why) {
  // The first reason is kept, since later reads fail only as a result of it.
  if (!_failed) _why = why;
  _failed = true;
}

bool tPayloadDecoder::need(size_t bytes, const char* what) {
  if (_failed) return false;
  if (static_cast<size_t>(_end - _p) < bytes) {
    fail(std::string(what) + ": " + std::to_string(bytes) + " bytes wanted, " + std::to_string(_end - _p) + " left");
    return false;
  }
  return true;
}

uint8_t tPayloadDecoder::u8() {
  if (!need(1, "u8")) return 0;
  return *_p++;
}

uint16_t tPayloadDecoder::u16() {
  if (!need(2, "u16")) return 0;
  uint16_t v = static_cast<uint16_t>(_p[0] << 8 | _p[1]);
  _p += 2;
  return v;
}

uint32_t tPayloadDecoder::u32() {
  if (!need(4, "u32")) return 0;
  // Without the cast, a byte of 0x80 or more shifted by 24 would run into the sign bit of int.
  uint32_t v = static_cast<uint32_t>(_p[0]) << 24 | static_cast<uint32_t>(_p[1]) << 16 |
               static_cast<uint32_t>(_p[2]) << 8 | _p[3];
  _p += 4;
  return v;
}

std::vector<uint8_t> tPayloadDecoder::byteBlock() {
  if (!need(2, "byte block length")) return {};
  uint16_t length = u16();
  // The length counts its own two bytes, so 5 means a body of 3 bytes and 2 means an empty block.
  if (length < 2) {
    fail("byte block length " + std::to_string(length) + " does not count itself");
    return {};
  }
  if (!need(length - 2u, "byte block body")) return {};
  std::vector<uint8_t> body(_p, _p + (length - 2));
  _p += length - 2;
  return body;
}

std::vector<uint16_t> tPayloadDecoder::u16Array() {
  if (!need(2, "u16 array length")) return {};
  uint16_t length = u16();
  if (length < 2 || (length - 2) % 2 != 0) {
    fail("u16 array length " + std::to_string(length) + " is not 2n + 2");
    return {};
  }
  if (!need(length - 2u, "u16 array body")) return {};
  std::vector<uint16_t> values;
  for (size_t i = 0; i < (length - 2u) / 2; ++i) values.push_back(u16());
  return values;
}

std::vector<uint32_t> tPayloadDecoder::u32Array() {
  if (!need(4, "u32 array length")) return {};
  // The length is four bytes wide but counts only two of them: two values give 4 * 2 + 2 = 10. The
  // upper half must be 0, which caps an array at 16383 values.
  uint16_t upper = u16();
  uint16_t length = u16();
  if (upper != 0) {
    fail("u32 array length has upper bytes " + std::to_string(upper));
    return {};
  }
  if (length < 2 || (length - 2) % 4 != 0) {
    fail("u32 array length " + std::to_string(length) + " is not 4n + 2");
    return {};
  }
  if (!need(length - 2u, "u32 array body")) return {};
  std::vector<uint32_t> values;
  for (size_t i = 0; i < (length - 2u) / 4; ++i) values.push_back(u32());
  return values;
}

void tResultWriter::u16(uint16_t v) { appendBE16(_bytes, v); }
void tResultWriter::u32(uint32_t v) { appendBE32(_bytes, v); }

void tResultWriter::byteBlock(const std::vector<uint8_t>& bytes) {
  // The length must fit 16 bits, so a block may hold at most 65533 bytes.
  u16(static_cast<uint16_t>(bytes.size() + 2));
  raw(bytes);
}

void tResultWriter::u16Array(const std::vector<uint16_t>& values) {
  u16(static_cast<uint16_t>(2 * values.size() + 2));
  for (uint16_t v : values) u16(v);
}

void tResultWriter::u32Array(const std::vector<uint32_t>& values) {
  u32(static_cast<uint32_t>(4 * values.size() + 2));
  for (uint32_t v : values) u32(v);
}

}  // namespace nSim
