// Commit of the output timing controller on the AO block: the register image
// it leaves for each kind of settings (against values worked out here from
// the timer's and the AO block's field tables), the order of its programming
// pass, and every refusal: the code and place it is raised at, and a
// controller that ends uncommitted with that first error kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outTimingTestSupport.h"
#include "support/status.h"

using namespace nOutTimingTest;

namespace {

using tEdit = std::function<void(tOutputTimingSettingsData&)>;

// One row of the image table: edit changes the standard settings, params goes in beside them, and
// the rest are the words the registers must hold after commit. Those fields are named by register
// offset.
struct tImageCase {
  const char* name;
  tEdit edit;
  // Order within the braces, as the rows use it: trigger 1 select and polarity, start trigger
  // select and polarity, update clock select and polarity, trigger 2 select and polarity.
  tOutputProgrammingParams params;
  uint32_t mode1C;
  uint32_t mode20;
  // The counts load one less than the number asked for: a first segment of 100 samples gives 99,
  // later ones of 40 give 39. Register 0x14 gets the total number of segments less one, so 3
  // segments give 2.
  uint32_t first0C;
  uint32_t later10;
  uint32_t segments14;
  uint32_t selects48;
};

// The standard generation (100 samples, then 2 segments of 40) with the
// timer's own update clock, segment events and the FIFO enabled, every
// parameter 0, gives:
//   0x1C  bits 4..6 = 6 (own clock), 16 (segment events), 22..26 = 28 (the
//         update-clock select of parameter 0), 27..28 = 3 (counts loaded)
//   0x20  bit 29 (FIFO enabled)
//   0x48  bit 16 (start-trigger option 1); every select 0
constexpr uint32_t kStandard1C = 0x1F010060u;
constexpr uint32_t kStandard20 = 0x20000000u;

// The table is built once, on the first call. Select values are translated, not copied: parameter
// 5 puts 5 << 22 = 0x01400000 into 0x1C, but 33 puts 18 << 22 = 0x04800000, which with the counts
// bits 0x18000000 and the standard 0x10060 makes 0x1C810060.
const std::vector<tImageCase>& imageCases() {
  static const std::vector<tImageCase> cases = {
      {"standard", [](tOutputTimingSettingsData&) {}, {}, kStandard1C, kStandard20, 99, 39, 2, 0x00010000u},
      {"later segments of length 0 load the first length", [](auto& s) { s.segmentLength = 0; }, {}, kStandard1C,
       kStandard20, 99, 99, 2, 0x00010000u},
      {"one segment of one sample loads zeros",
       [](auto& s) {
         // Length 0 for later segments falls back on the first length, 1, so both lengths load 1 -
         // 1 = 0, and the single segment loads 0 too.
         s.firstSegmentLength = 1;
         s.segmentLength = 0;
         s.segmentCount = 1;
       },
       {}, kStandard1C, kStandard20, 0, 0, 0, 0x00010000u},
      {"an external update clock clears bits 4..6 and sets bit 17", [](auto& s) { s.updateClockMode = 1; }, {},
       0x1F030000u, kStandard20, 99, 39, 2, 0x00010000u},
      {"update clock mode 2 without segment events",
       [](auto& s) {
         // From the standard 0x1F010060, mode 2 takes away bits 4..6 (0x60) and adds bit 17
         // (0x20000), just as mode 1 does; segment events off takes away bit 16 (0x10000). What
         // remains is 0x1F020000.
         s.updateClockMode = 2;
         s.segmentEventMode = 0;
       },
       {}, 0x1F020000u, kStandard20, 99, 39, 2, 0x00010000u},
      {"update clock select 5, falling edge", [](auto&) {}, {0, 0, 0, 0, 5, 1, 0, 0}, 0x19490060u, kStandard20, 99,
       39, 2, 0x00010000u},
      {"update clock select 33 is 18", [](auto&) {}, {0, 0, 0, 0, 33, 0, 0, 0}, 0x1C810060u, kStandard20, 99, 39, 2,
       0x00010000u},
      {"the three mode flags into 0x20 bits 19..21",
       [](auto& s) {
         s.flag11 = 1;
         s.flag12 = 1;
         s.flag13 = 1;
       },
       {}, kStandard1C, 0x20380000u, 99, 39, 2, 0x00010000u},
      {"start trigger mode 2 into 0x20 bits 7..8", [](auto& s) { s.startTriggerMode = 2; }, {}, kStandard1C,
       0x20000100u, 99, 39, 2, 0x00010000u},
      {"FIFO mode 3 and flag into 0x1C, FIFO off in 0x20",
       [](auto& s) {
         // Mode 3 and flag 7 together add only bits 13..15 (0xE000) to 0x1C, so a flag above 1
         // does not spill into its neighbours. FIFO enable was the only bit set in 0x20, which
         // therefore becomes 0.
         s.fifoMode = 3;
         s.fifoFlag = 7;
         s.fifoEnable = 0;
       },
       {}, 0x1F01E060u, 0x00000000u, 99, 39, 2, 0x00010000u},
      {"trigger 2 on select 3, falling: 0x20 bit 30 and 0x48 bits 25..31", [](auto&) {}, {0, 0, 0, 0, 0, 0, 3, 1},
       kStandard1C, 0x60000000u, 99, 39, 2, 0x0E010000u},
      {"trigger 1 on select 34 and the start trigger on 32, both falling, option 0",
       [](auto& s) { s.startTriggerOption = 0; }, {34, 1, 32, 1, 0, 0, 0, 0}, kStandard1C, kStandard20, 99, 39, 2,
       0x004A8300u},
  };
  return cases;
}

TEST(OutputTimingCommit, LeavesTheRegisterImageOfItsSettings) {
  for (const tImageCase& c : imageCases()) {
    SCOPED_TRACE(c.name);
    // On a shared rig a word left by the case before could pass for this one's, since commit skips
    // counts that have not changed.
    tRig rig;
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    c.edit(settings);
    tStatus2 status;
    rig.configure(settings, c.params, status);
    rig.controller->commit(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_EQ(rig.written(kMode1C), c.mode1C);
    EXPECT_EQ(rig.written(kMode20), c.mode20);
    EXPECT_EQ(rig.written(kCount0C), c.first0C);
    EXPECT_EQ(rig.written(kCount10), c.later10);
    EXPECT_EQ(rig.written(kCount14), c.segments14);
    EXPECT_EQ(rig.written(kSelects48), c.selects48);
    // The channel list of two entries.
    EXPECT_EQ(rig.written(kList26, 2), 0x0101u);
  }
}

TEST(OutputTimingCommit, RunsInsideOneProgrammingPass) {
  tRig rig;
  tStatus2 status;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  rig.configure(settings, {}, status);
  rig.controller->commit(status);
  ASSERT_EQ(status.getCode(), 0);
  const tLog log = rig.take();
  const std::vector<uint64_t> config = writesAt(log, kConfig34);
  // Begin, the FIFO's strobe when it starts, end.
  EXPECT_EQ(config, (std::vector<uint64_t>{2, 8, 4}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), wr(kConfig34, 2, 2)) << "the pass opens before anything else";
  EXPECT_EQ(rig.record.useCount, 0u);
  // The segment counter is loaded by its command after its count.
  EXPECT_EQ(writesAt(log, kCommand), (std::vector<uint64_t>{bit(21)}));
  EXPECT_TRUE(rig.controller->segmentUnit().callbacksBound());
  EXPECT_TRUE(rig.fifo->isStarted());
}

TEST(OutputTimingCommit, CountsAreWrittenOnlyWhenTheyChange) {
  tRig rig;
  tStatus2 status;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  rig.configure(settings, {}, status);
  rig.controller->commit(status);
  rig.take();
  // Committed again with the same settings and no uncommit between, so 99, 39 and 2 are already
  // loaded and need no write.
  rig.controller->commit(status);
  ASSERT_EQ(status.getCode(), 0);
  const tLog again = rig.take();
  EXPECT_TRUE(writesAt(again, kCount0C).empty());
  EXPECT_TRUE(writesAt(again, kCount10).empty());
  EXPECT_TRUE(writesAt(again, kCount14).empty());
  EXPECT_EQ(writesAt(again, kCommand), (std::vector<uint64_t>{bit(21)})) << "the counter is still reloaded";
  // Only this count differs now: 7 segments load 7 - 1 = 6.
  settings.segmentCount = 7;
  rig.controller->setSettings(settings, status);
  rig.controller->commit(status);
  EXPECT_EQ(writesAt(rig.take(), kCount14), (std::vector<uint64_t>{6}));
}

// ---------------------------------------------------------------------------
// Refusals

struct tRefusalCase {
  // One refused setting or parameter per row, with the code and place commit must report. file and
  // line name where the error was raised, which tells apart refusals that share a code such as
  // -50150.
  const char* name;
  tEdit edit;
  tOutputProgrammingParams params;
  int32_t code;
  const char* file;
  uint32_t line;  // 0: the place is the file's own
};

// Each row spoils one value only, so the reported place can be traced to it. Selects 18 and 31 are
// refused for the update clock although 33 is accepted and becomes 18 in the register: the
// accepted parameter values have a gap and are not the field's own values.
const std::vector<tRefusalCase>& refusalCases() {
  auto none = [](tOutputTimingSettingsData&) {};
  static const std::vector<tRefusalCase> cases = {
      {"update clock mode 3", [](auto& s) { s.updateClockMode = 3; }, {}, -50150, "outputenumtranslators", 689},
      {"update clock polarity 2", none, {0, 0, 0, 0, 0, 2, 0, 0}, -50150, "outputenumtranslators", 636},
      {"update clock select 18", none, {0, 0, 0, 0, 18, 0, 0, 0}, -50150, "outputenumtranslators", 124},
      {"update clock select 31", none, {0, 0, 0, 0, 31, 0, 0, 0}, -50150, "outputenumtranslators", 124},
      {"mode flag 13 of 2", [](auto& s) { s.flag13 = 2; }, {}, -50150, "outputenumtranslators", 707},
      {"mode flag 11 of -1", [](auto& s) { s.flag11 = -1; }, {}, -50150, "outputenumtranslators", 707},
      {"start trigger mode 3", [](auto& s) { s.startTriggerMode = 3; }, {}, -50150, "outputenumtranslators", 726},
      {"FIFO mode 4", [](auto& s) { s.fifoMode = 4; }, {}, -50150, "outputenumtranslators", 74},
      {"trigger 1 select 18", none, {18, 0, 0, 0, 0, 0, 0, 0}, -50150, "outputenumtranslators", 505},
      {"trigger 1 polarity 2", none, {1, 2, 0, 0, 0, 0, 0, 0}, -50150, "outputenumtranslators", 654},
      {"start trigger select 47", none, {0, 0, 47, 0, 0, 0, 0, 0}, -50150, "outputenumtranslators", 355},
      {"start trigger polarity 2", none, {0, 0, 1, 2, 0, 0, 0, 0}, -50150, "outputenumtranslators", 604},
      {"trigger 2 select 64", none, {0, 0, 0, 0, 0, 0, 64, 0}, -50150, "outputenumtranslators", 202},
      {"trigger 2 polarity 3", none, {0, 0, 0, 0, 0, 0, 1, 3}, -50150, "outputenumtranslators", 604},
      {"a first segment of 0 samples", [](auto& s) { s.firstSegmentLength = 0; }, {}, -50005, "outputSignalUnits", 0},
      {"no segments", [](auto& s) { s.segmentCount = 0; }, {}, -50005, "outputSignalUnits", 0},
      {"an empty channel list", [](auto& s) { s.extraWords.clear(); }, {}, -50005, "tQTM3AO_FIFOPrimitive", 0},
      {"channel 16 in the list", [](auto& s) { s.extraWords.push_back(16); }, {}, -50003, "tQTM3AO_FIFOPrimitive",
       0},
      {"a list of 257 channels",
       [](auto& s) {
         // k % 16 keeps every entry within 0..15, so the length alone is refused; a channel out of
         // range would give -50003 instead, as in the row with channel 16.
         s.extraWords.clear();
         for (int k = 0; k < 257; ++k) s.extraWords.push_back(k % 16);
       },
       {}, -50005, "tQTM3AO_FIFOPrimitive", 0},
      {"a list that lost elements", [](auto& s) { s.extraWords.reserve(SIZE_MAX); }, {}, -50352,
       "status/stlCheckStatus", 26},
  };
  return cases;
}

TEST(OutputTimingCommit, EachRefusalLeavesTheControllerUncommittedWithTheFirstError) {
  for (const tRefusalCase& c : refusalCases()) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    c.edit(settings);
    tStatus2 status;
    // Bad values are accepted here and by setProgrammingParams; commit is what checks them. A list
    // that lost elements is the exception, reported by setSettings already.
    rig.controller->setSettings(settings, status);
    // Left in place, the error would make commit return without touching anything, and commit's
    // own report of the list would go untested.
    if (settings.failed()) status.clear();  // the list's failure is the commit's to report here
    rig.controller->setProgrammingParams(c.params, status);
    ASSERT_EQ(status.getCode(), 0);
    rig.controller->commit(status);
    // The first error must survive the unwinding that follows it inside commit. Handing the failed
    // status to uncommit would change no register, so the state checked below cannot come about
    // that way.
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(nTestStatus::fileOf(status), c.file);
    if (c.line != 0) {
      EXPECT_EQ(nTestStatus::lineOf(status), c.line);
    }
    // Uncommitted: the update clock selects nothing, the AO block's
    // selects are off, no segment callbacks, the FIFO not started, the pass
    // closed.
    EXPECT_EQ((rig.written(kMode1C) >> 22) & 0x1F, 28u);
    // Only the select fields and the enable bit are looked at: bits 26..31, 18..23 and 8. Other
    // bits, such as the start-trigger option at bit 16, may keep what the refused commit wrote.
    const uint32_t selects = rig.written(kSelects48);
    EXPECT_EQ(selects & 0xFC000000u, 0u) << "trigger 2";
    EXPECT_EQ(selects & 0x00FC0000u, 0u) << "start trigger";
    EXPECT_EQ(selects & 0x00000100u, 0u) << "trigger 1 enable";
    EXPECT_FALSE(rig.controller->segmentUnit().callbacksBound());
    EXPECT_FALSE(rig.fifo->isStarted());
    EXPECT_EQ(rig.record.useCount, 0u);
    const std::vector<uint64_t> config = writesAt(rig.take(), kConfig34);
    // back() needs at least one entry. The last one must be 4, the end of the pass, however early
    // the refusal came.
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(config.back(), 4u);
  }
}

TEST(OutputTimingCommit, ARefusedCommitDoesNotKeepTheNextFromSucceeding) {
  tRig rig;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  // No such capacity can be had, so the list marks itself as failed and setSettings reports
  // -50352.
  settings.extraWords.reserve(SIZE_MAX);  // lost elements
  tStatus2 status;
  rig.controller->setSettings(settings, status);
  EXPECT_EQ(status.getCode(), -50352);
  tOutputTimingSettingsData good;
  fillStandardSettings(good);
  // A second status, because setSettings does nothing on one that already holds an error, and the
  // good list has to replace the failed one.
  tStatus2 again;
  rig.controller->setSettings(good, again);
  rig.controller->commit(again);
  EXPECT_EQ(again.getCode(), 0) << nTestStatus::whereOf(again);
}

// ---------------------------------------------------------------------------
// A status that already holds an error

TEST(OutputTimingCommit, EveryOperationOnAFailedStatusTouchesNothing) {
  tCoarseVirtualClock clock;
  tRig rig;
  struct tOperation {
    const char* name;
    std::function<void(tStatus2&)> run;
  };
  auto& c = *rig.controller;
  auto& f = *rig.fifo;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  tRecordingOutputTimingSink sink;
  tRecordingSampleCountObserver counter;
  tRecordingHardwareObserver observer;
  const uint8_t samples[4] = {1, 2, 3, 4};
  // The answers on a failed status are not uniformly zero: getStatusBit25 gives 1, while bits 21,
  // 23 and 26 give 0. The operations run in order on one shared rig, so none may leave a trace for
  // the next.
  const std::vector<tOperation> operations = {
      {"setSettings", [&](tStatus2& s) { c.setSettings(settings, s); }},
      {"commit", [&](tStatus2& s) { c.commit(s); }},
      {"arm", [&](tStatus2& s) { c.arm(s); }},
      {"start", [&](tStatus2& s) { c.start(s); }},
      {"stop", [&](tStatus2& s) { c.stop(s); }},
      {"disarm", [&](tStatus2& s) { c.disarm(s); }},
      {"uncommit", [&](tStatus2& s) { c.uncommit(s); }},
      {"setTrigger1Enable", [&](tStatus2& s) { c.setTrigger1Enable(1, s); }},
      {"strobeCommandBit16WhenIdle", [&](tStatus2& s) { c.strobeCommandBit16WhenIdle(s); }},
      {"setUpdateInterval", [&](tStatus2& s) { c.setUpdateInterval(7, s); }},
      {"getGeneratedSampleCount", [&](tStatus2& s) { c.getGeneratedSampleCount(s); }},
      {"getStatusBit21", [&](tStatus2& s) { EXPECT_EQ(c.getStatusBit21(s), 0u); }},
      {"getStatusBit23", [&](tStatus2& s) { EXPECT_EQ(c.getStatusBit23(s), 0u); }},
      {"getStatusBit25", [&](tStatus2& s) { EXPECT_EQ(c.getStatusBit25(s), 1u); }},
      {"acknowledgeTrigger2Event", [&](tStatus2& s) { c.acknowledgeTrigger2Event(s); }},
      {"enableTrigger2Events", [&](tStatus2& s) { c.enableTrigger2Events(s); }},
      {"disableTrigger2Events", [&](tStatus2& s) { c.disableTrigger2Events(s); }},
      {"armWithBusStrobe", [&](tStatus2& s) { c.armWithBusStrobe(4, s); }},
      {"disarmWithBusStrobe", [&](tStatus2& s) { c.disarmWithBusStrobe(s); }},
      {"attachTrigger2Observer", [&](tStatus2& s) { c.attachTrigger2Observer(&sink, s); }},
      {"setSampleCountObserver", [&](tStatus2& s) { c.setSampleCountObserver(&counter, s); }},
      {"claimFirst", [&](tStatus2& s) { c.claimFirst(rig.controller->eventNotifier(), s); }},
      {"notifier attach", [&](tStatus2& s) { c.getEventNotifier()->attachObserver(&observer, s); }},
      {"FIFO writeSamples", [&](tStatus2& s) { EXPECT_EQ(f.writeSamples(samples, 4, s), 0u); }},
      {"FIFO start", [&](tStatus2& s) { f.start(s); }},
      {"FIFO program", [&](tStatus2& s) { f.program(s); }},
      {"FIFO programBlock", [&](tStatus2& s) { f.programBlock(s); }},
      {"FIFO prime", [&](tStatus2& s) { f.prime(s); }},
      {"FIFO isState1", [&](tStatus2& s) { EXPECT_FALSE(f.isState1(s)); }},
      {"FIFO getStatusBit26", [&](tStatus2& s) { EXPECT_EQ(f.getStatusBit26(s), 0u); }},
      {"FIFO enableEvents", [&](tStatus2& s) { f.enableEvents(s); }},
      {"FIFO acknowledgeEvents", [&](tStatus2& s) { f.acknowledgeEvents(s); }},
      {"FIFO attachEventObserver", [&](tStatus2& s) { f.attachEventObserver(&sink, s); }},
      {"FIFO setEndpoint", [&](tStatus2& s) { f.setEndpoint(1, s); }},
  };
  for (const tOperation& operation : operations) {
    SCOPED_TRACE(operation.name);
    rig.window.clearLog();
    tStatus2 status;
    // Puts -50150 with the file "earlier" into the status; both must come out unchanged, which
    // shows that the call neither cleared nor replaced the error.
    nTestStatus::fail(status);
    operation.run(status);
    EXPECT_EQ(rig.window.accessCount(), 0u);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(nTestStatus::fileOf(status), "earlier");
  }
  // Refused attachments must not have stored their pointers: sink, counter and observer are
  // declared after rig and so are destroyed before it, and a stored pointer would dangle while rig
  // is torn down.
  EXPECT_EQ(c.firstClaim(), nullptr);
  EXPECT_EQ(rig.controller->eventNotifier()->observer(), nullptr);
  EXPECT_FALSE(f.callbacksBound());
  EXPECT_FALSE(rig.controller->trigger2Unit().callbacksBound());
}

}  // namespace
