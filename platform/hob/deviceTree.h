// Platform layer stand-in: the device tree. Every device the platform knows
// is a node with a numeric id, a kind (a four-character code) and
// properties: u32 values by property id (2 the device id, 19 the subsystem
// id, ...) and byte blocks by property id (0x4944 the device identifier).
// Tests build the tree (nPlatformHarness::tDeviceTreeStandIn); without one
// installed the platform has no device tree.
#pragma once

#include <cstddef>
#include <cstdint>

struct DEVICE_OBJECT;

// Four characters as one u32, the first character in the most significant
// byte: fourCharacterCode(" sim") == 0x2073696D.
constexpr uint32_t fourCharacterCode(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The four characters back as text (listings).
inline void fourCharacterText(uint32_t code, char (&text)[5]) {
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(code >> (24 - 8 * i));
  text[4] = '\0';
}

// Property ids the platform fills for every device it enumerates.
inline constexpr uint32_t kDevicePropertyDeviceId = 2;
inline constexpr uint32_t kDevicePropertySerialNumber = 3;
inline constexpr uint32_t kDevicePropertySubsystemId = 19;
inline constexpr uint32_t kDevicePropertyIdentifier = 0x4944;  // "ID": a block, the 16-byte GUID at offset 8
// The device id of a simulated device.
inline constexpr uint32_t kSimulatedDeviceId = fourCharacterCode(" sim");

// The platform's code for a u32 property the node does not have.
inline constexpr int32_t kDevicePropertyNotFound = -50003;

// The enumeration scope that lists every node of the tree.
inline constexpr uint32_t kDeviceTreeAllNodes = 4;

// The platform's power handling asks each registered observer before the
// machine suspends; a board that answers false keeps it awake.
namespace nVQHOB170::nDeviceEvents {

class iObserverConfirmPowerSuspend {
 public:
  virtual ~iObserverConfirmPowerSuspend() = default;
  // The two words are the platform's (the power state asked for and the
  // reason); a non-zero *code is a problem the platform reports along.
  virtual bool confirmPowerSuspend(uint32_t state, uint32_t reason, const int32_t* code) = 0;
};

inline constexpr uint32_t kPowerSuspendRegistrationSize = 36;
inline constexpr uint32_t kPowerSuspendRegistrationVersion = 1;

// A driver's registration: size and version as above, the node it is for
// (all ones: none) and the observer.
struct tPowerSuspendRegistration {
  uint32_t size = kPowerSuspendRegistrationSize;
  uint32_t version = kPowerSuspendRegistrationVersion;
  uint64_t reserved = 0;
  uint32_t nodeValue = 0xFFFFFFFF;
  iObserverConfirmPowerSuspend* observer = nullptr;
};

}  // namespace nVQHOB170::nDeviceEvents

class iDevice {
 public:
  virtual uint32_t getId() const = 0;
  virtual uint32_t getKind() const = 0;
  // Does nothing and returns 0 when the status holds an error; a missing
  // property sets kDevicePropertyNotFound (or what a test scripted) and
  // returns 0.
  virtual uint32_t getU32Property(uint32_t property, int32_t& status) const = 0;
  virtual void setU32Property(uint32_t property, uint32_t value, int32_t& status) = 0;
  // A copy of a block property from the platform allocator, which the caller
  // frees with _memDelete; its size in *size. Null when the node has no such
  // block (status untouched) or no memory is left (status
  // kErrSupportAllocationFailed).
  virtual void* queryProperty(uint32_t property, uint32_t* size, int32_t* status) const = 0;
  // The device object held by the node's index-th object of the kind (a
  // four-character code), or null when the node has no such object.
  virtual DEVICE_OBJECT* findObject(uint32_t kind, uint32_t index) const = 0;

 protected:
  ~iDevice() = default;
};

class iDeviceTree {
 public:
  // Null when the platform has no device tree.
  static iDeviceTree* getDeviceTree();

  // Null when the tree has no node of that id.
  virtual iDevice* findNode(uint32_t id) = 0;
  // Copies up to `capacity` nodes of the scope, in tree order, into `nodes`
  // and returns how many the scope holds (call with capacity 0 to size the
  // array). Only kDeviceTreeAllNodes is a scope; any other lists nothing.
  virtual uint32_t enumerateNodes(uint32_t scope, iDevice** nodes, uint32_t capacity) = 0;

  // Keeps the registration (the caller's record, which must outlive it)
  // until it is unregistered. A record of another size or version, or
  // without an observer, gives -50005; one already registered changes
  // nothing.
  virtual void registerPowerSuspend(nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& registration,
                                    int32_t& status) = 0;
  // One not registered is nothing.
  virtual void unregisterPowerSuspend(nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& registration) = 0;

 protected:
  ~iDeviceTree() = default;
};

namespace nPlatformHarness {

// A device tree for tests. While an instance lives it is the platform's
// device tree; its nodes live as long as it does.
class tDeviceTreeStandIn final : public iDeviceTree {
 public:
  class tNode;

  tDeviceTreeStandIn();
  ~tDeviceTreeStandIn();
  tDeviceTreeStandIn(const tDeviceTreeStandIn&) = delete;
  tDeviceTreeStandIn& operator=(const tDeviceTreeStandIn&) = delete;

  // Makes this instance the platform's device tree again, for a process
  // that keeps two (a fuzz target's worlds) and switches between them.
  void install();

  // Appends a node; ids are the test's to keep unique.
  tNode& addNode(uint32_t id, uint32_t kind);
  // A PCIe/PXIe board of these families (device id 0xC4C4, subsystem id
  // given), a USB board (device id = the product id) and a simulated one.
  tNode& addBridgeBoard(uint32_t id, uint32_t subsystemId);
  tNode& addUsbBoard(uint32_t id, uint32_t productId);
  tNode& addSimulatedBoard(uint32_t id);

  iDevice* findNode(uint32_t id) override;
  uint32_t enumerateNodes(uint32_t scope, iDevice** nodes, uint32_t capacity) override;
  void registerPowerSuspend(nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& registration,
                            int32_t& status) override;
  void unregisterPowerSuspend(nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& registration) override;

  // The platform's power handling about to suspend: asks every registered
  // observer, in registration order, with the two words and the code; true
  // when all of them agree (and when none is registered).
  bool askPowerSuspend(uint32_t state, uint32_t reason, const int32_t* code);
  uint32_t powerSuspendRegistrations() const;

 private:
  struct tNodes;
  tNodes* _nodes;
};

class tDeviceTreeStandIn::tNode final : public iDevice {
 public:
  tNode(uint32_t id, uint32_t kind);
  ~tNode();
  tNode(const tNode&) = delete;
  tNode& operator=(const tNode&) = delete;

  uint32_t getId() const override;
  uint32_t getKind() const override;
  uint32_t getU32Property(uint32_t property, int32_t& status) const override;
  void setU32Property(uint32_t property, uint32_t value, int32_t& status) override;
  void* queryProperty(uint32_t property, uint32_t* size, int32_t* status) const override;
  DEVICE_OBJECT* findObject(uint32_t kind, uint32_t index) const override;

  // Test scripting.
  // Appends an object of the kind holding the device object (which must
  // outlive the node or be removed); null removes every object of the kind.
  tNode& addObject(uint32_t kind, DEVICE_OBJECT* device);
  tNode& setU32(uint32_t property, uint32_t value);
  tNode& setBlock(uint32_t property, const void* data, size_t length);
  // The identifier block as the platform lays it out: 8 header bytes, then
  // the 16-byte GUID.
  tNode& setIdentifier(const uint8_t (&guid)[16]);
  tNode& removeProperty(uint32_t property);
  // Reads of the u32 property fail with the code (0 clears).
  tNode& failU32(uint32_t property, int32_t code);
  // How often a u32 property was read.
  uint32_t reads(uint32_t property) const;

 private:
  struct tProperties;
  uint32_t _id;
  uint32_t _kind;
  tProperties* _properties;
};

}  // namespace nPlatformHarness
