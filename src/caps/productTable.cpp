// The product capability list as data: one row per board, and the shared
// tables the rows name. The rows are turned into the constant records at
// compile time (productRecord below), so a record is one line here; the
// inner tables that differ per board (AI front end, AO, digital block,
// board block and calibration) are made from the row by the rules beside
// them, one table per row.
//
// Product ids: the PCIe and PXIe boards report 0xC4C4 as device id and their
// subsystem id beside it, which forms (subsystem id << 16) | 0xC4C4; the
// subsystem ids are 0x7nnn for PCIe and 0x8nnn for PXIe, nnn the model
// number. The USB boards report their USB product id (0x6001 on, in list
// order); the simulated device reports the simulation marker " sim".
#include <array>
#include <iterator>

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
// The front end the QTM3 AI subsystem creates by name: the Onyx family's
// own and the Garnet one; the simultaneous-sampling families (Quartz,
// Jasper, Beryl) name none (empty), and the student device has no local AI
// path (null).
enum tFrontEndName : uint8_t { kNoFrontEndName, kEmptyFrontEndName, kOnyxFrontEnd, kGarnetFrontEnd };
constexpr const char* kFrontEndNames[] = {nullptr, "", "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive",
                                          "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive"};

// The settling times of the simultaneous-sampling front ends, in time unit
// 2: after a range change, after switching to an internal source, after
// switching to differential mode, after a mode-code change.
constexpr uint32_t kSettlingTimes[] = {20000, 100000, 100000, 10000};
// Scanning front ends pair channel c with c + 8 for differential
// measurement; simultaneous front ends with more than eight channels switch
// them in groups of eight.
constexpr uint32_t kPairingOffset = 8;
constexpr uint32_t kGroupSize = 8;

// --- analog triggers ------------------------------------------------------------------
constexpr const char* kAnalogTriggerTerminals[] = {"APFI0", "APFI1", nullptr};
constexpr tAnalogTriggerCaps kAnalogTrigger{0, 0, kAnalogTriggerTerminals, 250000, 0};

// --- families, buses and the blocks shared per kind ---------------------------
enum tFamily : uint8_t { kOnyx, kQuartz, kJasper, kGarnet, kBeryl };
constexpr uint32_t kFamilyTags[] = {fourCharacterCode("onyx"), fourCharacterCode("qrtz"), fourCharacterCode("jspr"),
                                    fourCharacterCode("grnt"), fourCharacterCode("bryl")};

// USB boards stream through their first bulk pipe (IN 0x81), are written
// through the second (OUT 0x03) and report events on the interrupt pipe
// (IN 0x82); a device that does not describe its DMA endpoints gets the
// two default ones.
constexpr tDefaultEndpoint kDefaultEndpoint1{1};
constexpr tDefaultEndpoint kDefaultEndpoint2{2};
constexpr const tDefaultEndpoint* kDefaultEndpoints[] = {&kDefaultEndpoint1, &kDefaultEndpoint2, nullptr};
enum tBus : uint8_t { kUSB, kPCIe, kPXIe };
tBusDescriptor gBuses[] = {
    {kBusKindUSB, {0x81, 0x03, 0x82}, kDefaultEndpoints}, {kBusKindPCIe, {}, nullptr}, {kBusKindPXIe, {}, nullptr}};
tStreamBlock gStreamBlocks[] = {{0}, {0}};  // USB, bridge boards

// Every QTM3 engine has four general-purpose counters.
constexpr tCounterCaps kCounters{4};

// The Garnet boards group their outputs in banks of four. AO samples are 16
// bits wide; no AO channel names a terminal of its own.
constexpr uint32_t kGarnetChannelsPerBank = 4;
constexpr uint32_t kAOSampleBytes = 2;
constexpr const char* kNoTerminals[] = {nullptr};
constexpr tCDIOCaps kCDIOCaps{};
constexpr tUSBBlock kUSBBlock{};
constexpr tStudentBlock kStudentBlock{};
constexpr uint32_t kStudentRanges[] = {0};

// --- calibration --------------------------------------------------------------------
// A calibration area holds N AI blocks and then one 49-byte block per AO
// channel; the same offset also starts an array of 4 x N bytes, so the
// bytes after the AI blocks are the longer of the two. The per-board table
// keeps its indexed rows in its first 14 bytes and then one 4-byte initial
// code per AO channel, room for eight at least.
constexpr uint32_t kAOCalibrationBlockBytes = 49;
constexpr uint32_t kAIOffsetBytesPerBlock = 4;
constexpr uint32_t kBoardTableHead = 14;
constexpr uint32_t kInitialCodeBytes = 4;
constexpr uint32_t kBoardTableMinimumCodes = 8;
constexpr uint32_t kNoSensor = 0, kBridgeSensor = 1, kAD7814 = 2, kADT75 = 4;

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
// The port list of a board: port 0 (by its line count and bus) and the PFI
// port, or the PFI port alone.
constexpr const tDigitalPortRecord* const* portList(uint32_t port0Lines, tBus bus) {
  if (port0Lines == 0) return kPortLists[6];
  size_t usb = bus == kUSB ? 4 : 0;
  switch (port0Lines) {
    case 32: return kPortLists[usb + 0];
    case 4: return kPortLists[2];
    case 2: return kPortLists[3];
    default: return kPortLists[usb + 1];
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
  uint32_t aiChannels;
  uint32_t aoChannels;  // 0: no analog output
  bool analogTrigger;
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
    // model, product id, family, bus, flags, class word, AI channels, AO channels, analog trigger, registrar, EEPROM, FPGA,
    // AI ranges, port 0 lines, pinout topic
    {"eduLAB", 0x6001, kOnyx, kUSB, 0x101, 0x17, 2, 2, false, kEduLAB, kEeprom9Of2048, kNoFPGA, kRangesA, 0, "Device_Pinouts::eduLAB_pinout.html", true},
    {"PCIe-K101", 0x7101C4C4, kOnyx, kPCIe, 0x101, 0x19, 16, 0, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K101_Pinout.html"},
    {"PCIe-K102", 0x7102C4C4, kOnyx, kPCIe, 0x101, 0x19, 16, 2, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K102_Pinout.html"},
    {"PCIe-K103", 0x7103C4C4, kOnyx, kPCIe, 0x101, 0x19, 32, 4, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K103_Pinout.html"},
    {"PCIe-K111", 0x7111C4C4, kOnyx, kPCIe, 0x101, 0x19, 16, 2, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K111_Pinout.html"},
    {"PCIe-K112", 0x7112C4C4, kOnyx, kPCIe, 0x101, 0x19, 32, 4, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K112_Pinout.html"},
    {"PCIe-K114", 0x7114C4C4, kJasper, kPCIe, 0x101, 0x19, 8, 2, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K114_Pinout.html"},
    {"PCIe-K116", 0x7116C4C4, kJasper, kPCIe, 0x001, 0x19, 8, 2, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K116_Pinout.html"},
    {"PCIe-K121", 0x7121C4C4, kOnyx, kPCIe, 0x101, 0x19, 16, 2, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K121_Pinout.html"},
    {"PCIe-K122", 0x7122C4C4, kOnyx, kPCIe, 0x101, 0x19, 32, 4, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "Device_Pinouts::K122_Pinout.html"},
    {"PCIe-K131", 0x7131C4C4, kOnyx, kPCIe, 0x101, 0x19, 16, 2, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K131_Pinout.html"},
    {"PCIe-K132", 0x7132C4C4, kOnyx, kPCIe, 0x101, 0x19, 32, 4, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "Device_Pinouts::K132_Pinout.html"},
    {"PCIe-K141", 0x7141C4C4, kQuartz, kPCIe, 0x101, 0x19, 8, 2, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K141_Pinout.html"},
    {"PCIe-K143", 0x7143C4C4, kQuartz, kPCIe, 0x101, 0x19, 8, 2, true, kQuartzTIBL, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K143_Pinout.html"},
    {"PCIe-K171", 0x7171C4C4, kGarnet, kPCIe, 0x101, 0x05, 8, 32, false, kGarnetSinglePFIPortTIBL, kEeprom10Of4M, kGarnetFPGA, kRangesD, 2, "Device_Pinouts::K171_Pinout.html"},
    {"PXIe-K103", 0x8103C4C4, kOnyx, kPXIe, 0x001, 0x19, 32, 4, false, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K103_Pinout.html"},
    {"PXIe-K111", 0x8111C4C4, kOnyx, kPXIe, 0x101, 0x19, 16, 2, false, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "Device_Pinouts::K111_Pinout.html"},
    {"PXIe-K112", 0x8112C4C4, kOnyx, kPXIe, 0x001, 0x19, 32, 4, false, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "Device_Pinouts::K112_Pinout.html"},
    {"PXIe-K113", 0x8113C4C4, kOnyx, kPXIe, 0x101, 0x19, 16, 2, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K113_Pinout.html"},
    {"PXIe-K115", 0x8115C4C4, kQuartz, kPXIe, 0x001, 0x19, 16, 4, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K115_Pinout.html"},
    {"PXIe-K116", 0x8116C4C4, kJasper, kPXIe, 0x101, 0x19, 8, 2, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K116_Pinout.html"},
    {"PXIe-K123", 0x8123C4C4, kOnyx, kPXIe, 0x101, 0x19, 16, 2, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K123_Pinout.html"},
    {"PXIe-K124", 0x8124C4C4, kQuartz, kPXIe, 0x101, 0x19, 4, 2, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K124_Pinout.html"},
    {"PXIe-K125", 0x8125C4C4, kQuartz, kPXIe, 0x101, 0x19, 16, 4, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K125_Pinout.html"},
    {"PXIe-K131", 0x8131C4C4, kOnyx, kPXIe, 0x101, 0x19, 16, 2, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K131_Pinout.html"},
    {"PXIe-K132", 0x8132C4C4, kOnyx, kPXIe, 0x101, 0x19, 32, 4, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "Device_Pinouts::K132_Pinout.html"},
    {"PXIe-K133", 0x8133C4C4, kOnyx, kPXIe, 0x101, 0x19, 16, 2, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K133_Pinout.html"},
    {"PXIe-K134", 0x8134C4C4, kQuartz, kPXIe, 0x101, 0x19, 4, 2, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K134_Pinout.html"},
    {"PXIe-K135", 0x8135C4C4, kQuartz, kPXIe, 0x101, 0x19, 16, 4, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K135_Pinout.html"},
    {"PXIe-K142", 0x8142C4C4, kOnyx, kPXIe, 0x101, 0x19, 16, 2, true, kOnyxPXI, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "Device_Pinouts::K142_Pinout.html"},
    {"PXIe-K143", 0x8143C4C4, kQuartz, kPXIe, 0x101, 0x19, 8, 2, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 8, "Device_Pinouts::K143_Pinout.html"},
    {"PXIe-K144", 0x8144C4C4, kQuartz, kPXIe, 0x101, 0x19, 16, 4, true, kQuartzPXI, kEeprom4Of1M, kNoFPGA, kRangesC, 32, "Device_Pinouts::K144_Pinout.html"},
    {"PXIe-K151", 0x8151C4C4, kBeryl, kPXIe, 0x101, 0x19, 16, 2, true, kBerylPXI, kEeprom4Of4M, kBerylFPGA, kRangesE, 8, "Device_Pinouts::K151_Pinout.html"},
    {"PXIe-K161", 0x8161C4C4, kBeryl, kPXIe, 0x101, 0x19, 32, 2, true, kBerylPXI, kEeprom4Of4M, kBerylFPGA, kRangesE, 8, "Device_Pinouts::K161_Pinout.html"},
    {"PXIe-K171", 0x8171C4C4, kGarnet, kPXIe, 0x101, 0x05, 8, 32, false, kGarnetSinglePFIPortPXI, kEeprom10Of4M, kGarnetFPGA, kRangesD, 2, "Device_Pinouts::K171_Pinout.html"},
    {"PXIe-K172", 0x8172C4C4, kGarnet, kPXIe, 0x101, 0x05, 8, 64, false, kGarnetTwoPFIPortPXI, kEeprom10Of4M, kGarnetFPGA, kRangesD, 4, "Device_Pinouts::K172_Pinout.html"},
    {"VQ Simulated DAQ Device", 0x2073696D, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, ""},
    {"USB-K111 (BNC)", 0x6002, kOnyx, kUSB, 0x101, 0x19, 16, 2, false, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "K111USB_BNC_Pinout.html"},
    {"USB-K111 (OEM)", 0x6003, kOnyx, kUSB, 0x001, 0x19, 16, 2, false, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "none.html"},
    {"USB-K111", 0x6004, kOnyx, kUSB, 0x101, 0x19, 16, 2, false, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 8, "K111USBPinout.html"},
    {"USB-K112 (BNC)", 0x6005, kOnyx, kUSB, 0x101, 0x19, 32, 4, false, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "K112USB_BNC_Pinout.html"},
    {"USB-K112 (OEM)", 0x6006, kOnyx, kUSB, 0x001, 0x19, 32, 4, false, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "none.html"},
    {"USB-K112", 0x6007, kOnyx, kUSB, 0x101, 0x19, 32, 4, false, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "K112USBPinout.html"},
    {"USB-K112 (TIBL) (OEM)", 0x6008, kOnyx, kUSB, 0x001, 0x19, 32, 4, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "none.html"},
    {"USB-K112 (TIBL)", 0x6009, kOnyx, kUSB, 0x001, 0x19, 32, 4, false, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesB, 32, "K112USBPinout.html"},
    {"USB-K114 (BNC)", 0x600A, kJasper, kUSB, 0x101, 0x19, 8, 2, true, kQuartzUSBNoTIBL, kEeprom11Of4096, kJasperFPGA, kRangesC, 8, "K114USB_BNC_Pinout.html"},
    {"USB-K114", 0x600B, kJasper, kUSB, 0x101, 0x19, 8, 2, true, kQuartzUSBNoTIBL, kEeprom11Of4096, kJasperFPGA, kRangesC, 8, "K114USBPinout.html"},
    {"USB-K116", 0x600C, kJasper, kUSB, 0x101, 0x19, 8, 2, true, kQuartzUSBNoTIBL, kEeprom11Of4096, kJasperFPGA, kRangesC, 8, "K116USBPinout.html"},
    {"USB-K121", 0x600D, kOnyx, kUSB, 0x101, 0x19, 16, 2, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K121USBPinout.html"},
    {"USB-K122", 0x600E, kOnyx, kUSB, 0x101, 0x19, 32, 4, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K122USBPinout.html"},
    {"USB-K122 (TIBL)", 0x600F, kOnyx, kUSB, 0x001, 0x19, 32, 4, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K122USBPinout.html"},
    {"USB-K124 (128 MS)", 0x6010, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (128 MS) (TIBL)", 0x6011, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (32 MS) (BNC)", 0x6012, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K124USB_BNC_Pinout.html"},
    {"USB-K124 (32 MS) (OEM)", 0x6013, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "none.html"},
    {"USB-K124 (32 MS)", 0x6014, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (32 MS) (TIBL) (OEM)", 0x6015, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "none.html"},
    {"USB-K124 (32 MS) (TIBL)", 0x6016, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (64 MS)", 0x6017, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K124 (64 MS) (TIBL)", 0x6018, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K124USBPinout.html"},
    {"USB-K131 (BNC)", 0x6019, kOnyx, kUSB, 0x101, 0x19, 16, 2, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K131USB_BNC_Pinout.html"},
    {"USB-K131 (Mass Termination)", 0x601A, kOnyx, kUSB, 0x101, 0x19, 16, 2, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K131USBmasstermPinout.html"},
    {"USB-K131 (OEM)", 0x601B, kOnyx, kUSB, 0x001, 0x19, 16, 2, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "none.html"},
    {"USB-K131", 0x601C, kOnyx, kUSB, 0x101, 0x19, 16, 2, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 8, "K131USBPinout.html"},
    {"USB-K132 (BNC)", 0x601D, kOnyx, kUSB, 0x101, 0x19, 32, 4, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USB_BNC_Pinout.html"},
    {"USB-K132 (Mass Termination)", 0x601E, kOnyx, kUSB, 0x101, 0x19, 32, 4, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBmasstermPinout.html"},
    {"USB-K132 (OEM)", 0x601F, kOnyx, kUSB, 0x001, 0x19, 32, 4, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "none.html"},
    {"USB-K132", 0x6020, kOnyx, kUSB, 0x101, 0x19, 32, 4, true, kOnyxNoTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBPinout.html"},
    {"USB-K132 (TIBL) (MT)", 0x6021, kOnyx, kUSB, 0x001, 0x19, 32, 4, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBmasstermPinout.html"},
    {"USB-K132 (TIBL)", 0x6022, kOnyx, kUSB, 0x001, 0x19, 32, 4, true, kOnyxTIBL, kEeprom3Of2048, kNoFPGA, kRangesD, 32, "K132USBPinout.html"},
    {"USB-K134 (128 MS)", 0x6023, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (128 MS) (TIBL)", 0x6024, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz128MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (32 MS)", 0x6025, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (32 MS) (TIBL)", 0x6026, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz32MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (64 MS) (BNC)", 0x6027, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USB_BNC_Pinout.html"},
    {"USB-K134 (64 MS) (Mass Termination)", 0x6028, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBmasstermPinout.html"},
    {"USB-K134 (64 MS) (OEM)", 0x6029, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "none.html"},
    {"USB-K134 (64 MS)", 0x602A, kQuartz, kUSB, 0x101, 0x19, 4, 2, true, kQuartzUSBNoTIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBPinout.html"},
    {"USB-K134 (64 MS) (TIBL) (MT)", 0x602B, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBmasstermPinout.html"},
    {"USB-K134 (64 MS) (TIBL)", 0x602C, kQuartz, kUSB, 0x001, 0x19, 4, 2, true, kQuartzUSB_TIBL, kEeprom3Of4096, kQuartz64MSFPGA, kRangesC, 8, "K134USBPinout.html"},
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
constexpr bool simultaneous(const tProductRow& row) {
  return row.family == kQuartz || row.family == kJasper || row.family == kBeryl;
}
// One converter per channel on the simultaneous-sampling boards, one behind
// a multiplexer elsewhere.
constexpr uint32_t converterCount(const tProductRow& row) { return simultaneous(row) ? row.aiChannels : 1; }

constexpr tAIFrontEndCaps frontEndOf(const tProductRow& row) {
  tAIFrontEndCaps caps{};
  if (simultaneous(row)) {
    for (size_t i = 0; i < std::size(kSettlingTimes); ++i) caps.words[i] = kSettlingTimes[i];
    if (row.aiChannels > kGroupSize) {
      caps.words[8] = 1;
      caps.words[9] = kGroupSize;
    }
  } else if (!row.student) {
    caps.words[4] = 1;
    caps.words[5] = kPairingOffset;
  }
  caps.words[7] = row.aiChannels;
  caps.ranges = &kHolders[row.ranges];
  return caps;
}

constexpr tAOCaps aoCapsOf(const tProductRow& row) {
  return {row.aoChannels, row.family == kGarnet ? kGarnetChannelsPerBank : 0, 0, kAOSampleBytes, kNoTerminals};
}

constexpr tDigitalPorts digitalPortsOf(const tProductRow& row) {
  const uint32_t records = row.port0Lines == 0 ? 1 : 2;
  // The accessory-control lines are the Onyx boards' port 0 and PFI lines.
  const uint32_t accessory = row.family == kOnyx && !row.student ? 1 : 0;
  const uint32_t pfiPorts = row.port0Lines == 4 ? 2 : 1;  // the K172
  return {portList(row.port0Lines, row.bus), accessory, records, pfiPorts};
}

constexpr uint32_t sensorKindOf(const tProductRow& row) {
  if (row.student) return kNoSensor;
  switch (row.family) {
    case kQuartz:
    case kBeryl: return kAD7814;
    case kJasper: return kADT75;
    default: return kBridgeSensor;
  }
}
constexpr tCalibrationBlock calibrationOf(const tProductRow& row) {
  const uint32_t n = converterCount(row);
  const uint32_t ao = kAOCalibrationBlockBytes * row.aoChannels;
  const uint32_t offsets = kAIOffsetBytesPerBlock * n;
  const uint32_t codes = row.aoChannels > kBoardTableMinimumCodes ? row.aoChannels : kBoardTableMinimumCodes;
  return {{n, ao > offsets ? ao : offsets, kBoardTableHead + kInitialCodeBytes * codes}, sensorKindOf(row)};
}

// The inner tables, one per row, in row order.
template <typename T, typename F>
constexpr std::array<T, tCapsList::kRecordCount> perRow(F make) {
  std::array<T, tCapsList::kRecordCount> tables{};
  for (size_t i = 0; i < tables.size(); ++i) tables[i] = make(kRows[i]);
  return tables;
}
constexpr auto kFrontEnds = perRow<tAIFrontEndCaps>(frontEndOf);
constexpr auto kAOCaps = perRow<tAOCaps>(aoCapsOf);
constexpr auto kDigitalPorts = perRow<tDigitalPorts>(digitalPortsOf);
constexpr auto kCalibrations = perRow<tCalibrationBlock>(calibrationOf);
constexpr auto buildAISubsystems() {
  std::array<tAISubsystemCaps, tCapsList::kRecordCount> tables{};
  for (size_t i = 0; i < tables.size(); ++i) tables[i] = {kFrontEndNames[frontEndName(kRows[i])], &kFrontEnds[i]};
  return tables;
}
constexpr auto kAISubsystems = buildAISubsystems();
constexpr auto buildAICaps() {
  std::array<tAICaps, tCapsList::kRecordCount> tables{};
  for (size_t i = 0; i < tables.size(); ++i)
    tables[i] = {converterCount(kRows[i]), &kAISubsystems[i], kRows[i].analogTrigger ? &kAnalogTrigger : nullptr};
  return tables;
}
constexpr auto kAICaps = buildAICaps();
constexpr auto buildBoardBlocks() {
  std::array<tBoardBlock, tCapsList::kRecordCount> tables{};
  for (size_t i = 0; i < tables.size(); ++i) {
    const bool student = kRows[i].student;
    tables[i] = {&kCounters, static_cast<uint8_t>(student ? 0 : 1), static_cast<uint8_t>(student ? 0 : 1),
                 &kCalibrations[i]};
  }
  return tables;
}
constexpr auto kBoardBlocks = buildBoardBlocks();

constexpr tProductCapsRecord productRecord(size_t i) {
  const tProductRow& row = kRows[i];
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
  record.aiCaps = &kAICaps[i];
  record.aoCaps = row.aoChannels == 0 ? nullptr : &kAOCaps[i];
  record.dioPorts = &kDigitalPorts[i];
  record.eeprom = &kEEPROMs[row.eeprom];
  record.boardBlock = &kBoardBlocks[i];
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
  for (size_t i = 0; i < records.size(); ++i) records[i] = productRecord(i);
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

// What the readers divide by or size arrays with.
constexpr bool innerValuesHold() {
  for (const tProductRow& row : kRows) {
    if (row.aoChannels != 0 && row.aoChannels != 2 && row.aoChannels != 4 && row.aoChannels != 32 &&
        row.aoChannels != 64)
      return false;
    if (row.family == kGarnet && (row.aoChannels == 0 || row.aoChannels % kGarnetChannelsPerBank != 0)) return false;
    const uint32_t n = converterCount(row);
    if (n != 1 && n != 4 && n != 8 && n != 16 && n != 32) return false;
    if (row.aiChannels == 0) return false;
  }
  return true;
}
static_assert(innerValuesHold(), "AO channel counts, Garnet banks and calibration-block counts");

}  // namespace

std::span<const tProductCapsRecord* const> productRecordList() { return kList; }
