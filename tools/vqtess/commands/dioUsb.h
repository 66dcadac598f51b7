// dio on a USB board: the board's digital bundle (tBraidQTM3DIOSubsystem)
// and change detection built from its product record over a simulated
// device's digital objects, as the remote board device builds them, and
// every request the module sends and every event the device fires printed
// as they happen on the device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "../command.h"

struct tProductCapsRecord;

namespace nVqtess {

enum class tUsbDioOperation { read, write, direction, watchdog, expire, changes };

struct tUsbDioRequest {
  tUsbDioOperation operation = tUsbDioOperation::read;
  uint32_t port = 0;
  uint32_t mask = 0;
  uint32_t value = 0;
  bool output = false;   // dir: out
  uint32_t timeout = 0;  // watchdog: the device's counts
  uint32_t rising = 0;   // changes: port-0 edges watched
  uint32_t falling = 0;
  uint32_t count = 0;  // changes: samples
  const tProductCapsRecord* product = nullptr;
  std::string board;  // as the report names it
};

// Prints as it goes; a failure comes back set (code 0: none).
tHostError runUsbDio(const tUsbDioRequest& request, FILE* out);

}  // namespace nVqtess
