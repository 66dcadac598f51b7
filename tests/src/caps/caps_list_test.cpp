// The product list: the rules its 80 records follow (a transcription slip
// in the table breaks one of them), the lookups by product id and by
// device-tree node, and the AI range matching.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "caps/tCapsList.h"
#include "hob/deviceTree.h"
#include "support/tStatusRecord.h"

namespace {

using nPlatformHarness::tDeviceTreeStandIn;

std::string model(const tProductCapsRecord& r) { return r.modelName; }
bool has(const tProductCapsRecord& r, const char* text) { return model(r).find(text) != std::string::npos; }
// The four characters from the first K on: "USB-K124 (128 MS) (TIBL)" gives "K124". A name without
// a K, such as "eduLAB", gives an empty string, so callers have to deal with such products first
// or accept the empty result.
std::string modelNumber(const tProductCapsRecord& r) {
  auto at = model(r).find('K');
  return at == std::string::npos ? "" : model(r).substr(at, 4);
}
bool isStudent(const tProductCapsRecord& r) { return model(r) == "eduLAB"; }
bool isSimulated(const tProductCapsRecord& r) { return model(r) == "VQ Simulated DAQ Device"; }
bool isUSB(const tProductCapsRecord& r) { return r.busKind() == kBusKindUSB; }

// The order of the tests matters. The student board and the simulated device count as USB and have
// no K number, so they must be answered before the USB branches build a name from it.
std::string expectedPinout(const tProductCapsRecord& r) {
  if (isStudent(r)) return "Device_Pinouts::eduLAB_pinout.html";
  if (isSimulated(r)) return "";
  if (!isUSB(r)) return "Device_Pinouts::" + modelNumber(r) + "_Pinout.html";
  if (has(r, "(OEM)")) return "none.html";
  // "K124" would give "K124USB_BNC_Pinout.html" here; unlike the other buses, USB topics carry no
  // "Device_Pinouts::" prefix.
  if (has(r, "(BNC)")) return modelNumber(r) + "USB_BNC_Pinout.html";
  // The list spells this variant in two ways, and both lead to the same topic.
  if (has(r, "(Mass Termination)") || has(r, "(MT)")) return modelNumber(r) + "USBmasstermPinout.html";
  return modelNumber(r) + "USBPinout.html";
}

// Covers the boards with a K number. The student board has no such port, and the rules test skips
// this check for it.
uint32_t expectedPort0Lines(const tProductCapsRecord& r) {
  static const std::set<std::string> kWide = {"K103", "K112", "K115", "K122", "K125", "K132", "K135", "K144"};
  if (kWide.count(modelNumber(r))) return 32;
  if (modelNumber(r) == "K171") return 2;
  if (modelNumber(r) == "K172") return 4;
  return 8;
}

struct tEEPROMExpectation {
  uint32_t kind;
  uint32_t size;
};
// The first match wins. The student board comes before the families because it has its own kind,
// and the families come before the bus because onyx, grnt and bryl have one answer on whatever
// bus. What reaches the bus test is qrtz or jspr.
tEEPROMExpectation expectedEEPROM(const tProductCapsRecord& r) {
  if (isStudent(r)) return {9, 2048};
  if (r.familyIs("onyx")) return {3, 2048};
  if (r.familyIs("grnt")) return {10, 4194304};
  if (r.familyIs("bryl")) return {4, 4194304};
  if (isUSB(r)) return r.familyIs("jspr") ? tEEPROMExpectation{11, 4096} : tEEPROMExpectation{3, 4096};
  return {4, 1048576};
}

TEST(CapsList, EveryRecordFollowsTheListRules) {
  auto records = tCapsList::records();
  // Asserted, because the two sets filled below are compared with the same 80 to show that no id
  // or name occurs twice.
  ASSERT_EQ(records.size(), 80u);
  std::set<uint32_t> ids;
  std::set<std::string> names;
  std::map<uint32_t, uint32_t> fpgaVersionByFamily;
  for (const tProductCapsRecord* r : records) {
    SCOPED_TRACE(r->modelName);
    ids.insert(r->productId);
    names.insert(r->modelName);
    EXPECT_EQ(r->chipTag, fourCharacterCode("qtm3"));
    EXPECT_EQ(r->productTag, fourCharacterCode(" tsl"));
    EXPECT_TRUE(r->familyIs("onyx") || r->familyIs("qrtz") || r->familyIs("jspr") || r->familyIs("grnt") ||
                r->familyIs("bryl"));
    EXPECT_TRUE(r->flags == 0x101 || r->flags == 0x001);
    // The student board is tested before the family, so its 0x17 takes precedence over a family
    // value.
    EXPECT_EQ(r->classWord, isStudent(*r) ? 0x17u : r->familyIs("grnt") ? 0x05u : 0x19u);
    EXPECT_EQ(r->word20, 1u);
    EXPECT_EQ(r->word24, 0u);
    EXPECT_EQ(r->reserved, nullptr);
    EXPECT_EQ(r->pinoutTopic, expectedPinout(*r));
    ASSERT_NE(r->streamBlock, nullptr);
    ASSERT_NE(r->boardBlock, nullptr);

    // Bus: the model name says it.
    uint32_t bus = model(*r).rfind("PCIe-", 0) == 0 ? kBusKindPCIe : model(*r).rfind("PXIe-", 0) == 0 ? kBusKindPXIe : kBusKindUSB;
    // rfind at position 0 tests for a prefix. A name starting with neither "PCIe-" nor "PXIe-" is
    // expected to be USB, which takes in "eduLAB" and the simulated device.
    EXPECT_EQ(r->busKind(), bus);
    // Compares two truth values, so the block must be present on USB products and absent on the
    // others; the three checks after it work the same way for the student board.
    EXPECT_EQ(r->usbBlock != nullptr, isUSB(*r));
    EXPECT_EQ(r->cdioCaps == nullptr, isStudent(*r));
    EXPECT_EQ(r->studentBlock != nullptr, isStudent(*r));
    EXPECT_EQ(r->studentRanges != nullptr, isStudent(*r));

    ASSERT_NE(r->eeprom, nullptr);
    EXPECT_STREQ(r->eeprom->supervisorClass, "nVQTESSL100::tEEPROMSupervisor");
    EXPECT_EQ(r->eeprom->kind, expectedEEPROM(*r).kind);
    EXPECT_EQ(r->eeprom->size, expectedEEPROM(*r).size);

    ASSERT_NE(r->routing, nullptr);
    EXPECT_EQ(std::string(r->routing->registrarClass).rfind("nVQTESSL100::t", 0), 0u);
    // Products on the other two buses have the trigger bus; a USB product has it when its name
    // says "(TIBL)". The flag appears as the low bit: 0x101 with it, 0x100 without.
    bool triggerBus = !isUSB(*r) || has(*r, "(TIBL)");
    EXPECT_EQ(r->routing->triggerBus, triggerBus ? 0x101u : 0x100u);

    if (r->familyIs("grnt") || r->familyIs("bryl")) {
      ASSERT_NE(r->fpga, nullptr);
      EXPECT_STREQ(r->fpga->imageName, "");
      EXPECT_NE(r->fpga->version, 0u);
      // emplace stores the version of the first record met in a family and leaves an existing
      // entry alone, so "at" points to that first version and later records are compared with it.
      auto [at, fresh] = fpgaVersionByFamily.emplace(r->familyTag, r->fpga->version);
      EXPECT_EQ(at->second, r->fpga->version) << "one version per family";
    } else if (isUSB(*r) && (r->familyIs("qrtz") || r->familyIs("jspr"))) {
      // For these USB products the image is given by file name and the version stays 0, the
      // reverse of the grnt and bryl rule above.
      ASSERT_NE(r->fpga, nullptr);
      EXPECT_EQ(std::string(r->fpga->imageName).rfind("yeousb/vqusb", 0), 0u);
      EXPECT_EQ(r->fpga->version, 0u);
    } else {
      // What remains is the onyx family on every bus, and qrtz and jspr away from USB; these have
      // no FPGA record at all.
      EXPECT_EQ(r->fpga, nullptr);
    }

    ASSERT_NE(r->dioPorts, nullptr);
    // A list ended by a null pointer: the immediate digital port and then the PFI port, or the PFI
    // port alone on the student board.
    const tDigitalPortRecord* const* ports = r->dioPorts->ports;
    if (!isStudent(*r)) {
      ASSERT_NE(ports[0], nullptr);
      EXPECT_EQ(ports[0]->lineCount, expectedPort0Lines(*r));
      EXPECT_STREQ(ports[0]->supervisorClass, "nVQTESSL100::tQTM3CDIOImmedDigSupervisor");
      EXPECT_STREQ(ports[0]->userSupervisorClass, isUSB(*r) ? "" : "nVQTESSL100::tQTM3CDIOUserImmedDigSupervisor");
      // Steps past port 0 so that the checks below find the PFI port at index 0 for both kinds of
      // product, and the null end at index 1.
      ++ports;
    }
    ASSERT_NE(ports[0], nullptr);
    EXPECT_EQ(ports[0]->lineCount, 8u);
    EXPECT_STREQ(ports[0]->supervisorClass, "nVQTESSL100::tQTM3PFIDigSupervisor");
    EXPECT_STREQ(ports[0]->userSupervisorClass, "");
    EXPECT_EQ(ports[1], nullptr);

    ASSERT_NE(r->aiFrontEnd(), nullptr);
    ASSERT_NE(r->aiFrontEnd()->ranges, nullptr);
    EXPECT_NE(r->aiFrontEnd()->ranges->entries[0].range, nullptr);
  }
  // Four characters and the terminating zero.
  char family[5];
  fourCharacterText(records[0]->familyTag, family);
  EXPECT_STREQ(family, "onyx");
  EXPECT_STREQ(busKindName(records[0]->busKind()), "USB");
  // A repeated id or name would leave its set with fewer than 80 members.
  EXPECT_EQ(ids.size(), 80u);
  EXPECT_EQ(names.size(), 80u);
}

TEST(CapsList, ColumnsThatVaryPerRecord) {
  struct tCase {
    const char* model;
    bool ao;
    uint32_t flags;
    const char* registrar;
    const char* fpga;
  };
  // In the last column nullptr means the product has no FPGA record, while an empty string means
  // it has one with no image name. K116 appears twice to show that the bus changes the registrar,
  // the flags and the image.
  const tCase cases[] = {
      {"PCIe-K101", false, 0x101, "nVQTESSL100::tOnyxTIBLRoutableRegistrar", nullptr},
      {"PCIe-K116", true, 0x001, "nVQTESSL100::tQuartzTIBLRoutableRegistrar", nullptr},
      {"PXIe-K172", true, 0x101, "nVQTESSL100::tGarnetTwoPFIPortPXIRoutableRegistrar", ""},
      {"eduLAB", true, 0x101, "nVQTESSL100::tEduLABRoutableRegistrar", nullptr},
      {"VQ Simulated DAQ Device", true, 0x101, "nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar",
       "yeousb/vqusbQuartzFPGA_32MS.bin"},
      {"USB-K124 (128 MS) (TIBL)", true, 0x001, "nVQTESSL100::tQuartzUSB_TIBLRoutableRegistrar",
       "yeousb/vqusbQuartzFPGA_128MS.bin"},
      {"USB-K116", true, 0x101, "nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar", "yeousb/vqusbJasperFPGA.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const tProductCapsRecord* found = nullptr;
    for (const tProductCapsRecord* r : tCapsList::records())
      if (std::strcmp(r->modelName, c.model) == 0) found = r;
    // Stops a misspelt model name here, before the pointer is used.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->aoCaps != nullptr, c.ao);
    EXPECT_EQ(found->flags, c.flags);
    EXPECT_STREQ(found->routing->registrarClass, c.registrar);
    if (c.fpga == nullptr)
      EXPECT_EQ(found->fpga, nullptr);
    else
      EXPECT_STREQ(found->fpga->imageName, c.fpga);
  }
  size_t withoutAO = 0;
  for (const tProductCapsRecord* r : tCapsList::records()) withoutAO += r->aoCaps == nullptr;
  // That one is the PCIe-K101, the row above without analog output.
  EXPECT_EQ(withoutAO, 1u);
}

TEST(CapsList, FindByProductId) {
  for (const tProductCapsRecord* r : tCapsList::records()) {
    int32_t code = 0;
    // Compares addresses: the lookup hands out the list's own record, not a copy.
    EXPECT_EQ(tCapsList::findByProductId(r->productId, tStatusRef::of(code)), r);
    EXPECT_EQ(code, 0);
  }
  tStatus2 status;
  EXPECT_EQ(tCapsList::findByProductId(0x12345678, tStatusRef::of(status)), nullptr);
  EXPECT_EQ(status.getCode(), -223747);
  // The status also tells where it was raised. The line is compared as a fixed number, so it has
  // to stay 65 wherever the code in tCapsList moves.
  EXPECT_STREQ(status.getImplementation()->getComponent(), "vqtesslk");
  EXPECT_STREQ(status.getImplementation()->getFile(), "tCapsList");
  EXPECT_EQ(status.getImplementation()->getLine(), 65u);

  // A failure already held on entry stops the lookup: the id is a valid one, yet the result is
  // null and the -1 stays as it was.
  int32_t held = -1;
  EXPECT_EQ(tCapsList::findByProductId(tCapsList::records()[3]->productId, tStatusRef::of(held)), nullptr);
  EXPECT_EQ(held, -1);
}

TEST(CapsList, FindForDeviceFormsTheProductId) {
  tDeviceTreeStandIn tree;
  const tProductCapsRecord* bridge = tCapsList::records()[1];  // PCIe-K101
  // For a bridge board the product id is the subsystem id in the upper 16 bits over 0xC4C4 in the
  // lower; the nodes below depend on this shape.
  ASSERT_EQ(bridge->productId & 0xFFFF, 0xC4C4u);
  const tProductCapsRecord* usb = nullptr;
  const tProductCapsRecord* simulated = nullptr;
  for (const tProductCapsRecord* r : tCapsList::records()) {
    if (isSimulated(*r)) simulated = r;
    if (model(*r) == "USB-K132") usb = r;
  }
  ASSERT_NE(usb, nullptr);
  ASSERT_NE(simulated, nullptr);

  // The upper half is passed as the subsystem id, and the lookup has to put it back together with
  // 0xC4C4 to find the record.
  auto& bridgeNode = tree.addBridgeBoard(10, bridge->productId >> 16);
  // A USB product id is used as it stands. The subsystem id 0x7101 is a decoy: reading it would
  // show in the count checked below.
  auto& usbNode = tree.addUsbBoard(11, usb->productId).setU32(kDevicePropertySubsystemId, 0x7101);
  tree.addSimulatedBoard(12);
  tree.addBridgeBoard(13, 0x1234);                            // not a product of the list
  tree.addNode(14, fourCharacterCode(" daq"));                // no device id at all
  tree.addBridgeBoard(15, 1).failU32(kDevicePropertySubsystemId, -50808);

  struct tCase {
    uint32_t node;
    const tProductCapsRecord* record;
    int32_t code;
  };
  // Node 13 forms 0x1234C4C4, which is not in the list, and gets the list's own code. Nodes 14 and
  // 15 pass on the code of the failed property read. Node 99 does not exist and gives null with
  // status 0, so a caller has to check the pointer as well.
  const tCase cases[] = {
      {10, bridge, 0},     {11, usb, 0},       {12, simulated, 0}, {13, nullptr, -223747},
      {14, nullptr, kDevicePropertyNotFound}, {15, nullptr, -50808}, {99, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    tStatus2 status;
    EXPECT_EQ(tCapsList::findForDevice(c.node, tStatusRef::of(status)), c.record);
    EXPECT_EQ(status.getCode(), c.code);
  }
  EXPECT_EQ(usbNode.reads(kDevicePropertySubsystemId), 0u) << "property 19 is read only for 0xC4C4";
  EXPECT_EQ(bridgeNode.reads(kDevicePropertySubsystemId), 1u);

  // A warning the caller holds stays, and the lookup still runs.
  tStatus2 warned;
  // A positive code is a warning and does not stop the lookup, unlike the negative codes used
  // elsewhere in this file.
  warned.setCode(50002, "x", "y", 1);
  EXPECT_EQ(tCapsList::findForDevice(10, tStatusRef::of(warned)), bridge);
  EXPECT_EQ(warned.getCode(), 50002);
}

TEST(CapsList, FindForDeviceWithoutTreeSaysNothing) {
  // The tests with a tree keep it as a local object, so none is registered here; asserted because
  // the rest means nothing otherwise.
  ASSERT_EQ(iDeviceTree::getDeviceTree(), nullptr);
  int32_t code = 0;
  EXPECT_EQ(tCapsList::findForDevice(10, tStatusRef::of(code)), nullptr);
  EXPECT_EQ(code, 0);
}

// --- AI ranges -----------------------------------------------------------------

const tAIFrontEndCaps* frontEndOf(const char* modelName) {
  // Gives null for a model that is not in the list, which the range test asserts against for each
  // row.
  for (const tProductCapsRecord* r : tCapsList::records())
    if (model(*r) == modelName) return r->aiFrontEnd();
  return nullptr;
}

// Both ends share one exponent and one unit. A value is the mantissa times ten to the exponent, so
// range(-200, 200, -3) is -0.2 to 0.2.
tPhysicalValueRange range(int32_t low, int32_t high, int16_t exponent, uint16_t unit = 1) {
  return {{low, exponent, unit}, {high, exponent, unit}};
}

TEST(AIFrontEndCaps, FindRangeAcrossExponents) {
  const tAIFrontEndCaps* listB = frontEndOf("PCIe-K101");
  const tAIFrontEndCaps* listD = frontEndOf("PCIe-K121");
  const tAIFrontEndCaps* listE = frontEndOf("PXIe-K151");
  const tAIFrontEndCaps* listA = frontEndOf("eduLAB");
  struct tCase {
    const tAIFrontEndCaps* frontEnd;
    tPhysicalValueRange wanted;
    int32_t code;
    uint16_t rangeCode;
  };
  // -200e-3 and -200000e-6 are both -0.2 and give code 5, so values are compared and not
  // mantissas. -20e-2 is the same value too, but its exponent is not a multiple of three away and
  // is refused. The row with unit 2 has the numbers of an offered range and fails on the unit. In
  // the last row 3 000 000 times 1000 is 3 000 000 000, above the 32-bit limit of 2 147 483 647.
  const tCase cases[] = {
      {listB, range(-200, 200, -3), 0, 5},
      {listB, range(-200000, 200000, -6), 0, 5},
      {listB, range(-10000, 10000, -3), 0, 0},
      {listB, range(-20, 20, -2), -50150, 0xEEEE},  // exponents one apart
      {listB, range(-2, 2, 0), -50150, 0xEEEE},     // not offered
      {listB, range(-10, 10, 0, 2), -50150, 0xEEEE},
      {listD, range(-100, 100, -3), 0, 7},
      {listD, range(-5, 5, 0), 0, 2},
      {listE, range(-1, 1, 0), 0, 0},
      {listA, range(-2000, 2000, -3), 0, 6},
      // Scaling 3 000 000 by 1000 leaves 32 bits.
      {listB, range(-3000000, 3000000, 0), -50150, 0xEEEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wanted.low.mantissa << "e" << c.wanted.low.exponent);
    ASSERT_NE(c.frontEnd, nullptr);
    // A marker no expected code uses: finding it afterwards shows that a refused search left both
    // outputs alone.
    uint16_t rangeCode = 0xEEEE;
    uint16_t second = 0xEEEE;
    tStatus2 status;
    tAIFrontEndCaps::findRange(c.frontEnd, &c.wanted, rangeCode, second, tStatusRef::of(status));
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(rangeCode, c.rangeCode);
    EXPECT_EQ(second, c.code == 0 ? 0 : 0xEEEE);
  }
}

TEST(AIFrontEndCaps, FindRangeRefusals) {
  const tAIFrontEndCaps* listB = frontEndOf("PCIe-K101");
  uint16_t rangeCode = 0xEEEE;
  uint16_t second = 0xEEEE;
  tStatus2 status;
  tAIFrontEndCaps::findRange(listB, nullptr, rangeCode, second, tStatusRef::of(status));
  // A null range has its own code, distinct from the -50150 of a range that is not offered.
  EXPECT_EQ(status.getCode(), -223749);
  EXPECT_STREQ(status.getImplementation()->getFile(), "tAIFrontEndCaps");
  EXPECT_EQ(status.getImplementation()->getLine(), 34u);

  tStatus2 missing;
  tPhysicalValueRange wanted = range(-10, 10, 0);
  // A null front end gives the same code as a range that was not found; the recorded line tells
  // where it came from.
  tAIFrontEndCaps::findRange(nullptr, &wanted, rangeCode, second, tStatusRef::of(missing));
  EXPECT_EQ(missing.getCode(), -50150);
  EXPECT_EQ(missing.getImplementation()->getLine(), 55u);

  int32_t held = -7;
  tAIFrontEndCaps::findRange(listB, &wanted, rangeCode, second, tStatusRef::of(held));
  EXPECT_EQ(held, -7);
  // Three refusals have shared this output, and it still holds the marker.
  EXPECT_EQ(rangeCode, 0xEEEE);
}

TEST(AIFrontEndCaps, RangesEqual) {
  int32_t code = 0;
  // 10 and 10000e-3 are the same value: the exponents are three apart, so one side can be scaled
  // by 1000.
  EXPECT_TRUE(tAIFrontEndCaps::rangesEqual(range(-10, 10, 0), range(-10000, 10000, -3), tStatusRef::of(code)));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(tAIFrontEndCaps::rangesEqual(range(-10, 10, 0), range(-10, 10, 0, 2), tStatusRef::of(code)));
  EXPECT_EQ(code, 0) << "different units are unequal, without a status";
  // The low ends match and the high ends do not, so both ends must be compared.
  EXPECT_FALSE(tAIFrontEndCaps::rangesEqual(range(-10, 10, 0), range(-10, 5, 0), tStatusRef::of(code)));
  EXPECT_EQ(code, 0);
  // Equal raw mantissas at irreconcilable exponents are not equal ranges.
  EXPECT_FALSE(tAIFrontEndCaps::rangesEqual(range(-5, 5, 0), range(-5, 5, -1), tStatusRef::of(code)));
  // This case comes last because it leaves a failure in the shared code, while the checks before
  // it need 0. A caller has to read the status to tell "cannot be compared" from "different".
  EXPECT_EQ(code, -50150);
}

}  // namespace
