// The board's side of the Braid field encodings: a strict decoder of request
// payloads and the writer of reply results. Written apart from the module's
// writer and reader on purpose, so that a fault shared by both would still
// show here: the decoder refuses any field that is not exactly what the
// encoding says (a length that does not count itself, a u32 array whose
// length has upper bytes, a body that is not whole elements, bytes left
// over at the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nSim {

class tPayloadDecoder {
 public:
  tPayloadDecoder(const uint8_t* bytes, size_t length) : _p(bytes), _end(bytes + length) {}

  // Each gives 0 or empty once the decoder has failed.
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  std::vector<uint8_t> byteBlock();
  std::vector<uint16_t> u16Array();
  std::vector<uint32_t> u32Array();

  bool failed() const { return _failed; }
  // True when every byte was taken and every field was whole.
  bool finished() const { return !_failed && _p == _end; }
  const std::string& why() const { return _why; }

 private:
  bool need(size_t bytes, const char* what);
  void fail(const std::string& why);

  const uint8_t* _p;
  const uint8_t* _end;
  bool _failed = false;
  std::string _why;
};

class tResultWriter {
 public:
  void u8(uint8_t v) { _bytes.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void byteBlock(const std::vector<uint8_t>& bytes);
  void u16Array(const std::vector<uint16_t>& values);
  void u32Array(const std::vector<uint32_t>& values);
  void raw(const std::vector<uint8_t>& bytes) { _bytes.insert(_bytes.end(), bytes.begin(), bytes.end()); }

  const std::vector<uint8_t>& bytes() const { return _bytes; }
  void clear() { _bytes.clear(); }

 private:
  std::vector<uint8_t> _bytes;
};

// Big-endian helpers for building frames by hand.
void appendBE16(std::vector<uint8_t>& to, uint16_t v);
void appendBE32(std::vector<uint8_t>& to, uint32_t v);

}  // namespace nSim
