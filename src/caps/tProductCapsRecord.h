// The product capability record: one constant record per board the module
// runs, with the tables from which the board devices build their
// primitives. Records and tables are read-only for the life of the module;
// the bus, stream and board blocks they point to live in writable data.
//
// The correlated digital I/O, USB and student-device tables are read only
// for their presence: their records carry no values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "caps/tCalibrationBlock.h"
#include "hob/deviceTree.h"  // fourCharacterCode
#include "support/tPhysicalValue.h"
#include "support/tStatusRecord.h"

// Bus kinds of the bus descriptor.
inline constexpr uint32_t kBusKindUSB = 4;
inline constexpr uint32_t kBusKindPCIe = 7;
inline constexpr uint32_t kBusKindPXIe = 8;

// One entry of a front end's range list; the list ends with a null range.
struct tAIRangeEntry {
  const tPhysicalValueRange* range;
  uint16_t rangeCode;
  uint16_t secondCode;
  uint8_t zero[4];
};
static_assert(sizeof(tAIRangeEntry) == 16);

struct tAIRangeHolder {
  uint64_t reserved;
  const tAIRangeEntry* entries;
};
static_assert(offsetof(tAIRangeHolder, entries) == 0x08);

// The AI front end's capabilities: settle values and flags that the front
// ends read, and the list of input ranges with their hardware codes. The
// words by meaning are nAIFrontEndDescriptor's: 0..3 the settling times of
// the simultaneous-sampling front ends, 4 the pairing flag, 5 the pairing
// offset, 6 the remote scanning front end's extra flag, 7 the AI channel
// count, 8 the channel-group flag, 9 the group size.
class tAIFrontEndCaps {
 public:
  uint32_t words[10];
  const tAIRangeHolder* ranges;

  // The hardware's codes for the wanted range: the first entry equal to it.
  // An entry that cannot be compared with it (exponents that no steps of 3
  // align, a mantissa that scaling takes out of 32 bits) is not equal, and
  // the walk goes on. Null wanted range: kErrNoMatchingRange; a range the
  // front end does not offer: kErrNotAllowed.
  static void findRange(const tAIFrontEndCaps* frontEnd, const tPhysicalValueRange* wanted, uint16_t& rangeCode,
                        uint16_t& secondCode, const tStatusRef& status);
  // tPhysicalValueRange::equals: equal after both ends are brought to one
  // exponent; values of different units are unequal without a status.
  static bool rangesEqual(const tPhysicalValueRange& a, const tPhysicalValueRange& b, const tStatusRef& status);
};
static_assert(offsetof(tAIFrontEndCaps, ranges) == 0x28);

struct tAISubsystemCaps {
  // The registered class name of the board's AI front end; null when the
  // record names none.
  const char* frontEndClass;
  const tAIFrontEndCaps* frontEnd;
};
static_assert(offsetof(tAISubsystemCaps, frontEnd) == 0x08);

// The analog trigger's capabilities: two words of the trigger's own, its
// terminal names ("APFI0", "APFI1", the list ending with null), the time
// the trigger needs to settle after it was programmed, in microseconds
// (250000 on every board that has one), and one more word.
struct tAnalogTriggerCaps {
  uint32_t first;
  uint32_t second;
  const char* const* terminals;
  uint32_t settlingMicroseconds;
  uint32_t last;
};

struct tAICaps {
  // The AI channel count on the simultaneous-sampling products (one
  // converter per channel), 1 on the scanning ones (one converter behind a
  // multiplexer): the count N of AI calibration blocks as well. A word of
  // its own ahead of the subsystem record at 0x08.
  uint64_t converterCount;
  const tAISubsystemCaps* subsystem;
  // The analog trigger's capabilities; null on boards without one.
  const tAnalogTriggerCaps* analogTrigger;
};
static_assert(offsetof(tAICaps, subsystem) == 0x08);

struct tAOCaps {
  uint32_t channelCount;     // 2, 4, 32 or 64
  uint32_t channelsPerBank;  // Garnet boards (4); 0 elsewhere
  // 1: AO modes 5 and 6 also set the AI-side bit. The remote DAC hands this
  // byte to the device unchanged.
  uint8_t aiCoupling;
  uint32_t sampleBytes = 0;                // bytes per AO sample
  const char* const* terminals = nullptr;  // AO terminal names, ending with null
};

// One digital port: its line count and the class names of the supervisors
// that serve it.
struct tDigitalPortRecord {
  uint32_t one;
  uint32_t lineCount;
  uint32_t two;
  uint32_t zero;
  const char* supervisorClass;
  uint8_t flags[2];
  uint8_t zero1[6];
  const char* userSupervisorClass;  // "" when there is none
  uint8_t userFlags[3];
  uint8_t zero2[5];
};
static_assert(sizeof(tDigitalPortRecord) == 48);

struct tDigitalPorts {
  const tDigitalPortRecord* const* ports;  // ends with null
  // Non-zero: the board has the accessory-control primitives (comm routing,
  // hardware- and software-timed controllers, PFI helper).
  uint32_t flags;
  uint32_t portCount;     // port records in the list
  uint32_t pfiPortCount = 1;  // PFI ports on the connector (2 on the K172)
};

struct tEEPROMDescriptor {
  const char* supervisorClass;
  uint32_t kind;
  uint32_t size;
};

struct tRoutingRecord {
  const char* registrarClass;  // the registered (qualified) class name
  uint32_t triggerBus;         // 0x101 with a trigger bus, else 0x100
  const void* registrarData;
};

struct tFPGARecord {
  const char* imageName;  // "" when the board loads none
  uint32_t version;       // 0 when not given
};

struct tCDIOCaps {
  uint32_t reserved;
};
struct tUSBBlock {
  uint32_t reserved;
};
struct tStudentBlock {
  uint32_t reserved;
};

struct tCounterCaps {
  uint8_t count;  // general-purpose counters of the QTM3 engine
};

// What the bring-up and the drivers read of the board beyond its function
// tables: counters, filter lines, PLL and the calibration block.
struct tBoardBlock {
  const tCounterCaps* counters;
  uint8_t filterLines;  // non-zero: the board has digital filter lines
  uint8_t pllFlag;      // non-zero: the board has a PLL (all but the student device)
  const tCalibrationBlock* calibration;  // null: no calibration data
};

// Writable blocks shared by the records of one kind.
struct tStreamBlock {
  uint32_t reserved;
};

// One entry of a USB board's default endpoint list: the endpoint id the
// driver uses when the device does not describe its endpoints.
struct tDefaultEndpoint {
  uint8_t id;
};

// The bus descriptor: the bus kind, and on USB boards the three pipes (the
// first bulk pipe, IN 0x81; the second bulk pipe, OUT 0x03; the interrupt
// pipe, IN 0x82) and the default endpoint list (ending with null).
struct tBusDescriptor {
  uint32_t kind;
  uint32_t pipes[3] = {};
  const tDefaultEndpoint* const* defaultEndpoints = nullptr;
};

struct tProductCapsRecord {
  const char* modelName;
  uint32_t productId;
  uint32_t chipTag;
  uint32_t productTag;
  uint32_t familyTag;
  uint32_t flags;
  uint32_t classWord;
  uint32_t word20;
  uint32_t word24;
  const char* pinoutTopic;
  tStreamBlock* streamBlock;
  const tAICaps* aiCaps;
  const tAOCaps* aoCaps;
  const tDigitalPorts* dioPorts;
  const tEEPROMDescriptor* eeprom;
  const tBoardBlock* boardBlock;
  const tRoutingRecord* routing;
  const tCDIOCaps* cdioCaps;
  const tUSBBlock* usbBlock;
  const tFPGARecord* fpga;
  const tStudentBlock* studentBlock;
  const uint32_t* studentRanges;
  const void* reserved;
  tBusDescriptor* bus;

  bool familyIs(const char (&tag)[5]) const { return familyTag == fourCharacterCode(tag); }
  uint32_t busKind() const { return bus != nullptr ? bus->kind : 0; }
  // The front end's capabilities through the AI tables; null when a link of
  // the chain is missing.
  const tAIFrontEndCaps* aiFrontEnd() const {
    if (aiCaps == nullptr || aiCaps->subsystem == nullptr) return nullptr;
    return aiCaps->subsystem->frontEnd;
  }
  // The calibration block through the board block; null without one.
  const tCalibrationBlock* calibration() const { return boardBlock != nullptr ? boardBlock->calibration : nullptr; }
  bool hasPLL() const { return boardBlock != nullptr && boardBlock->pllFlag != 0; }
};

static_assert(offsetof(tProductCapsRecord, productId) == 0x08);
static_assert(offsetof(tProductCapsRecord, familyTag) == 0x14);
static_assert(offsetof(tProductCapsRecord, classWord) == 0x1C);
static_assert(offsetof(tProductCapsRecord, pinoutTopic) == 0x28);
static_assert(offsetof(tProductCapsRecord, aiCaps) == 0x38);
static_assert(offsetof(tProductCapsRecord, eeprom) == 0x50);
static_assert(offsetof(tProductCapsRecord, routing) == 0x60);
static_assert(offsetof(tProductCapsRecord, fpga) == 0x78);
static_assert(offsetof(tProductCapsRecord, studentRanges) == 0x88);
static_assert(offsetof(tProductCapsRecord, bus) == 0x98);
