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
