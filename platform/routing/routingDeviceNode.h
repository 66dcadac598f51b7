// Routing module stand-in: the routing device node, what the routing module
// knows of one board: its topography (by class name), its node in the
// device tree, the vertex count and terminal-set mask, and the routables
// with the slice of component records each one programs routes with. The
// registering module builds it; the pool of routing pools owns it from
// addDevice to removeDevice.
#pragma once

#include <cstdint>

#include "hob/deviceTree.h"
#include "hob/version.h"
#include "routing/topography.h"
#include "status/tStatus2.h"

namespace nVQTOV210 {

// A routable place beyond the routing device's, a class name too long.
inline constexpr int32_t kRoutingIndexOutOfRange = -50003;

struct tRoutableSlot {
  iRoutableResource* routable = nullptr;
  const tComponentConfigurationNode* records = nullptr;
  uint32_t count = 0;
  uint32_t flag = 0;
  bool attached = false;
};

class tRoutingDeviceNode {
 public:
  static constexpr uint32_t kMaxClassName = 63;

  // Every setter does nothing on an error status.
  explicit tRoutingDeviceNode(tStatus2& status);
  ~tRoutingDeviceNode() = default;
  tRoutingDeviceNode(const tRoutingDeviceNode&) = delete;
  tRoutingDeviceNode& operator=(const tRoutingDeviceNode&) = delete;

  void setGeneratorVersion(const tSSVersion& version, tStatus2& status);
  // A name of more than kMaxClassName characters: kRoutingIndexOutOfRange.
  void setTopographyClassName(const char* name, tStatus2& status);
  void setDIMDevice(iDevice& device, tStatus2& status);
  void setVerticesCount(uint32_t count, tStatus2& status);
  void setTerminalSetsMask(uint32_t mask, tStatus2& status);
  // The routable of a place (null for a place without one) and its records;
  // a place beyond kMaxRoutables, kRoutingIndexOutOfRange.
  void addRoutable2(uint32_t index, iRoutableResource* routable, const tComponentConfigurationNode* records,
                    uint32_t count, uint32_t reserved, uint32_t flag, tStatus2& status);

  tSSVersion generatorVersion() const { return _version; }
  const char* topographyClassName() const { return _className; }
  iDevice* dimDevice() const { return _device; }
  uint32_t verticesCount() const { return _vertices; }
  uint32_t terminalSetsMask() const { return _mask; }
  // Places attached so far (the highest attached place plus one).
  uint32_t routableCount() const { return _routableCount; }
  // Null beyond kMaxRoutables.
  const tRoutableSlot* slot(uint32_t index) const { return index < kMaxRoutables ? &_slots[index] : nullptr; }

 private:
  tSSVersion _version;
  char _className[kMaxClassName + 1] = {};
  iDevice* _device = nullptr;
  uint32_t _vertices = 0;
  uint32_t _mask = 0;
  uint32_t _routableCount = 0;
  tRoutableSlot _slots[kMaxRoutables];
};

}  // namespace nVQTOV210

using nVQTOV210::tRoutingDeviceNode;
