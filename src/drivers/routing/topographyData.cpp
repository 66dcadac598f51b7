/*
 * Holds the constant lookup tables the routing topographies choose from: tag tables and lists of
 * terminal-set names. They are read by position, so the place of an entry matters as much as its
 * value. A name list has 32 slots to match the bits of a uint32_t mask, and slots without a set
 * carry a placeholder string.
 */
#include "drivers/routing/topographyData.h"

namespace nVQTESSL100 {

namespace {
// Packed first character first, so "trig" becomes 0x74726967.
constexpr uint32_t kUkwn = topographyTag("ukwn");
constexpr uint32_t kTrig = topographyTag("trig");
constexpr uint32_t kTpxi = topographyTag("tpxi");
constexpr uint32_t kTpxs = topographyTag("tpxs");
constexpr uint32_t kTscd = topographyTag("tscd");
constexpr uint32_t kPdsa = topographyTag("pdsa");
constexpr uint32_t kPdsb = topographyTag("pdsb");
constexpr uint32_t kPdsc = topographyTag("pdsc");
constexpr uint32_t kZibl = topographyTag("zibl");
constexpr const char* kNo = kNotATerminalSet;
}  // namespace

const uint32_t kUSBNoTIBLTags[20] = {0, kUkwn, kUkwn, 17, 1, 2, 7, 18, 19, 20, 3, 4, 5, 6, kTrig, kPdsa, kPdsb,
                                     kTrig, kTpxs, kPdsc};
// The one table with the tpxi and tscd tags.
const uint32_t kPXIeTags[23] = {0,     kUkwn, kUkwn, 17, kTrig, kTpxi, kTrig, kTpxs, kTrig, kPdsa, kPdsb, kPdsc,
                                1,     2,     7,     18, 19,    20,    kTscd, 3,     4,     5,     6};
// kUSBNoTIBLTags with trig and zibl inserted after entry 3, so its entry 4 is entry 6 here.
const uint32_t kTIBLTags[22] = {0, kUkwn, kUkwn, 17, kTrig, kZibl, 1,     2,     7,     18,    19,
                                20, 3,    4,     5,  6,     kTrig, kPdsa, kPdsb, kTrig, kTpxs, kPdsc};
const uint32_t kEduLABTags[20] = {0, kUkwn, kUkwn, 1, 2, 3, 4, 5, 6, kTrig, kPdsa, kPdsb, 17, kTrig, kTpxs, kPdsc,
                                  7, 18,    19,    20};

// Bits 25 to 27 and 30 are the chassis star lines on every table.
const char* const kStandardTerminalSets[kTerminalSetNameCount] = {
    "AI",  "AO",  "APFI0", "APFI1", "ATRIG", "CTR0", "CTR1",          "CTR2",          "CTR3",          "DI", "DO",
    "IT0", "IT1", "TRIGBUS", kNo,   kNo,     kNo,    kNo,             kNo,             kNo,             kNo,  kNo,
    kNo,   kNo,   kNo,     "TOVDSTARTRIGC", "TOVDSTARTRIGB", "TOVDSTARTRIGA", kNo, kNo, "TOVSTARTRIG", kNo};
// There is no APFI1 here, so ATRIG is bit 3, not 4, and TRIGBUS bit 12, not 13.
const char* const kBerylTerminalSets[kTerminalSetNameCount] = {
    "AI",  "AO",      "APFI0", "ATRIG", "CTR0", "CTR1",          "CTR2",          "CTR3",          "DI", "DO", "IT0",
    "IT1", "TRIGBUS", kNo,     kNo,     kNo,    kNo,             kNo,             kNo,             kNo,  kNo,  kNo,
    kNo,   kNo,       kNo,     "TOVDSTARTRIGC", "TOVDSTARTRIGB", "TOVDSTARTRIGA", kNo, kNo, "TOVSTARTRIG", kNo};
// The digital sets carry a "triggers/" prefix, and CTR0 is bit 3.
const char* const kEduLABTerminalSets[kTerminalSetNameCount] = {
    "AI",          "AO",           "ATRIG",        "CTR0", "CTR1", "CTR2",          "CTR3",
    "triggers/DI", "triggers/DO",  "triggers/IT0", "triggers/IT1", kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo,
    kNo,           kNo,            kNo,            "TOVDSTARTRIGC", "TOVDSTARTRIGB", "TOVDSTARTRIGA", kNo, kNo,
    "TOVSTARTRIG", kNo};

}  // namespace nVQTESSL100
