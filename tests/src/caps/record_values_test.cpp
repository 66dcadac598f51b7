// The inner values of the 80 product records, against a transcription of
// its own: the values every record of a family or bus must give, and one
// hand-written line per model for the values that vary between models. The
// product table builds its records from rows and rules; a slip in a row or a
// rule shows here as a model whose line no longer matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "caps/tCapsList.h"

namespace {

std::string model(const tProductCapsRecord& r) { return r.modelName; }
bool isStudent(const tProductCapsRecord& r) { return model(r) == "eduLAB"; }
bool isUSB(const tProductCapsRecord& r) { return r.busKind() == kBusKindUSB; }
bool simultaneous(const tProductCapsRecord& r) { return r.familyIs("qrtz") || r.familyIs("jspr") || r.familyIs("bryl"); }

// The model a record belongs to: "K124" for every USB-K124 variant and for
// PXIe-K124; "eduLAB" and "sim" for the two that have no number.
std::string modelKey(const tProductCapsRecord& r) {
  if (isStudent(r)) return "eduLAB";
  if (model(r) == "VQ Simulated DAQ Device") return "sim";
  auto at = model(r).find('K');
  return model(r).substr(at, 4);
}

// Per model: AI channels, AO channels (0: none), analog trigger.
struct tModelValues {
  uint32_t aiChannels;
  uint32_t aoChannels;
  bool analogTrigger;
};
const std::map<std::string, tModelValues>& modelValues() {
  static const std::map<std::string, tModelValues> kValues = {
      {"eduLAB", {2, 2, false}}, {"sim", {4, 2, true}},
      // Onyx
      {"K101", {16, 0, false}}, {"K102", {16, 2, false}}, {"K103", {32, 4, false}}, {"K111", {16, 2, false}},
      {"K112", {32, 4, false}}, {"K113", {16, 2, true}}, {"K121", {16, 2, true}}, {"K122", {32, 4, true}},
      {"K123", {16, 2, true}}, {"K131", {16, 2, true}}, {"K132", {32, 4, true}}, {"K133", {16, 2, true}},
      {"K142", {16, 2, true}},
      // Quartz
      {"K115", {16, 4, true}}, {"K124", {4, 2, true}}, {"K125", {16, 4, true}}, {"K134", {4, 2, true}},
      {"K135", {16, 4, true}}, {"K141", {8, 2, true}}, {"K143", {8, 2, true}}, {"K144", {16, 4, true}},
      // Jasper
      {"K114", {8, 2, true}}, {"K116", {8, 2, true}},
      // Beryl
      {"K151", {16, 2, true}}, {"K161", {32, 2, true}},
      // Garnet
      {"K171", {8, 32, false}}, {"K172", {8, 64, false}},
  };
  return kValues;
}

// The temperature-sensor kind per family; the student device has none.
uint32_t expectedSensorKind(const tProductCapsRecord& r) {
  if (isStudent(r)) return 0;
  if (r.familyIs("qrtz") || r.familyIs("bryl")) return 2;
  if (r.familyIs("jspr")) return 4;
  return 1;
}

TEST(ProductRecordValues, EveryRecordMatchesItsModelAndFamily) {
  std::set<std::string> modelsSeen;
  for (const tProductCapsRecord* r : tCapsList::records()) {
    SCOPED_TRACE(r->modelName);
    const auto found = modelValues().find(modelKey(*r));
    ASSERT_NE(found, modelValues().end());
    const tModelValues& v = found->second;
    modelsSeen.insert(found->first);

    // AI: the capability record's first word, the front end's words.
    ASSERT_NE(r->aiCaps, nullptr);
    const uint32_t converters = simultaneous(*r) ? v.aiChannels : 1;
    EXPECT_EQ(r->aiCaps->converterCount, converters);
    const tAIFrontEndCaps* fe = r->aiFrontEnd();
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->words[7], v.aiChannels) << "AI channel count";
    if (simultaneous(*r)) {
      EXPECT_EQ(fe->words[0], 20000u);
      EXPECT_EQ(fe->words[1], 100000u);
      EXPECT_EQ(fe->words[2], 100000u);
      EXPECT_EQ(fe->words[3], 10000u);
      EXPECT_EQ(fe->words[4], 0u) << "no pairing";
      EXPECT_EQ(fe->words[8], v.aiChannels > 8 ? 1u : 0u) << "channel groups";
      EXPECT_EQ(fe->words[9], v.aiChannels > 8 ? 8u : 0u);
      EXPECT_STREQ(r->aiCaps->subsystem->frontEndClass, "");
    } else {
      for (uint32_t w : {0u, 1u, 2u, 3u, 8u, 9u}) EXPECT_EQ(fe->words[w], 0u) << "word " << w;
      EXPECT_EQ(fe->words[4], isStudent(*r) ? 0u : 1u) << "pairing";
      EXPECT_EQ(fe->words[5], isStudent(*r) ? 0u : 8u) << "pairing offset";
    }
    EXPECT_EQ(fe->words[6], 0u);

    // Analog trigger: 250 ms to settle, terminals APFI0 and APFI1.
    const tAnalogTriggerCaps* trigger = r->aiCaps->analogTrigger;
    EXPECT_EQ(trigger != nullptr, v.analogTrigger);
    if (trigger != nullptr) {
      EXPECT_EQ(trigger->settlingMicroseconds, 250000u);
      ASSERT_NE(trigger->terminals, nullptr);
      EXPECT_STREQ(trigger->terminals[0], "APFI0");
      EXPECT_STREQ(trigger->terminals[1], "APFI1");
      EXPECT_EQ(trigger->terminals[2], nullptr);
    }
    if (r->familyIs("grnt")) {
      EXPECT_EQ(trigger, nullptr) << "no Garnet board has an analog trigger";
    }

    // AO: the channel counts in use, banks of four on Garnet.
    EXPECT_EQ(r->aoCaps != nullptr, v.aoChannels != 0);
    if (r->aoCaps != nullptr) {
      const tAOCaps& ao = *r->aoCaps;
      EXPECT_EQ(ao.channelCount, v.aoChannels);
      EXPECT_TRUE(ao.channelCount == 2 || ao.channelCount == 4 || ao.channelCount == 32 || ao.channelCount == 64);
      EXPECT_EQ(ao.aiCoupling, 0u);
      EXPECT_EQ(ao.sampleBytes, 2u);
      ASSERT_NE(ao.terminals, nullptr);
      EXPECT_EQ(ao.terminals[0], nullptr);
      if (r->familyIs("grnt")) {
        ASSERT_EQ(ao.channelsPerBank, 4u);
        const uint32_t banks = ao.channelCount / ao.channelsPerBank;
        EXPECT_TRUE(banks == 8 || banks == 16) << banks;
        EXPECT_EQ(banks, modelKey(*r) == "K172" ? 16u : 8u);
      } else {
        EXPECT_EQ(ao.channelsPerBank, 0u);
      }
    }
    if (r->familyIs("grnt")) {
      EXPECT_NE(r->aoCaps, nullptr) << "every Garnet board has AO";
    }

    // Digital: accessory control on the Onyx boards, two PFI ports on the
    // K172 alone.
    ASSERT_NE(r->dioPorts, nullptr);
    EXPECT_EQ(r->dioPorts->flags, r->familyIs("onyx") && !isStudent(*r) ? 1u : 0u) << "accessory control";
    EXPECT_EQ(r->dioPorts->portCount, isStudent(*r) ? 1u : 2u);
    EXPECT_EQ(r->dioPorts->pfiPortCount, modelKey(*r) == "K172" ? 2u : 1u);

    // Board block: four counters, filter lines, the PLL flag, calibration.
    ASSERT_NE(r->boardBlock, nullptr);
    ASSERT_NE(r->boardBlock->counters, nullptr);
    EXPECT_EQ(r->boardBlock->counters->count, 4u);
    EXPECT_EQ(r->boardBlock->filterLines, isStudent(*r) ? 0u : 1u);
    EXPECT_EQ(r->boardBlock->pllFlag, isStudent(*r) ? 0u : 1u) << "PLL flag";
    EXPECT_EQ(r->hasPLL(), !isStudent(*r));
    const tCalibrationBlock* cal = r->calibration();
    ASSERT_NE(cal, nullptr);
    const uint32_t n = converters;
    EXPECT_TRUE(n == 1 || n == 4 || n == 8 || n == 16 || n == 32) << n;
    EXPECT_EQ(cal->layout.aiCalibrationBlocks, n);
    EXPECT_EQ(cal->layout.bytesAfterAIBlocks, std::max(49 * v.aoChannels, 4 * n)) << "C2";
    // C3: 14 bytes of indexed rows, then an initial code per AO channel,
    // room for eight at least (46 bytes).
    EXPECT_EQ(cal->layout.tableLength, v.aoChannels == 64 ? 270u : v.aoChannels == 32 ? 142u : 46u) << "C3";
    EXPECT_EQ(cal->temperatureSensorKind, expectedSensorKind(*r));

    // Bus: USB boards name their three pipes and two default endpoints.
    ASSERT_NE(r->bus, nullptr);
    if (isUSB(*r)) {
      EXPECT_EQ(r->bus->pipes[0], 0x81u) << "first IN endpoint";
      EXPECT_EQ(r->bus->pipes[1], 0x03u) << "OUT endpoint";
      EXPECT_EQ(r->bus->pipes[2], 0x82u) << "second IN endpoint";
      ASSERT_NE(r->bus->defaultEndpoints, nullptr);
      ASSERT_NE(r->bus->defaultEndpoints[0], nullptr);
      ASSERT_NE(r->bus->defaultEndpoints[1], nullptr);
      EXPECT_EQ(r->bus->defaultEndpoints[0]->id, 1u);
      EXPECT_EQ(r->bus->defaultEndpoints[1]->id, 2u);
      EXPECT_EQ(r->bus->defaultEndpoints[2], nullptr);
    } else {
      EXPECT_EQ(r->bus->pipes[0], 0u);
      EXPECT_EQ(r->bus->defaultEndpoints, nullptr);
    }
  }
  EXPECT_EQ(modelsSeen.size(), modelValues().size()) << "every model of the transcription is in the list";
}

TEST(ProductRecordValues, TheCountsInUseAreTheOnesTheReadersKnow) {
  std::set<uint32_t> aoCounts, calibrationBlocks;
  size_t triggers = 0;
  for (const tProductCapsRecord* r : tCapsList::records()) {
    if (r->aoCaps != nullptr) aoCounts.insert(r->aoCaps->channelCount);
    calibrationBlocks.insert(r->calibration()->layout.aiCalibrationBlocks);
    triggers += r->aiCaps->analogTrigger != nullptr;
  }
  EXPECT_EQ(aoCounts, (std::set<uint32_t>{2, 4, 32, 64}));
  EXPECT_EQ(calibrationBlocks, (std::set<uint32_t>{1, 4, 8, 16, 32}));
  EXPECT_EQ(triggers, 60u);
}

TEST(ProductRecordValues, SharedInnerTablesAreOnePerKind) {
  // The records of one bus share its writable descriptor and stream block;
  // the analog-trigger record is one for all.
  std::map<uint32_t, const tBusDescriptor*> buses;
  const tAnalogTriggerCaps* trigger = nullptr;
  for (const tProductCapsRecord* r : tCapsList::records()) {
    auto [at, fresh] = buses.emplace(r->busKind(), r->bus);
    EXPECT_EQ(at->second, r->bus) << r->modelName;
    if (r->aiCaps->analogTrigger == nullptr) continue;
    if (trigger == nullptr) trigger = r->aiCaps->analogTrigger;
    EXPECT_EQ(r->aiCaps->analogTrigger, trigger) << r->modelName;
  }
  EXPECT_EQ(buses.size(), 3u);
}

}  // namespace
