// The Lintel bridge's register block as the bus hands it to the bridge-side
// objects (interrupt controller, DMA channels, configuration ports, the
// bridge mutex record): where it is mapped and how large the bridge says it
// is. Its registers are reached directly, a volatile access through the
// kernel's register calls, every store followed by a full fence.
#pragma once

#include <cstdint>

#include "kernel/registers.h"
#include "support/moduleNew.h"

struct tBridgeBlock {
  volatile uint8_t* base = nullptr;
  uint32_t size = 0;
};

namespace nBridgeRegisters {

inline uint32_t read32(volatile uint8_t* base, uint32_t offset) {
  return nKernelRegisters::readRegister(reinterpret_cast<volatile uint32_t*>(base + offset));
}
inline uint64_t read64(volatile uint8_t* base, uint32_t offset) {
  return nKernelRegisters::readRegister(reinterpret_cast<volatile uint64_t*>(base + offset));
}
inline void write32(volatile uint8_t* base, uint32_t offset, uint32_t value) {
  nKernelRegisters::writeRegister(reinterpret_cast<volatile uint32_t*>(base + offset), value);
}
inline void write64(volatile uint8_t* base, uint32_t offset, uint64_t value) {
  nKernelRegisters::writeRegister(reinterpret_cast<volatile uint64_t*>(base + offset), value);
}

inline uint32_t read32(const tBridgeBlock& block, uint32_t offset) { return read32(block.base, offset); }
inline void write32(const tBridgeBlock& block, uint32_t offset, uint32_t value) { write32(block.base, offset, value); }
inline void write64(const tBridgeBlock& block, uint32_t offset, uint64_t value) { write64(block.base, offset, value); }

}  // namespace nBridgeRegisters
