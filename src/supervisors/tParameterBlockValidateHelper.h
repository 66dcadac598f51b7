// How a supervisor takes values out of a control call's parameter blocks
// (outside input): every block the code uses is checked first (a missing
// one is kErrMissingObject), then the values are read into one scratch code,
// never into the caller's status, and the reads are checked: an error of the
// block is handed on, a block that ended before the values (the warning
// kWarnParameterBlockShort) becomes kErrNotAllowed, any other warning
// changes nothing. Only then does the supervisor act.
#pragma once

#include <cstdint>

#include "framework/parameterBlock.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

class tParameterBlockValidateHelper {
 public:
  static void checkBlock(const iControlParameterBlock* block, tStatus2& status);
  static void checkReads(int32_t scratch, tStatus2& status);
  static void checkReads(const tStatus2& scratch, tStatus2& status);
  // The data bytes that follow a code's values in its in block, and whether
  // they hold `size` bytes (kErrNotAllowed and null otherwise); never null
  // when they do, also for no bytes of an empty block.
  static const uint8_t* dataAfter(const iControlParameterBlock& in, uint32_t offset, uint64_t size,
                                  tStatus2& status);
};

// The bytes a code reads for its out block: the size check first
// (kErrNotAllowed), then a buffer of the platform allocator the call fills,
// copied into the block once the call succeeded.
class tParameterBlockOutRegion {
 public:
  tParameterBlockOutRegion(iControlParameterBlock& out, uint64_t size, tStatus2& status);
  ~tParameterBlockOutRegion();
  tParameterBlockOutRegion(const tParameterBlockOutRegion&) = delete;
  tParameterBlockOutRegion& operator=(const tParameterBlockOutRegion&) = delete;

  // Never null, so no call sees a missing buffer for an empty region.
  uint8_t* data() { return _bytes != nullptr ? _bytes : &_none; }
  void deliver(tStatus2& status);

 private:
  iControlParameterBlock& _out;
  uint8_t* _bytes = nullptr;
  uint32_t _size = 0;
  uint8_t _none = 0;
};

// The reads of one code from one block, into one scratch code.
class tParameterBlockReads {
 public:
  explicit tParameterBlockReads(iControlParameterBlock& block) : _block(block) {}

  uint8_t u8() { return _block.getU8(_scratch); }
  uint16_t u16() { return _block.getU16(_scratch); }
  int16_t i16() { return _block.getI16(_scratch); }
  uint32_t u32() { return _block.getU32(_scratch); }
  int32_t i32() { return _block.getI32(_scratch); }
  uint64_t u64() { return _block.getU64(_scratch); }

  int32_t scratch() const { return _scratch; }
  // True when every value read was there.
  bool complete() const { return _scratch == 0; }
  void check(tStatus2& status) const { tParameterBlockValidateHelper::checkReads(_scratch, status); }

 private:
  iControlParameterBlock& _block;
  int32_t _scratch = 0;
};

}  // namespace nVQTESSL100
