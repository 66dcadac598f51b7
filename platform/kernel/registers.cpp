#include "kernel/registers.h"

#include <cstdio>
#include <mutex>

#include "harness/faults.h"

namespace nPlatformHarness {

std::atomic<uint32_t> gSimulatedRegisterWindows{0};

namespace {

struct tWindowSlot {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  iSimulatedRegisterWindow* handler = nullptr;
};

constexpr size_t kMaxWindows = 64;

// One lock serialises every simulated access: simulated hardware then sees
// its accesses one at a time, in one order, as a device would. It is
// recursive so a window's behaviour may itself access another window.
std::recursive_mutex& registryLock() {
  static std::recursive_mutex lock;
  return lock;
}
tWindowSlot gSlots[kMaxWindows];

tWindowSlot* findSlot(uintptr_t address, uint32_t width) {
  for (tWindowSlot& slot : gSlots) {
    if (slot.handler != nullptr && address >= slot.begin && address + width <= slot.end) return &slot;
  }
  return nullptr;
}

}  // namespace

bool registerSimulatedRegisterWindow(volatile void* base, size_t size, iSimulatedRegisterWindow* handler) {
  if (handler == nullptr || size == 0) return false;
#if defined(VQ_PLAIN_REGISTER_ACCESS)
  // Register calls here never look for a window: one registered would be
  // bypassed without a word, so it is refused aloud.
  (void)base;
  std::fprintf(stderr,
               "vqplatform: simulated register window refused: this is the plain-access benchmark build "
               "(VQ_PLAIN_REGISTER_ACCESS), whose register calls do not look for simulated windows\n");
  return false;
#else
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  auto begin = reinterpret_cast<uintptr_t>(base);
  uintptr_t end = begin + size;
  tWindowSlot* free = nullptr;
  for (tWindowSlot& slot : gSlots) {
    if (slot.handler == nullptr) {
      if (free == nullptr) free = &slot;
      continue;
    }
    if (begin < slot.end && slot.begin < end) return false;
  }
  if (free == nullptr) return false;
  free->begin = begin;
  free->end = end;
  free->handler = handler;
  gSimulatedRegisterWindows.fetch_add(1);
  return true;
#endif
}

void unregisterSimulatedRegisterWindow(iSimulatedRegisterWindow* handler) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  for (tWindowSlot& slot : gSlots) {
    if (slot.handler == handler) {
      slot = tWindowSlot{};
      gSimulatedRegisterWindows.fetch_sub(1);
    }
  }
}

bool simulatedRegisterRead(const volatile void* address, uint32_t width, uint64_t* value) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  auto at = reinterpret_cast<uintptr_t>(address);
  tWindowSlot* slot = findSlot(at, width);
  if (slot == nullptr) return false;
  if (tRegisterFaults::shouldFail()) {
    // The read reached the device; its answer did not come back.
    const uint64_t ones = width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
    tRegisterFaults::noteFailedRead(slot->handler->readRegister(static_cast<uint32_t>(at - slot->begin), width) == ones);
    *value = ones;
    return true;
  }
  *value = slot->handler->readRegister(static_cast<uint32_t>(at - slot->begin), width);
  return true;
}

bool simulatedRegisterWrite(volatile void* address, uint32_t width, uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  auto at = reinterpret_cast<uintptr_t>(address);
  tWindowSlot* slot = findSlot(at, width);
  if (slot == nullptr) return false;
  if (!tRegisterFaults::shouldFail()) slot->handler->writeRegister(static_cast<uint32_t>(at - slot->begin), width, value);
  return true;
}

}  // namespace nPlatformHarness
