// Driver-framework stand-in: the parameter blocks of a control call.
//
// A block is a run of bytes with a read cursor and a write cursor; values
// are little-endian. A read that does not fit what is left reads 0, moves
// nothing and leaves the warning kWarnParameterBlockShort; from then on every
// read of the block reads 0 without moving, so a later, smaller value cannot
// pick up the bytes of the one that did not fit. Writes follow the same rule.
// The accessors do nothing on an error status.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nVQWEG100 {

class iControlParameterBlock {
 public:
  virtual uint8_t getU8(int32_t& status) = 0;
  virtual uint16_t getU16(int32_t& status) = 0;
  virtual int16_t getI16(int32_t& status) = 0;
  virtual uint32_t getU32(int32_t& status) = 0;
  virtual int32_t getI32(int32_t& status) = 0;
  virtual uint64_t getU64(int32_t& status) = 0;
  virtual void setU8(uint8_t value, int32_t& status) = 0;
  virtual void setU16(uint16_t value, int32_t& status) = 0;
  virtual void setI32(int32_t value, int32_t& status) = 0;
  virtual void setU32(uint32_t value, int32_t& status) = 0;
  virtual void setU64(uint64_t value, int32_t& status) = 0;
  virtual const uint8_t* getData() const = 0;
  virtual uint32_t getSize() const = 0;

 protected:
  ~iControlParameterBlock() = default;
};

// The framework's block over bytes of its own (zero-filled when made).
class tControlParameterBlock : public iControlParameterBlock {
 public:
  // Largest block the framework makes.
  static constexpr uint32_t kMaxSize = 64 * 1024;

  tControlParameterBlock() = default;
  ~tControlParameterBlock();
  tControlParameterBlock(const tControlParameterBlock&) = delete;
  tControlParameterBlock& operator=(const tControlParameterBlock&) = delete;

  // A block of size zero bytes, or a copy of the bytes given; false (the
  // block left empty) above kMaxSize or without memory. Both cursors go
  // back to the start.
  bool resize(uint32_t size);
  bool assign(const uint8_t* bytes, uint32_t size);

  uint8_t getU8(int32_t& status) override;
  uint16_t getU16(int32_t& status) override;
  int16_t getI16(int32_t& status) override;
  uint32_t getU32(int32_t& status) override;
  int32_t getI32(int32_t& status) override;
  uint64_t getU64(int32_t& status) override;
  void setU8(uint8_t value, int32_t& status) override;
  void setU16(uint16_t value, int32_t& status) override;
  void setI32(int32_t value, int32_t& status) override;
  void setU32(uint32_t value, int32_t& status) override;
  void setU64(uint64_t value, int32_t& status) override;
  const uint8_t* getData() const override { return _bytes; }
  uint32_t getSize() const override { return _size; }

  uint32_t readPosition() const { return _read; }
  uint32_t writePosition() const { return _written; }
  bool readOverran() const { return _readOverrun; }
  bool writeOverran() const { return _writeOverrun; }

 private:
  uint64_t get(uint32_t bytes, int32_t& status);
  void set(uint64_t value, uint32_t bytes, int32_t& status);
  void release();

  uint8_t* _bytes = nullptr;
  uint32_t _size = 0;
  uint32_t _read = 0;
  uint32_t _written = 0;
  bool _readOverrun = false;
  bool _writeOverrun = false;
};

}  // namespace nVQWEG100

using nVQWEG100::iControlParameterBlock;
using nVQWEG100::tControlParameterBlock;
