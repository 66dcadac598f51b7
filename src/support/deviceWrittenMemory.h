// Loads of host memory a device writes by DMA (status push, sample rings).
//
// The device stores a word and then the word that says it is there (an
// entry's sequence word after its samples, a slot's trailer after its status
// word); the driver looks at the second and then reads the first. Each load
// here is an acquire, so what the device stored before the word it found is
// seen whole, on a weakly ordered machine and in the language's model alike.
// The memory is ordinary memory the driver reaches through a volatile view;
// the view stays volatile in the callers so every look is a fresh one.
#pragma once

#include <atomic>
#include <cstdint>

namespace nDeviceMemory {

inline uint32_t loadWord(const volatile uint32_t* at) {
  return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(at)).load(std::memory_order_acquire);
}

// An aligned 16-bit word the device wrote (a pushed interrupt word).
inline uint16_t loadHalf(const volatile uint16_t* at) {
  return std::atomic_ref<uint16_t>(*const_cast<uint16_t*>(at)).load(std::memory_order_acquire);
}

inline uint8_t loadByte(const volatile uint8_t* at) {
  return std::atomic_ref<uint8_t>(*const_cast<uint8_t*>(at)).load(std::memory_order_acquire);
}

// Little-endian, at any alignment: byte loads, each a fresh look.
inline uint32_t loadLittle32(const volatile uint8_t* at) {
  return uint32_t{loadByte(at)} | uint32_t{loadByte(at + 1)} << 8 | uint32_t{loadByte(at + 2)} << 16 |
         uint32_t{loadByte(at + 3)} << 24;
}
inline uint16_t loadLittle16(const volatile uint8_t* at) {
  return static_cast<uint16_t>(loadByte(at) | loadByte(at + 1) << 8);
}

}  // namespace nDeviceMemory
