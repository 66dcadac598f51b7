// The USB port a simulated board hangs on, as the host reaches it: the
// object of kind 0x6F73736C on the board's device-tree node, a device
// object whose keep-alive ping (the internal device control 0x220007)
// resets the port. A reset runs the test's reset action (bring the board's
// link back, connect the transport anew) and answers success; a scripted
// failure answers its kernel status and resets nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "kernel/irp.h"

namespace nSim {

class tSimUsbPort {
 public:
  static constexpr uint32_t kObjectKind = 0x6F73736C;
  static constexpr ULONG kPingControlCode = 0x220007;

  explicit tSimUsbPort(std::function<void()> reset);
  tSimUsbPort(const tSimUsbPort&) = delete;
  tSimUsbPort& operator=(const tSimUsbPort&) = delete;

  DEVICE_OBJECT* device() { return &_device; }
  // Every later reset fails with the status (kStatusSuccess: they work again).
  void failResets(NTSTATUS status) { _failure = status; }

  uint32_t pings() const { return _pings; }
  uint32_t resets() const { return _resets; }

 private:
  static NTSTATUS dispatch(DEVICE_OBJECT* device, IRP* irp);

  std::function<void()> _reset;
  DRIVER_OBJECT _driver{};
  DEVICE_OBJECT _device{};
  NTSTATUS _failure = kStatusSuccess;
  uint32_t _pings = 0;
  uint32_t _resets = 0;
};

}  // namespace nSim
