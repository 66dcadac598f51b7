// The driver of the Quartz boards (PCI Express and PXI Express on the
// Lintel bridge): the bridge-board flow over the Quartz family's
// description. The framework creates it by the name
// "nVQTESSL100::tLintelQuartzDriver".
#pragma once

#include "drivers/tBridgeBoardDriver.h"

namespace nVQTESSL100 {

// A family laid out as the Quartz boards are (the Quartz register windows)
// with its own device, AI members and self-test; the Jasper and Onyx
// boards are.
constexpr tBridgeFamilyDescription quartzLayout(const char* source,
                                                decltype(tBridgeFamilyDescription::bringUpDevice) bringUpDevice,
                                                decltype(tBridgeFamilyDescription::aiParts) aiParts,
                                                decltype(tBridgeFamilyDescription::selfTest) selfTest) {
  return tBridgeFamilyDescription{
      source,
      bringUpDevice,
      aiParts,
      selfTest,
      // words 0..7, flag
      {{0, 0x4000, 0x1000, 0, 0, 0, 0, 0x1000}, 0},           // QTM3 window
      {{1, 0x5000, 0x1000, 0, 4, 1, 0xC00, 0x90}, 1},         // AI stream circuit
      {{4, 0x7000, 0x1000, 0x2000, 0xC, 1, 0xC00, 0x40}, 1},  // counter i stream circuit
      {{1, 0xF000, 0x1000, 0, 4, 1, 0xC00, 0x80}, 0},         // DI stream circuit
      {{1, 0x11000, 0x1000, 0, 0, 1, 0xC70, 0x40}, 1},        // AO stream circuit
      {{1, 0x13000, 0x1000, 0, 0, 1, 0xC34, 0x80}, 1},        // DO stream circuit
      {{1, 0x14000, 0x1000, 0, 0x58, 0, 0x400, 0x70}, 0},     // AO block
      {{1, 0x15000, 0x1000, 0, 0, 0, 0x4AC, 0x32}, 1},        // DO block
  };
}

// The self-test of a Quartz device (walking bits through board services
// 0x04, then the board register 0x0C behind port 1), which the Jasper
// device shares.
void quartzSelfTest(tLintelBridgeDevice& device, tStatus2& status);

// The Quartz family: its device, the AI members of its AI subsystem, its
// register windows and its self-test.
extern const tBridgeFamilyDescription kQuartzFamily;

class tLintelQuartzDriver final : public tBridgeBoardDriver {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tLintelQuartzDriver";

  tLintelQuartzDriver() : tBridgeBoardDriver(kQuartzFamily) {}

  VQ_OBJECT_CASTS(tLintelQuartzDriver, tBridgeBoardDriver)
};

}  // namespace nVQTESSL100
