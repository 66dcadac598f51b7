// The product capability list as data: one row per board, and the shared
// tables the rows name. The rows are turned into the constant records at
// compile time (productRecord below), so a record is one line here.
//
// Product ids: the PCIe and PXIe boards report 0xC4C4 as device id and their
// subsystem id beside it, which forms (subsystem id << 16) | 0xC4C4; the
// subsystem ids are 0x7nnn for PCIe and 0x8nnn for PXIe, nnn the model
// number. The USB boards report their USB product id (0x6001 on, in list
// order); the simulated device reports the simulation marker " sim".
#include <array>

#include "caps/productTable.h"

namespace {

// --- input ranges (volts, unit 1; the millivolt ranges at exponent -3) ------
constexpr uint16_t kVolts = 1;
constexpr tPhysicalValueRange symmetric(int32_t mantissa, int16_t exponent) {
  return {{-mantissa, exponent, kVolts}, {mantissa, exponent, kVolts}};
}
constexpr tPhysicalValueRange k10V = symmetric(10, 0);
constexpr tPhysicalValueRange k5V = symmetric(5, 0);
constexpr tPhysicalValueRange k2V = symmetric(2, 0);
constexpr tPhysicalValueRange k1V = symmetric(1, 0);
constexpr tPhysicalValueRange k500mV = symmetric(500, -3);
constexpr tPhysicalValueRange k200mV = symmetric(200, -3);
constexpr tPhysicalValueRange k100mV = symmetric(100, -3);

constexpr tAIRangeEntry entry(const tPhysicalValueRange& range, uint16_t code) { return {&range, code, 0, {}}; }
constexpr tAIRangeEntry kEnd{nullptr, 0, 0, {}};

// A: the student device; E: Beryl.
constexpr tAIRangeEntry kListA[] = {entry(k10V, 5), entry(k2V, 6), kEnd};
constexpr tAIRangeEntry kListB[] = {entry(k10V, 0), entry(k5V, 1), entry(k1V, 4), entry(k200mV, 5), kEnd};
constexpr tAIRangeEntry kListC[] = {entry(k10V, 1), entry(k5V, 0), entry(k2V, 2), entry(k1V, 3), kEnd};
constexpr tAIRangeEntry kListD[] = {entry(k10V, 1),   entry(k5V, 2),    entry(k2V, 3),    entry(k1V, 4),
                                    entry(k500mV, 5), entry(k200mV, 6), entry(k100mV, 7), kEnd};
constexpr tAIRangeEntry kListE[] = {entry(k10V, 3), entry(k5V, 2), entry(k2V, 1), entry(k1V, 0), kEnd};

enum tRanges : uint8_t { kRangesA, kRangesB, kRangesC, kRangesD, kRangesE };
constexpr tAIRangeHolder kHolders[] = {{0, kListA}, {0, kListB}, {0, kListC}, {0, kListD}, {0, kListE}};
constexpr tAIFrontEndCaps kFrontEnds[] = {
    {{}, &kHolders[0]}, {{}, &kHolders[1]}, {{}, &kHolders[2]}, {{}, &kHolders[3]}, {{}, &kHolders[4]}};
// The front end the QTM3 AI subsystem creates by name: the Onyx family's
// own and the Garnet one; the simultaneous-sampling families (Quartz,
// Jasper, Beryl) name none (empty), and the student device has no local AI
// path (null).
enum tFrontEndName : uint8_t { kNoFrontEndName, kEmptyFrontEndName, kOnyxFrontEnd, kGarnetFrontEnd };
constexpr const char* kFrontEndNames[] = {nullptr, "", "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive",
                                          "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive"};
constexpr size_t kFrontEndNameCount = sizeof kFrontEndNames / sizeof kFrontEndNames[0];
constexpr size_t kRangeListCount = sizeof kFrontEnds / sizeof kFrontEnds[0];

constexpr auto buildAISubsystems() {
  std::array<std::array<tAISubsystemCaps, kRangeListCount>, kFrontEndNameCount> tables{};
  for (size_t n = 0; n < kFrontEndNameCount; ++n)
    for (size_t r = 0; r < kRangeListCount; ++r) tables[n][r] = {kFrontEndNames[n], &kFrontEnds[r]};
  return tables;
}
constexpr auto kAISubsystems = buildAISubsystems();
constexpr auto buildAICaps() {
  std::array<std::array<tAICaps, kRangeListCount>, kFrontEndNameCount> tables{};
  for (size_t n = 0; n < kFrontEndNameCount; ++n)
    for (size_t r = 0; r < kRangeListCount; ++r) tables[n][r] = {0, &kAISubsystems[n][r], nullptr};
  return tables;
}
constexpr auto kAICaps = buildAICaps();

// --- families, buses and the blocks shared per kind ---------------------------
enum tFamily : uint8_t { kOnyx, kQuartz, kJasper, kGarnet, kBeryl };
constexpr uint32_t kFamilyTags[] = {fourCharacterCode("onyx"), fourCharacterCode("qrtz"), fourCharacterCode("jspr"),
                                    fourCharacterCode("grnt"), fourCharacterCode("bryl")};
constexpr tBoardBlock kBoardBlocks[] = {{kOnyx}, {kQuartz}, {kJasper}, {kGarnet}, {kBeryl}};

enum tBus : uint8_t { kUSB, kPCIe, kPXIe };
tBusDescriptor gBuses[] = {{kBusKindUSB}, {kBusKindPCIe}, {kBusKindPXIe}};
tStreamBlock gStreamBlocks[] = {{0}, {0}};  // USB, bridge boards

// The channel counts are not part of the list; the Garnet boards group their
// outputs in banks of four.
constexpr tAOCaps kAOCaps{};
constexpr tAOCaps kGarnetAOCaps{0, 4, 0};
constexpr tCDIOCaps kCDIOCaps{};
constexpr tUSBBlock kUSBBlock{};
constexpr tStudentBlock kStudentBlock{};
constexpr uint32_t kStudentRanges[] = {0};

// --- EEPROMs ----------------------------------------------------------------------
constexpr const char* kEEPROMSupervisor = "nVQTESSL100::tEEPROMSupervisor";
enum tEEPROM : uint8_t {
  kEeprom3Of2048, kEeprom3Of4096, kEeprom4Of1M, kEeprom4Of4M, kEeprom9Of2048, kEeprom10Of4M, kEeprom11Of4096
};
constexpr tEEPROMDescriptor kEEPROMs[] = {
    {kEEPROMSupervisor, 3, 2048},     {kEEPROMSupervisor, 3, 4096},     {kEEPROMSupervisor, 4, 1048576},
    {kEEPROMSupervisor, 4, 4194304},  {kEEPROMSupervisor, 9, 2048},     {kEEPROMSupervisor, 10, 4194304},
    {kEEPROMSupervisor, 11, 4096},
};

// --- FPGA images (the Garnet and Beryl boards load theirs from flash and
// carry only the version the module expects) ----------------------------------------
enum tFPGA : uint8_t { kNoFPGA, kGarnetFPGA, kBerylFPGA, kQuartz32MSFPGA, kQuartz64MSFPGA, kQuartz128MSFPGA, kJasperFPGA };
constexpr tFPGARecord kFPGAs[] = {
    {"", 0},
    {"", 0x01040002},
    {"", 0x01020005},
    {"yeousb/vqusbQuartzFPGA_32MS.bin", 0},
    {"yeousb/vqusbQuartzFPGA_64MS.bin", 0},
    {"yeousb/vqusbQuartzFPGA_128MS.bin", 0},
    {"yeousb/vqusbJasperFPGA.bin", 0},
};

// --- routable registrars (0x101: the board has a trigger bus) ------------------------
enum tRegistrar : uint8_t {
  kEduLAB, kOnyxTIBL, kQuartzTIBL, kGarnetSinglePFIPortTIBL, kOnyxPXI, kQuartzPXI, kBerylPXI,
  kGarnetSinglePFIPortPXI, kGarnetTwoPFIPortPXI, kQuartzUSBNoTIBL, kOnyxNoTIBL, kQuartzUSB_TIBL
};
constexpr tRoutingRecord kRoutings[] = {
    {"nVQTESSL100::tEduLABRoutableRegistrar", 0x100, nullptr},
    {"nVQTESSL100::tOnyxTIBLRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tQuartzTIBLRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tGarnetSinglePFIPortTIBLRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tOnyxPXIRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tQuartzPXIRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tBerylPXIRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tGarnetSinglePFIPortPXIRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tGarnetTwoPFIPortPXIRoutableRegistrar", 0x101, nullptr},
    {"nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar", 0x100, nullptr},
    {"nVQTESSL100::tOnyxNoTIBLRoutableRegistrar", 0x100, nullptr},
    {"nVQTESSL100::tQuartzUSB_TIBLRoutableRegistrar", 0x101, nullptr},
};

// --- digital ports: port 0 (its line count per board) and the PFI port --------------
constexpr const char* kPort0Supervisor = "nVQTESSL100::tQTM3CDIOImmedDigSupervisor";
constexpr const char* kPort0UserSupervisor = "nVQTESSL100::tQTM3CDIOUserImmedDigSupervisor";
constexpr const char* kPFISupervisor = "nVQTESSL100::tQTM3PFIDigSupervisor";

constexpr tDigitalPortRecord port(uint32_t lines, const char* supervisor, const char* userSupervisor) {
  return {1, lines, 2, 0, supervisor, {}, {}, userSupervisor, {}, {}};
}
constexpr tDigitalPortRecord kPFIPort = port(8, kPFISupervisor, "");
// Bridge boards serve port 0 to users as well; USB boards do not.
constexpr tDigitalPortRecord kPort0s[] = {
    port(32, kPort0Supervisor, kPort0UserSupervisor), port(8, kPort0Supervisor, kPort0UserSupervisor),
    port(4, kPort0Supervisor, kPort0UserSupervisor),  port(2, kPort0Supervisor, kPort0UserSupervisor),
    port(32, kPort0Supervisor, ""),                   port(8, kPort0Supervisor, ""),
};
constexpr const tDigitalPortRecord* kPortLists[][3] = {
    {&kPort0s[0], &kPFIPort, nullptr}, {&kPort0s[1], &kPFIPort, nullptr}, {&kPort0s[2], &kPFIPort, nullptr},
    {&kPort0s[3], &kPFIPort, nullptr}, {&kPort0s[4], &kPFIPort, nullptr}, {&kPort0s[5], &kPFIPort, nullptr},
    {&kPFIPort, nullptr, nullptr},
};
constexpr tDigitalPorts kDigitalPorts[] = {
    {kPortLists[0], 0, 2}, {kPortLists[1], 0, 2}, {kPortLists[2], 0, 2}, {kPortLists[3], 0, 2},
    {kPortLists[4], 0, 2}, {kPortLists[5], 0, 2}, {kPortLists[6], 0, 1},
};
constexpr const tDigitalPorts* digitalPorts(uint32_t port0Lines, tBus bus) {
  if (port0Lines == 0) return &kDigitalPorts[6];  // the PFI port alone
  size_t usb = bus == kUSB ? 4 : 0;
  switch (port0Lines) {
    case 32: return &kDigitalPorts[usb + 0];
    case 4: return &kDigitalPorts[2];
    case 2: return &kDigitalPorts[3];
    default: return &kDigitalPorts[usb + 1];
  }
}

// --- the rows ----------------------------------------------------------------------
struct tProductRow {
  const char* model;
  uint32_t productId;
  tFamily family;
  tBus bus;
  uint32_t flags;
  uint32_t classWord;
  bool hasAO;
  tRegistrar registrar;
  tEEPROM eeprom;
  tFPGA fpga;
  tRanges ranges;
  uint32_t port0Lines;  // 0: no port 0
  const char* pinoutTopic;
  bool student = false;
};

// clang-format off
constexpr tProductRow kRows[] = {
    // model, product id, family, bus, flags, class word, AO, registrar, EEPROM, FPGA, AI ranges, port 0 lines, pinout topic
    {"eduLAB", 0x6001, kOnyx, kUSB, 0x101, 0x17, true, kEduLAB, kEeprom9Of2048, kNoFPGA, kRangesA, 0, "Device_Pinouts::eduLAB_pinout.html", true},
    {"PCIe-K101", 0x7101C4C4, kOnyx, kPCIe, 0x101, 0x19, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K101_Pinout.html"},
    {"PCIe-K102", 0x7102C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K102_Pinout.html"},
    {"PCIe-K103", 0x7103C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K103_Pinout.html"},
    {"PCIe-K111", 0x7111C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K111_Pinout.html"},
    {"PCIe-K112", 0x7112C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K112_Pinout.html"},
    {"PCIe-K114", 0x7114C4C4, kJasper, kPCIe, 0x101, 0x19, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K114_Pinout.html"},
    {"PCIe-K116", 0x7116C4C4, kJasper, kPCIe, 0x001, 0x19, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K116_Pinout.html"},
    {"PCIe-K121", 0x7121C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K121_Pinout.html"},
    {"PCIe-K122", 0x7122C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "Device_Pinouts::K122_Pinout.html"},
    {"PCIe-K131", 0x7131C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K131_Pinout.html"},
    {"PCIe-K132", 0x7132C4C4, kOnyx, kPCIe, 0x101, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "Device_Pinouts::K132_Pinout.html"},
    {"PCIe-K141", 0x7141C4C4, kQuartz, kPCIe, 0x101, 0x19, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K141_Pinout.html"},
    {"PCIe-K143", 0x7143C4C4, kQuartz, kPCIe, 0x101, 0x19, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K143_Pinout.html"},
    {"PCIe-K171", 0x7171C4C4, kGarnet, kPCIe, 0x101, 0x05, true, kGarnetSinglePFIPortTIBL, kEeprom10Of4M, kGarnetFPGA, kRangesD, 2, "Device_Pinouts::K171_Pinout.html"},
    {"PXIe-K103", 0x8103C4C4, kOnyx, kPXIe, 0x001, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K103_Pinout.html"},
    {"PXIe-K111", 0x8111C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K111_Pinout.html"},
    {"PXIe-K112", 0x8112C4C4, kOnyx, kPXIe, 0x001, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K112_Pinout.html"},
    {"PXIe-K113", 0x8113C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K113_Pinout.html"},
    {"PXIe-K115", 0x8115C4C4, kQuartz, kPXIe, 0x001, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K115_Pinout.html"},
    {"PXIe-K116", 0x8116C4C4, kJasper, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K116_Pinout.html"},
    {"PXIe-K123", 0x8123C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K123_Pinout.html"},
    {"PXIe-K124", 0x8124C4C4, kQuartz, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K124_Pinout.html"},
    {"PXIe-K125", 0x8125C4C4, kQuartz, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K125_Pinout.html"},
    {"PXIe-K131", 0x8131C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K131_Pinout.html"},
    {"PXIe-K132", 0x8132C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "Device_Pinouts::K132_Pinout.html"},
    {"PXIe-K133", 0x8133C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K133_Pinout.html"},
    {"PXIe-K134", 0x8134C4C4, kQuartz, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K134_Pinout.html"},
    {"PXIe-K135", 0x8135C4C4, kQuartz, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K135_Pinout.html"},
    {"PXIe-K142", 0x8142C4C4, kOnyx, kPXIe, 0x101, 0x19, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K142_Pinout.html"},
    {"PXIe-K143", 0x8143C4C4, kQuartz, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K143_Pinout.html"},
    {"PXIe-K144", 0x8144C4C4, kQuartz, kPXIe, 0x101, 0x19, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K144_Pinout.html"},
    {"PXIe-K151", 0x8151C4C4, kBeryl, kPXIe, 0x101, 0x19, true, kBerylPXI, kEeprom4Of4M, kBerylFPGA, kRangesE, 8, "Device_Pinouts::K151_Pinout.html"},
    {"PXIe-K161", 0x8161C4C4, kBeryl, kPXIe, 0x101, 0x19, true, kBerylPXI, kEeprom4Of4M, kBerylFPGA, kRangesE, 8, "Device_Pinouts::K161_Pinout.html"},
    {"PXIe-K171", 0x8171C4C4, kGarnet, kPXIe, 0x101, 0x05, true, kGarnetSinglePFIPortPXI, kEeprom10Of4M, kGarnetFPGA, kRangesD, 2, "Device_Pinouts::K171_Pinout.html"},
    {"PXIe-K172", 0x8172C4C4, kGarnet, kPXIe, 0x101, 0x05, true, kGarnetTwoPFIPortPXI, kEeprom10Of4M, kGarnetFPGA, kRangesD, 4, "Device_Pinouts::K172_Pinout.html"},
    {"VQ Simulated DAQ Device", 0x2073696D, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, ""},
    {"USB-K111 (BNC)", 0x6002, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "K111USB_BNC_Pinout.html"},
    {"USB-K111 (OEM)", 0x6003, kOnyx, kUSB, 0x001, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "none.html"},
    {"USB-K111", 0x6004, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "K111USBPinout.html"},
    {"USB-K112 (BNC)", 0x6005, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "K112USB_BNC_Pinout.html"},
    {"USB-K112 (OEM)", 0x6006, kOnyx, kUSB, 0x001, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "none.html"},
    {"USB-K112", 0x6007, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "K112USBPinout.html"},
    {"USB-K112 (TIBL) (OEM)", 0x6008, kOnyx, kUSB, 0x001, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "none.html"},
    {"USB-K112 (TIBL)", 0x6009, kOnyx, kUSB, 0x001, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "K112USBPinout.html"},
    {"USB-K114 (BNC)", 0x600A, kJasper, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom11Of4096, kJasperFPGA, kRangesC, 8, "K114USB_BNC_Pinout.html"},
    {"USB-K114", 0x600B, kJasper, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom11Of4096, kJasperFPGA, kRangesC, 8, "K114USBPinout.html"},
    {"USB-K116", 0x600C, kJasper, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom11Of4096, kJasperFPGA, kRangesC, 8, "K116USBPinout.html"},
    {"USB-K121", 0x600D, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K121USBPinout.html"},
    {"USB-K122", 0x600E, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K122USBPinout.html"},
    {"USB-K122 (TIBL)", 0x600F, kOnyx, kUSB, 0x001, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K122USBPinout.html"},
    {"USB-K124 (128 MS)", 0x6010, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (128 MS) (TIBL)", 0x6011, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (32 MS) (BNC)", 0x6012, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K124USB_BNC_Pinout.html"},
    {"USB-K124 (32 MS) (OEM)", 0x6013, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "none.html"},
    {"USB-K124 (32 MS)", 0x6014, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (32 MS) (TIBL) (OEM)", 0x6015, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "none.html"},
    {"USB-K124 (32 MS) (TIBL)", 0x6016, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (64 MS)", 0x6017, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (64 MS) (TIBL)", 0x6018, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K131 (BNC)", 0x6019, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K131USB_BNC_Pinout.html"},
    {"USB-K131 (Mass Termination)", 0x601A, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K131USBmasstermPinout.html"},
    {"USB-K131 (OEM)", 0x601B, kOnyx, kUSB, 0x001, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "none.html"},
    {"USB-K131", 0x601C, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K131USBPinout.html"},
    {"USB-K132 (BNC)", 0x601D, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USB_BNC_Pinout.html"},
    {"USB-K132 (Mass Termination)", 0x601E, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBmasstermPinout.html"},
    {"USB-K132 (OEM)", 0x601F, kOnyx, kUSB, 0x001, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "none.html"},
    {"USB-K132", 0x6020, kOnyx, kUSB, 0x101, 0x19, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBPinout.html"},
    {"USB-K132 (TIBL) (MT)", 0x6021, kOnyx, kUSB, 0x001, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBmasstermPinout.html"},
    {"USB-K132 (TIBL)", 0x6022, kOnyx, kUSB, 0x001, 0x19, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBPinout.html"},
    {"USB-K134 (128 MS)", 0x6023, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (128 MS) (TIBL)", 0x6024, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (32 MS)", 0x6025, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (32 MS) (TIBL)", 0x6026, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (64 MS) (BNC)", 0x6027, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USB_BNC_Pinout.html"},
    {"USB-K134 (64 MS) (Mass Termination)", 0x6028, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBmasstermPinout.html"},
    {"USB-K134 (64 MS) (OEM)", 0x6029, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "none.html"},
    {"USB-K134 (64 MS)", 0x602A, kQuartz, kUSB, 0x101, 0x19, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (64 MS) (TIBL) (MT)", 0x602B, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBmasstermPinout.html"},
    {"USB-K134 (64 MS) (TIBL)", 0x602C, kQuartz, kUSB, 0x001, 0x19, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBPinout.html"},
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == tCapsList::kRecordCount);

constexpr tFrontEndName frontEndName(const tProductRow& row) {
  if (row.student) return kNoFrontEndName;
  switch (row.family) {
    case kOnyx: return kOnyxFrontEnd;
    case kGarnet: return kGarnetFrontEnd;
    default: return kEmptyFrontEndName;
  }
}

constexpr tProductCapsRecord productRecord(const tProductRow& row) {
  tProductCapsRecord record{};
  record.modelName = row.model;
  record.productId = row.productId;
  record.chipTag = fourCharacterCode("qtm3");
  record.productTag = fourCharacterCode(" tsl");
  record.familyTag = kFamilyTags[row.family];
  record.flags = row.flags;
  record.classWord = row.classWord;
  record.word20 = 1;
  record.word24 = 0;
  record.pinoutTopic = row.pinoutTopic;
  record.streamBlock = &gStreamBlocks[row.bus == kUSB ? 0 : 1];
  record.aiCaps = &kAICaps[frontEndName(row)][row.ranges];
  record.aoCaps = !row.hasAO ? nullptr : row.family == kGarnet ? &kGarnetAOCaps : &kAOCaps;
  record.dioPorts = digitalPorts(row.port0Lines, row.bus);
  record.eeprom = &kEEPROMs[row.eeprom];
  record.boardBlock = &kBoardBlocks[row.family];
  record.routing = &kRoutings[row.registrar];
  record.cdioCaps = row.student ? nullptr : &kCDIOCaps;
  record.usbBlock = row.bus == kUSB ? &kUSBBlock : nullptr;
  record.fpga = row.fpga == kNoFPGA ? nullptr : &kFPGAs[row.fpga];
  record.studentBlock = row.student ? &kStudentBlock : nullptr;
  record.studentRanges = row.student ? kStudentRanges : nullptr;
  record.reserved = nullptr;
  record.bus = &gBuses[row.bus];
  return record;
}

constexpr auto buildRecords() {
  std::array<tProductCapsRecord, tCapsList::kRecordCount> records{};
  for (size_t i = 0; i < records.size(); ++i) records[i] = productRecord(kRows[i]);
  return records;
}
constexpr auto kRecords = buildRecords();

constexpr auto buildList() {
  std::array<const tProductCapsRecord*, tCapsList::kRecordCount> list{};
  for (size_t i = 0; i < list.size(); ++i) list[i] = &kRecords[i];
  return list;
}
constexpr auto kList = buildList();

constexpr bool idsUnique() {
  for (size_t i = 0; i < kRecords.size(); ++i)
    for (size_t j = i + 1; j < kRecords.size(); ++j)
      if (kRecords[i].productId == kRecords[j].productId) return false;
  return true;
}
static_assert(idsUnique(), "product ids must be unique");

}  // namespace

std::span<const tProductCapsRecord* const> productRecordList() { return kList; }
