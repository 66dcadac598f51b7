/*
 * Keeps a control call's values in one zero-filled buffer, packed without padding. Every getter
 * and setter goes through get or set, which move separate cursors, so values must be read in the
 * order and widths they were written. Resizing or assigning drops the old bytes and resets both
 * cursors and overrun flags.
 */
#include "framework/parameterBlock.h"

#include <cstring>

#include "framework/frameworkStatus.h"
#include "hob/memory.h"

namespace nVQWEG100 {

tControlParameterBlock::~tControlParameterBlock() { release(); }

void tControlParameterBlock::release() {
  _memDelete(_bytes);
  _bytes = nullptr;
  _size = _read = _written = 0;
  _readOverrun = _writeOverrun = false;
}

bool tControlParameterBlock::resize(uint32_t size) {
  // The old bytes go first, so a refused size also leaves the block empty.
  release();
  if (size > kMaxSize) return false;
  if (size == 0) return true;
  _bytes = static_cast<uint8_t*>(_memNewUsingCRT(size, kMemNonPaged));
  if (_bytes == nullptr) return false;
  std::memset(_bytes, 0, size);
  _size = size;
  return true;
}

bool tControlParameterBlock::assign(const uint8_t* bytes, uint32_t size) {
  // Null is accepted only with size 0, which gives an empty block and true.
  if (bytes == nullptr && size != 0) {
    release();
    return false;
  }
  if (!resize(size)) return false;
  if (size != 0) std::memcpy(_bytes, bytes, size);
  return true;
}

uint64_t tControlParameterBlock::get(uint32_t bytes, int32_t& status) {
  if (frameworkFailed(status)) return 0;
  // The cursor never passes _size, so the subtraction cannot wrap. With 6 bytes, a second getU32
  // finds 2 left and fails; a getU8 after it also returns 0. The flag is needed because the code
  // raised is a positive warning, which the check above lets through.
  if (_readOverrun || _size - _read < bytes) {
    _readOverrun = true;
    frameworkRaise(status, kFrameworkBlockTooShort);
    return 0;
  }
  uint64_t value = 0;
  // Lowest byte first: 0x34 then 0x12 reads as 0x1234.
  for (uint32_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(_bytes[_read + i]) << (8 * i);
  _read += bytes;
  return value;
}

void tControlParameterBlock::set(uint64_t value, uint32_t bytes, int32_t& status) {
  if (frameworkFailed(status)) return;
  if (_writeOverrun || _size - _written < bytes) {
    _writeOverrun = true;
    frameworkRaise(status, kFrameworkBlockTooShort);
    return;
  }
  for (uint32_t i = 0; i < bytes; ++i) _bytes[_written + i] = static_cast<uint8_t>(value >> (8 * i));
  _written += bytes;
}

uint8_t tControlParameterBlock::getU8(int32_t& status) { return static_cast<uint8_t>(get(1, status)); }
uint16_t tControlParameterBlock::getU16(int32_t& status) { return static_cast<uint16_t>(get(2, status)); }
// The cast restores the sign: bytes FF FF give 0xFFFF, which becomes -1.
int16_t tControlParameterBlock::getI16(int32_t& status) { return static_cast<int16_t>(get(2, status)); }
uint32_t tControlParameterBlock::getU32(int32_t& status) { return static_cast<uint32_t>(get(4, status)); }
int32_t tControlParameterBlock::getI32(int32_t& status) { return static_cast<int32_t>(get(4, status)); }
uint64_t tControlParameterBlock::getU64(int32_t& status) { return get(8, status); }
void tControlParameterBlock::setU8(uint8_t value, int32_t& status) { set(value, 1, status); }
void tControlParameterBlock::setU16(uint16_t value, int32_t& status) { set(value, 2, status); }
void tControlParameterBlock::setI32(int32_t value, int32_t& status) { set(static_cast<uint32_t>(value), 4, status); }
void tControlParameterBlock::setU32(uint32_t value, int32_t& status) { set(value, 4, status); }
void tControlParameterBlock::setU64(uint64_t value, int32_t& status) { set(value, 8, status); }

}  // namespace nVQWEG100
