// A register window over plain memory that records every access and
// otherwise behaves as the memory: each load and store reaches the memory
// itself. It lets a tool watch a board whose window is ordinary memory (the
// module's own simulated mode) through the register-access seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kernel/registers.h"

namespace nSim {

class tTracingWindow final : public nPlatformHarness::iSimulatedRegisterWindow {
 public:
  struct tAccess {
    bool write;
    uint32_t offset;
    uint32_t width;  // bytes
    uint64_t value;
  };

  tTracingWindow() = default;
  ~tTracingWindow() { detach(); }
  tTracingWindow(const tTracingWindow&) = delete;
  tTracingWindow& operator=(const tTracingWindow&) = delete;

  // Starts taking the accesses of [base, base + bytes); false when the
  // range cannot be registered.
  bool attach(volatile void* base, size_t bytes);
  void detach();
  bool attached() const { return _base != nullptr; }

  std::vector<tAccess> log() const;

  uint64_t readRegister(uint32_t offset, uint32_t width) override;
  void writeRegister(uint32_t offset, uint32_t width, uint64_t value) override;

 private:
  volatile uint8_t* _base = nullptr;
  std::vector<tAccess> _log;
  mutable std::mutex _lock;
};

}  // namespace nSim
