/*
 * Records what one board tells the routing module, for the route planner to read later. Each
 * setter leaves the node unchanged when the status is already fatal, so a run of calls can share
 * one status. The class name is copied; the device, routables and records stay pointers that must
 * outlive their use here.
 */
#include "routing/routingDeviceNode.h"

#include <cstring>

#include "routing/terminalPool.h"

namespace nVQTOV210 {

namespace {
constexpr const char* kFile = "tRoutingDeviceNode";
}  // namespace

tRoutingDeviceNode::tRoutingDeviceNode(tStatus2&) {}

void tRoutingDeviceNode::setGeneratorVersion(const tSSVersion& version, tStatus2& status) {
  if (!status.isFatal()) _version = version;
}

void tRoutingDeviceNode::setTopographyClassName(const char* name, tStatus2& status) {
  if (status.isFatal()) return;
  if (name == nullptr) {
    status.setCode(kRoutingMissingObject, kRoutingComponent, kFile, __LINE__);
    return;
  }
  const size_t length = std::strlen(name);
  if (length > kMaxClassName) {
    status.setCode(kRoutingIndexOutOfRange, kRoutingComponent, kFile, __LINE__);
    return;
  }
  // The length check leaves room for the terminator: 63 characters and the null fill all 64 bytes.
  std::memcpy(_className, name, length + 1);
}

void tRoutingDeviceNode::setDIMDevice(iDevice& device, tStatus2& status) {
  if (!status.isFatal()) _device = &device;
}

void tRoutingDeviceNode::setVerticesCount(uint32_t count, tStatus2& status) {
  if (!status.isFatal()) _vertices = count;
}

void tRoutingDeviceNode::setTerminalSetsMask(uint32_t mask, tStatus2& status) {
  if (!status.isFatal()) _mask = mask;
}

void tRoutingDeviceNode::addRoutable2(uint32_t index, iRoutableResource* routable,
                                      const tComponentConfigurationNode* records, uint32_t count, uint32_t,
                                      uint32_t flag, tStatus2& status) {
  if (status.isFatal()) return;
  if (index >= kMaxRoutables) {
    status.setCode(kRoutingIndexOutOfRange, kRoutingComponent, kFile, __LINE__);
    return;
  }
  // Null records force a count of 0, so the planner's test of record against count rejects every
  // edge on this place.
  _slots[index] = {routable, records, records == nullptr ? 0 : count, flag, true};
  // Attaching place 3 first makes the count 4; attaching place 1 later leaves it at 4.
  if (index + 1 > _routableCount) _routableCount = index + 1;
}

}  // namespace nVQTOV210
