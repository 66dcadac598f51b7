// The AI front ends of the simultaneous-sampling families (Quartz, Jasper,
// Beryl) over their boards: the input-mode tables, the settling wait on the
// virtual clock, channels the board does not have, failed statuses, the
// slots a simultaneous board has no use for, and what construction and
// uncommit leave. The three run one scheme on registers of their own, so
// each table names the family in its first column and a board reads its
// registers by their role; what only one family does follows the tables.
//
// Quartz and Jasper boards: the board logic behind port 1, 0x0D channel
// select, 0x0E range code, 0x0F begin strobe, 0x15 mode switch (and on a
// Jasper board the channel group), 0x16 the internal source's code. Beryl:
// the single-chip I/O block, 0x00 channel, 0x04 range code, 0x08 begin
// strobe, 0x20 mode switch, 0x24 the source's code.
#include <gtest/gtest.h>

#include <optional>

#include "familyAITestSupport.h"
#include "primitives/beryl/tBerylAIScanningFrontEndPrimitive.h"
#include "primitives/jasper/tJasperAIScanningFrontEndPrimitive.h"
#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"
#include "support/tHardwarePollingTimer.h"
#include "testkit/productRecords.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tBerylAIScanningFrontEndPrimitive;
using nVQTESSP100::tJasperAIScanningFrontEndPrimitive;
using nVQTESSP100::tQuartzAIScanningFrontEndPrimitive;
using nVQTESSP100::tSimultaneousFamily;
using tFE = nVQTESSP100::tSimultaneousAIScanningFrontEndPrimitive;
using tQuartzFE = tQuartzAIScanningFrontEndPrimitive;
using tJasperFE = tJasperAIScanningFrontEndPrimitive;
using tBerylFE = tBerylAIScanningFrontEndPrimitive;
using tWrites = std::vector<std::pair<uint32_t, uint64_t>>;

constexpr tSimultaneousFamily kQuartz = tSimultaneousFamily::quartz;
constexpr tSimultaneousFamily kJasper = tSimultaneousFamily::jasper;
constexpr tSimultaneousFamily kBeryl = tSimultaneousFamily::beryl;

const char* nameOf(tSimultaneousFamily family) {
  switch (family) {
    case kQuartz: return "Quartz";
    case kJasper: return "Jasper";
    case kBeryl: return "Beryl";
  }
  return "?";
}

// The product each family's tests run on unless a case says otherwise.
tProductOptions productOf(tSimultaneousFamily family) {
  switch (family) {
    case kQuartz: return {fourCharacterCode("qrtz"), 8, 0};
    case kJasper: return {fourCharacterCode("jspr"), 32, 0};
    case kBeryl: return {fourCharacterCode("bryl"), 8, 0};
  }
  return {};
}

struct tRigOptions {
  tProductOptions product;
  tBoardLogicModel::tOptions logic{};  // Quartz, Jasper
  uint32_t modeView = 0;               // Beryl: 0x20 as it reads before any switch
};

// One family's product and board, the front end built over them, and the
// board's registers by their role.
class tRig {
 public:
  explicit tRig(tSimultaneousFamily family) : tRig(family, tRigOptions{productOf(family)}) {}
  tRig(tSimultaneousFamily family, const tRigOptions& options) : family(family), product(options.product) {
    if (family == kBeryl) {
      tBerylBoardModel::tOptions block;
      block.modeView = options.modeView;
      _beryl.emplace(block);
    } else {
      _port.emplace(family == kJasper, options.logic);
    }
  }

  // A front end over the board (none with `attached` false); the log is
  // cleared after its construction.
  std::unique_ptr<tFE> make(uint32_t keep = 0, const tTestProduct* other = nullptr) {
    tStatus2 status;
    auto fe = construct(keep, status, other);
    EXPECT_EQ(status.getCode(), 0);
    clearLog();
    return fe;
  }
  // A front end over the board from a product of the list.
  std::unique_ptr<tFE> makeFrom(const tProductCapsRecord* listed) {
    tStatus2 status;
    auto fe = construct(0, status, nullptr, true, listed);
    EXPECT_EQ(status.getCode(), 0);
    clearLog();
    return fe;
  }
  std::unique_ptr<tFE> construct(uint32_t keep, tStatus2& status, const tTestProduct* other = nullptr,
                                 bool attached = true, const tProductCapsRecord* listed = nullptr) {
    const tProductCapsRecord* record = listed != nullptr ? listed : &(other != nullptr ? *other : product).record;
    switch (family) {
      case kQuartz: return std::make_unique<tQuartzFE>(record, attached ? _port->quartz() : nullptr, keep, status);
      case kJasper: return std::make_unique<tJasperFE>(record, attached ? _port->jasper() : nullptr, keep, status);
      case kBeryl: return std::make_unique<tBerylFE>(record, attached ? _beryl->syeo() : nullptr, keep, status);
    }
    return nullptr;
  }

  // Where the family's front end raises its refusals, and its lines.
  const char* source() const {
    return family == kQuartz ? tQuartzFE::kSource : family == kJasper ? tJasperFE::kSource : tBerylFE::kSource;
  }
  uint32_t lineBeyondBoard() const {
    return family == kBeryl ? tBerylFE::kLineChannelBeyondBoard : tQuartzFE::kLineChannelBeyondBoard;
  }
  uint32_t lineWriteSingleEntry() const {
    return family == kQuartz  ? tQuartzFE::kLineWriteSingleEntry
           : family == kJasper ? tJasperFE::kLineWriteSingleEntry
                               : tBerylFE::kLineWriteSingleEntry;
  }
  uint32_t lineWriteConfigFIFOEntry() const {
    return family == kQuartz  ? tQuartzFE::kLineWriteConfigFIFOEntry
           : family == kJasper ? tJasperFE::kLineWriteConfigFIFOEntry
                               : tBerylFE::kLineWriteConfigFIFOEntry;
  }
  uint32_t lineEndProgramming() const {
    return family == kQuartz  ? tQuartzFE::kLineEndProgramming
           : family == kJasper ? tJasperFE::kLineEndProgramming
                               : tBerylFE::kLineEndProgramming;
  }

  // The writes of each register, by its role.
  tValues selects() { return writesAt(0x0D, 0x00); }
  tValues ranges() { return writesAt(0x0E, 0x04); }
  tValues strobes() { return writesAt(0x0F, 0x08); }
  tValues modeSwitches() { return writesAt(0x15, 0x20); }
  tValues modeCodeWrites() { return writesAt(0x16, 0x24); }
  // The internal source's code as the board holds it.
  uint32_t modeCode() {
    switch (family) {
      case kQuartz: return _port->logic().registerValue(0x16) & 0x1F;
      case kJasper: return _port->logic().registerValue(0x16) & 0x0F;
      case kBeryl: return _beryl->syeo()->reg24.softCopy() & 0xF;
    }
    return 0;
  }
  // No access at all reached the board's front-end registers.
  bool untouched() { return family == kBeryl ? _beryl->blockAccesses() == 0 : _port->logic().log().empty(); }
  void clearLog() {
    if (family == kBeryl) {
      _beryl->board.model.window().clearLog();
    } else {
      _port->logic().clearLog();
    }
  }

  // The family's own board.
  tPortBoard& port() { return *_port; }
  tBerylBoard& beryl() { return *_beryl; }

  const tSimultaneousFamily family;
  nPlatformHarness::tVirtualClockScope clock;
  tTestProduct product;

 private:
  tValues writesAt(uint32_t portOffset, uint32_t blockOffset) {
    return family == kBeryl ? _beryl->writesAt(blockOffset) : _port->logic().writesAt(portOffset);
  }

  std::optional<tPortBoard> _port;
  std::optional<tBerylBoard> _beryl;
};

void commit(tFE& fe, const tAIChannelList& list, tStatus2& status) {
  fe.setChannelList(list, status);
  fe.commit(status);
}

// What the mode step of one accepted record on channel 2 writes: on a
// Quartz board left in the other mode, 5 for an internal source and 10 for
// a pair; on a fresh Beryl board, whose read view shows pairs, 5 for an
// internal source only. A Jasper board's 0x15 takes the group instead:
// one-hot group 0 for an internal source, nothing for a pair while no
// group bit is set.
tValues modeSwitchOf(tSimultaneousFamily family, int32_t code) {
  if (code == -2) return {};
  if (family == kJasper) return code == -1 ? tValues{} : tValues{0x10};
  if (code == -1) return family == kQuartz ? tValues{tQuartzFE::kDifferentialMode} : tValues{};
  return {tQuartzFE::kInternalMode};
}

// Each selector pair of a family's table, one record on channel 2 of a
// fresh board (a Quartz board left in the other mode): internal sources
// land in the mode-code register with their code; pairs leave the cached
// code empty; every other pair is refused at its line and switches nothing.
TEST(tSimultaneousFrontEnd, InputModeTable) {
  struct tCase {
    tSimultaneousFamily family;
    int32_t first;
    int32_t second;
    int32_t code;  // -1: differential; -2: refused
    uint32_t line;
  };
  const tCase cases[] = {
      {kQuartz, 257, 257, 0, 0},    {kQuartz, 257, 274, 16, 0},   {kQuartz, 261, 257, 1, 0},
      {kQuartz, 261, 274, 17, 0},   {kQuartz, 273, 257, 3, 0},    {kQuartz, 274, 0, 10, 0},
      {kQuartz, 274, 8, 26, 0},     {kQuartz, 274, 257, 2, 0},    {kQuartz, 300, 256, 4, 0},
      {kQuartz, 301, 256, 5, 0},    {kQuartz, 302, 256, 6, 0},    {kQuartz, 303, 256, 7, 0},
      {kQuartz, 0, 8, -1, 0},       {kQuartz, 7, 15, -1, 0},      {kQuartz, 16, 24, -1, 0},
      {kQuartz, 48, 56, -1, 0},     {kQuartz, 55, 63, -1, 0},     {kQuartz, 257, 256, -2, 449},
      {kQuartz, 261, 256, -2, 505}, {kQuartz, 273, 274, -2, 529}, {kQuartz, 274, 9, -2, 518},
      {kQuartz, 300, 257, -2, 460}, {kQuartz, 301, 274, -2, 471}, {kQuartz, 302, 0, -2, 482},
      {kQuartz, 303, 257, -2, 493}, {kQuartz, 8, 16, -2, 548},    {kQuartz, 3, 12, -2, 548},
      {kQuartz, 3, 274, -2, 548},   {kQuartz, 64, 72, -2, 548},   {kQuartz, -8, 0, -2, 548},

      {kJasper, 274, 257, 0, 0},    {kJasper, 273, 257, 1, 0},    {kJasper, 261, 257, 2, 0},
      {kJasper, 261, 274, 3, 0},    {kJasper, 300, 256, 4, 0},    {kJasper, 301, 256, 5, 0},
      {kJasper, 257, 257, 6, 0},    {kJasper, 257, 274, 7, 0},    {kJasper, 0, 274, 8, 0},
      {kJasper, 8, 274, 9, 0},      {kJasper, 0, 8, -1, 0},       {kJasper, 1, 9, -1, 0},
      {kJasper, 23, 31, -1, 0},     {kJasper, 274, 274, -2, 519}, {kJasper, 273, 274, -2, 557},
      {kJasper, 261, 256, -2, 508}, {kJasper, 300, 257, -2, 485}, {kJasper, 301, 257, -2, 496},
      {kJasper, 257, 256, -2, 474}, {kJasper, 0, 257, -2, 535},   {kJasper, 8, 16, -2, 546},
      {kJasper, 9, 17, -2, 576},    {kJasper, 302, 256, -2, 576}, {kJasper, 1, 274, -2, 576},

      {kBeryl, 257, 257, 0, 0},     {kBeryl, 257, 274, 8, 0},     {kBeryl, 261, 257, 1, 0},
      {kBeryl, 261, 274, 9, 0},     {kBeryl, 274, 257, 2, 0},     {kBeryl, 274, 274, 10, 0},
      {kBeryl, 273, 257, 3, 0},     {kBeryl, 273, 274, 11, 0},    {kBeryl, 300, 256, 4, 0},
      {kBeryl, 300, 274, 12, 0},    {kBeryl, 301, 256, 5, 0},     {kBeryl, 301, 274, 13, 0},
      {kBeryl, 8, 257, 6, 0},       {kBeryl, 8, 274, 14, 0},      {kBeryl, 0, 257, 7, 0},
      {kBeryl, 0, 274, 15, 0},      {kBeryl, 0, 8, -1, 0},        {kBeryl, 5, 13, -1, 0},
      {kBeryl, 48, 56, -1, 0},      {kBeryl, 257, 256, -2, 423},  {kBeryl, 261, 256, -2, 435},
      {kBeryl, 274, 0, -2, 447},    {kBeryl, 273, 256, -2, 459},  {kBeryl, 300, 257, -2, 471},
      {kBeryl, 301, 257, -2, 483},  {kBeryl, 8, 16, -2, 495},     {kBeryl, 0, 9, -2, 508},
      {kBeryl, 9, 17, -2, 528},     {kBeryl, 302, 256, -2, 528},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.family)) + " " + std::to_string(c.first) + "/" + std::to_string(c.second));
    tRig rig(c.family);
    if (c.family == kQuartz) rig.port().seed(0x15, c.code == -1 ? 5 : 10);
    auto fe = rig.make();
    tAIChannelList list;
    add(list, c.first, c.second, 2);
    tStatus2 status;
    commit(*fe, list, status);
    EXPECT_EQ(rig.modeSwitches(), modeSwitchOf(c.family, c.code));
    if (c.code == -2) {
      EXPECT_EQ(status.getCode(), -50003);
      EXPECT_EQ(fileOf(status), rig.source());
      EXPECT_EQ(lineOf(status), c.line);
      continue;
    }
    EXPECT_EQ(status.getCode(), 0);
    if (c.code == -1) {
      EXPECT_EQ(fe->cachedModeCode(), tFE::kNoModeCode);
    } else {
      EXPECT_EQ(fe->cachedModeCode(), c.code);
      EXPECT_EQ(rig.modeCode(), static_cast<uint32_t>(c.code));
    }
  }
}

// The commit waits exactly the largest settling time its changes raised,
// step after step on one front end over a board that starts in
// differential mode (a Beryl board's read view shows no mode yet).
TEST(tSimultaneousFrontEnd, SettlingWaitIsTheLargestDelayRaised) {
  struct tStep {
    tSimultaneousFamily family;
    const char* name;
    int32_t first, second;
    uint32_t channel;
    const tPhysicalValueRange* range;
    uint32_t delay;
  };
  const tStep steps[] = {
      {kQuartz, "everything changes: the mode switch's time", 257, 257, 0, &k10V, kSettleInternal},
      {kQuartz, "the same list again: nothing to wait for", 257, 257, 0, &k10V, 0},
      {kQuartz, "another range only", 257, 257, 0, &k5V, kSettleRange},
      {kQuartz, "another mode code only", 261, 257, 0, &k5V, kSettleModeCode},
      {kQuartz, "to differential pairs", 0, 8, 0, &k5V, kSettleDifferential},
      {kQuartz, "pairs again, same ranges", 0, 8, 0, &k5V, 0},

      {kBeryl, "first commit", 261, 257, 3, &k10V, kSettleInternal},
      {kBeryl, "same again", 261, 257, 3, &k10V, 0},
      {kBeryl, "range only", 261, 257, 3, &k1V, kSettleRange},
      {kBeryl, "code only", 300, 256, 3, &k1V, kSettleModeCode},
  };
  for (tSimultaneousFamily family : {kQuartz, kBeryl}) {
    tRig rig(family);
    auto fe = rig.make();
    if (family == kQuartz) rig.port().seed(0x15, 10);
    for (const tStep& s : steps) {
      if (s.family != family) continue;
      SCOPED_TRACE(std::string(nameOf(family)) + ": " + s.name);
      tAIChannelList list;
      add(list, s.first, s.second, s.channel, *s.range);
      tStatus2 status;
      fe->setChannelList(list, status);
      const uint64_t took = virtualNanoseconds([&] { fe->commit(status); });
      ASSERT_EQ(status.getCode(), 0);
      EXPECT_EQ(fe->programDelay(), s.delay);
      EXPECT_GE(took, uint64_t{s.delay} * 1000);
      EXPECT_LT(took, uint64_t{s.delay} * 1000 + 1000) << "no more than the delay (and its padding)";
    }
  }
}

// A channel the board does not have (or that five bits cannot name) is
// refused before the begin strobe and before the cache, even after a good
// record; only Jasper's undo strobes (its uncommit begins programming).
TEST(tSimultaneousFrontEnd, ChannelBeyondTheBoardTouchesNothing) {
  struct tCase {
    tSimultaneousFamily family;
    uint32_t boardChannels;  // 0: the product gives none
    uint32_t channel;
    bool refused;
  };
  const tCase cases[] = {
      {kQuartz, 8, 7, false}, {kQuartz, 8, 8, true},   {kQuartz, 8, 0xFFFFFFFF, true}, {kQuartz, 0, 31, false},
      {kQuartz, 0, 32, true}, {kQuartz, 64, 32, true}, {kQuartz, 64, 40, true},
      {kJasper, 32, 31, false}, {kJasper, 32, 32, true},
      {kBeryl, 8, 7, false},  {kBeryl, 8, 8, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.family)) + ", " + std::to_string(c.boardChannels) + " channels, channel " +
                 std::to_string(c.channel));
    tRig rig(c.family);
    tProductOptions options = productOf(c.family);
    options.channels = c.boardChannels;
    tTestProduct product(options);
    auto fe = rig.make(0, &product);
    tAIChannelList list;
    add(list, 257, 257, 0);
    add(list, 257, 257, c.channel, k2V);
    tStatus2 status;
    commit(*fe, list, status);
    if (!c.refused) {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(fe->cachedRangeCode(c.channel), 2);
      continue;
    }
    EXPECT_EQ(status.getCode(), -50003);
    EXPECT_EQ(lineOf(status), rig.lineBeyondBoard());
    EXPECT_EQ(fe->cachedRangeCode(0), tFE::kNoRangeCode) << "not even the good record was latched";
    EXPECT_TRUE(rig.selects().empty()) << "nothing selected";
    EXPECT_TRUE(rig.ranges().empty());
    EXPECT_EQ(rig.strobes(), c.family == kJasper ? tValues{1} : tValues{}) << "at most the undo's begin strobe";
    EXPECT_TRUE(rig.modeSwitches().empty());
    EXPECT_EQ(fe->state(), 1u);
  }
}

// The list's own records: their channel count bounds the channels, their
// range table gives the codes, and channel groups switch where the record
// enables them.
TEST(tSimultaneousFrontEnd, TheListsRecordsGiveTheReachRangesAndGroups) {
  struct tCase {
    const char* model;
    tSimultaneousFamily family;
    uint32_t lastChannel;
    uint16_t code2V;
  };
  const tCase cases[] = {
      {"PCIe-K141", kQuartz, 7, 2},  {"PXIe-K135", kQuartz, 15, 2}, {"USB-K124 (32 MS)", kQuartz, 3, 2},
      {"PCIe-K114", kJasper, 7, 2},  {"PXIe-K151", kBeryl, 15, 1},  {"PXIe-K161", kBeryl, 31, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.model);
    const tProductCapsRecord* record = nTestSupport::listRecord(c.model);
    ASSERT_NE(record, nullptr);
    tRig rig(c.family);
    auto fe = rig.makeFrom(record);
    tAIChannelList last;
    add(last, 257, 257, c.lastChannel, k2V);
    tStatus2 status;
    commit(*fe, last, status);
    EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_EQ(fe->cachedRangeCode(c.lastChannel), c.code2V);

    auto beyond = rig.makeFrom(record);
    tAIChannelList past;
    add(past, 257, 257, c.lastChannel + 1);
    tStatus2 refused;
    commit(*beyond, past, refused);
    EXPECT_EQ(refused.getCode(), -50003);
  }
  // PXIe-K135's sixteen channels switch in groups of eight: channels of two
  // groups need the several-groups command.
  tRig rig(kQuartz);
  auto fe = rig.makeFrom(nTestSupport::listRecord("PXIe-K135"));
  tAIChannelList twoGroups;
  add(twoGroups, 257, 257, 3);
  add(twoGroups, 257, 257, 11);
  tStatus2 status;
  commit(*fe, twoGroups, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.modeSwitches(), (tValues{32}));
}

// Every operation on a status that already holds an error does nothing.
TEST(tSimultaneousFrontEnd, EveryOperationOnAFailedStatusDoesNothing) {
  enum class tOp { commit, uncommit, programScanList, beginProgramming };
  struct tCase {
    tSimultaneousFamily family;
    tOp op;
  };
  std::vector<tCase> cases;
  for (tSimultaneousFamily family : {kQuartz, kJasper, kBeryl})
    for (tOp op : {tOp::commit, tOp::uncommit, tOp::programScanList, tOp::beginProgramming})
      cases.push_back({family, op});
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.family)) + " op " + std::to_string(static_cast<int>(c.op)));
    tRig rig(c.family);
    auto fe = rig.make();
    tAIChannelList list;
    add(list, 257, 257, 1);
    tStatus2 ok;
    fe->setChannelList(list, ok);
    tStatus2 status;
    fail(status);
    switch (c.op) {
      case tOp::commit: fe->commit(status); break;
      case tOp::uncommit: fe->uncommit(status); break;
      case tOp::programScanList: fe->programScanList(status); break;
      case tOp::beginProgramming: fe->beginProgramming(status); break;
    }
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_TRUE(rig.untouched());
    EXPECT_EQ(fe->state(), 1u);
  }
}

// Without a board the front end is not ready and refuses to commit.
TEST(tSimultaneousFrontEnd, WithoutABoardNothingIsProgrammed) {
  for (tSimultaneousFamily family : {kQuartz, kJasper, kBeryl}) {
    SCOPED_TRACE(nameOf(family));
    tRig rig(family);
    tStatus2 status;
    auto unattached = rig.construct(0, status, nullptr, false);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_FALSE(unattached->isReady());
    unattached->commit(status);
    EXPECT_EQ(status.getCode(), -50004);
  }
}

// keepHardwareState keeps the constructor off the board; without it the
// mode code is reset: cleared on a Quartz or Beryl board, Jasper's idle
// code 6 (over whatever an earlier task left in 0x16) with a begin strobe.
TEST(tSimultaneousFrontEnd, ConstructionResetsTheModeCodeUnlessKept) {
  struct tCase {
    tSimultaneousFamily family;
    tValues modeCodeWrites;
    uint32_t modeCode;
    tValues strobes;
  };
  const tCase cases[] = {
      {kQuartz, {0}, 0, {}},
      {kJasper, {tJasperFE::kIdleModeCode}, tJasperFE::kIdleModeCode, {1}},
      {kBeryl, {0}, 0, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(nameOf(c.family));
    tRig rig(c.family);
    if (c.family == kJasper) rig.port().seed(0x16, 0xF9);
    tStatus2 status;
    auto kept = rig.construct(1, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_TRUE(rig.untouched());
    EXPECT_TRUE(kept->isReady());
    auto fe = rig.construct(0, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_TRUE(fe->isReady());
    EXPECT_EQ(rig.modeCodeWrites(), c.modeCodeWrites);
    EXPECT_EQ(rig.modeCode(), c.modeCode);
    EXPECT_EQ(rig.strobes(), c.strobes);
  }
}

// Uncommit returns the cached mode code to 0 and the state to 1; the board
// gets the family's reset of the mode code (Jasper's idle code with a
// begin strobe). The range cache stays.
TEST(tSimultaneousFrontEnd, UncommitResetsTheModeCodeAndKeepsTheRangeCache) {
  struct tCase {
    tSimultaneousFamily family;
    uint32_t modeCode;
    tValues strobes;
  };
  const tCase cases[] = {
      {kQuartz, 0, {}},
      {kJasper, tJasperFE::kIdleModeCode, {1}},
      {kBeryl, 0, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(nameOf(c.family));
    tRig rig(c.family);
    auto fe = rig.make();
    tAIChannelList list;
    add(list, 261, 257, 1, k2V);
    tStatus2 status;
    commit(*fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    rig.clearLog();
    fe->uncommit(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.modeCode(), c.modeCode);
    EXPECT_EQ(rig.strobes(), c.strobes);
    EXPECT_EQ(fe->cachedModeCode(), 0);
    EXPECT_EQ(fe->state(), 1u);
    EXPECT_EQ(fe->cachedRangeCode(1), 2) << "the range cache survives";
  }
}

// The slots of a scan-list board refuse: a simultaneous board has no scan
// list to write, each at the family's own line.
TEST(tSimultaneousFrontEnd, ScanListSlotsRefuse) {
  enum class tSlot { writeSingleEntry, writeConfigFIFOEntry, endProgramming };
  for (tSimultaneousFamily family : {kQuartz, kJasper, kBeryl}) {
    for (tSlot slot : {tSlot::writeSingleEntry, tSlot::writeConfigFIFOEntry, tSlot::endProgramming}) {
      SCOPED_TRACE(std::string(nameOf(family)) + " slot " + std::to_string(static_cast<int>(slot)));
      tRig rig(family);
      auto fe = rig.make();
      tStatus2 status;
      uint32_t line = 0;
      switch (slot) {
        case tSlot::writeSingleEntry:
          fe->writeSingleEntry(nVQTESSP100::tAISingleEntry{}, status);
          line = rig.lineWriteSingleEntry();
          break;
        case tSlot::writeConfigFIFOEntry:
          fe->writeConfigFIFOEntry(false, false, false, 0, 0, 0, 0, status);
          line = rig.lineWriteConfigFIFOEntry();
          break;
        case tSlot::endProgramming:
          fe->endProgramming(status);
          line = rig.lineEndProgramming();
          break;
      }
      EXPECT_EQ(status.getCode(), -50256);
      EXPECT_EQ(fileOf(status), rig.source());
      EXPECT_EQ(lineOf(status), line);
      EXPECT_TRUE(rig.untouched());
    }
  }
}

// Quartz: begin strobe, then per record the channel and its range code;
// the last record decides the mode; the appended unused channel is the
// first one no record named, with its cached code.
TEST(tQuartzFrontEnd, LatchesEveryChannelInListOrder) {
  tRig rig(kQuartz);
  auto fe = rig.make();
  tAIChannelList list;
  add(list, 0, 8, 6, k2V);
  add(list, 257, 257, 2, k5V);
  tStatus2 status;
  commit(*fe, list, status);
  ASSERT_EQ(status.getCode(), 0);
  const tWrites latches = {{0x0F, 1}, {0x0D, 6}, {0x0E, 2}, {0x0D, 2}, {0x0E, 0}};
  auto writes = rig.port().writes();
  ASSERT_GE(writes.size(), latches.size());
  writes.resize(latches.size());
  EXPECT_EQ(writes, latches);
  EXPECT_EQ(fe->cachedModeCode(), 0) << "the internal source of the last record decides";
  EXPECT_EQ(fe->cachedRangeCode(6), 2);
  EXPECT_EQ(fe->cachedRangeCode(2), 0);
  EXPECT_EQ(fe->cachedRangeCode(0), tFE::kNoRangeCode);
  EXPECT_EQ(fe->state(), 2u);

  tAIChannelList four;
  for (uint32_t c = 0; c < 4; ++c) add(four, 257, 257, c, k1V);
  four.appendUnusedChannel = 1;
  rig.clearLog();
  commit(*fe, four, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.selects(), (tValues{0, 1, 2, 3, 4}));
  EXPECT_EQ(rig.ranges(), (tValues{3, 3, 3, 3, 3})) << "channel 4 has no code yet: 0xFFFF & 3";
}

// Quartz: after uncommit the range cache stays, so the recommit waits only
// for the mode code, which uncommit reset.
TEST(tQuartzFrontEnd, RecommitAfterUncommitWaitsOnlyForTheModeCode) {
  tRig rig(kQuartz);
  auto fe = rig.make();
  rig.port().seed(0x15, 5);
  tAIChannelList list;
  add(list, 261, 257, 1, k2V);
  tStatus2 status;
  commit(*fe, list, status);
  fe->uncommit(status);
  EXPECT_EQ(rig.modeCode(), 0u);
  EXPECT_EQ(fe->state(), 1u);
  commit(*fe, list, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe->programDelay(), kSettleModeCode);
}

// Quartz with channel groups of 8: one group used, 16 into 0x15 and the
// group into 0x16 bits 6..5; several groups (or none): 32. Pairs select no
// group.
TEST(tQuartzFrontEnd, OneGroupOrSeveral) {
  struct tCase {
    const char* name;
    std::vector<uint32_t> channels;
    uint64_t command;
    uint32_t group;
  };
  const tCase cases[] = {
      {"3 and 5", {3, 5}, 16, 0}, {"3 and 11", {3, 11}, 32, 0}, {"17 and 20", {17, 20}, 16, 2},
      {"31", {31}, 16, 3},        {"no records", {}, 32, 0},
  };
  tRigOptions groups{productOf(kQuartz)};
  groups.product.channels = 32;
  groups.product.groupSize = 8;
  tRig rig(kQuartz, groups);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto fe = rig.make();
    tAIChannelList list;
    for (uint32_t ch : c.channels) add(list, 257, 257, ch);
    tStatus2 status;
    commit(*fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.modeSwitches(), (tValues{c.command}));
    if (c.command == tQuartzFE::kOneGroup) {
      EXPECT_EQ((rig.port().logic().registerValue(0x16) >> 5) & 3, c.group);
    }
  }
  tAIChannelList pairs;
  add(pairs, 0, 8, 3);
  tStatus2 status;
  auto fe = rig.make();
  commit(*fe, pairs, status);
  EXPECT_TRUE(rig.modeSwitches().empty());
}

// Quartz: a range the table lacks fails the commit: the channels before it
// stay latched, the undo returns the mode code to 0 and the state to 1.
TEST(tQuartzFrontEnd, FailedCommitUncommits) {
  tRig rig(kQuartz);
  auto fe = rig.make();
  tAIChannelList good;
  add(good, 300, 256, 1);
  tStatus2 status;
  commit(*fe, good, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.modeCode(), 4u);

  tAIChannelList bad;
  add(bad, 257, 257, 2, k5V);
  add(bad, 257, 257, 3, k3V);
  rig.clearLog();
  commit(*fe, bad, status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(fe->state(), 1u);
  EXPECT_EQ(fe->cachedRangeCode(2), 0) << "the channel before the failure keeps its new code";
  EXPECT_EQ(fe->cachedModeCode(), 0);
  EXPECT_EQ(rig.modeCode(), 0u);
  EXPECT_EQ(rig.selects(), (tValues{2}));
}

// Jasper: the group is the last record's channel / 8, one-hot in 0x15 bits
// 7..4, the low nibble kept; written (with its settling time) on every
// programming of an internal source.
TEST(tJasperFrontEnd, GroupNibble) {
  struct tCase {
    uint32_t channel;
    uint32_t nibble;
  };
  const tCase cases[] = {{0, 0x1}, {7, 0x1}, {9, 0x2}, {16, 0x4}, {31, 0x8}};
  tRig rig(kJasper);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.channel);
    rig.port().seed(0x15, 0x03);
    auto fe = rig.make();
    tAIChannelList list;
    add(list, 274, 257, c.channel);
    tStatus2 status;
    commit(*fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.port().logic().registerValue(0x15), (c.nibble << 4) | 0x03);
    // Recommitted unchanged, both the group's and the code's settling apply.
    commit(*fe, list, status);
    EXPECT_EQ(fe->programDelay(), kSettleDifferential);
  }
}

// Jasper pairs: no write to 0x16, and 0x15's group bits cleared only when
// set.
TEST(tJasperFrontEnd, PairsClearTheGroupOnlyWhenSet) {
  tRig rig(kJasper);
  for (uint8_t before : {uint8_t{0x00}, uint8_t{0x25}}) {
    SCOPED_TRACE(before);
    rig.port().seed(0x15, before);
    auto fe = rig.make();
    tAIChannelList list;
    for (int32_t c = 0; c < 4; ++c) add(list, c, c + 8, static_cast<uint32_t>(c));
    tStatus2 status;
    commit(*fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_TRUE(rig.modeCodeWrites().empty());
    EXPECT_EQ(rig.modeSwitches(), before == 0 ? tValues{} : tValues{0x05});
  }
}

tRigOptions busyLatch(uint32_t reads, bool forever) {
  tRigOptions o{productOf(kJasper)};
  o.logic.latchBusyReads = reads;
  o.logic.latchBusyForever = forever;
  return o;
}

// Jasper: the latch is waited out after the begin strobe and after every
// channel (not after the appended one): each wait reads busy twice, then
// free.
TEST(tJasperFrontEnd, BusyLatchIsWaitedAfterBeginAndEveryChannel) {
  tRig rig(kJasper, busyLatch(2, false));
  auto fe = rig.make();
  tAIChannelList list;
  for (int32_t c = 0; c < 4; ++c) add(list, c, c + 8, static_cast<uint32_t>(c));
  list.appendUnusedChannel = 1;
  tStatus2 status;
  commit(*fe, list, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.port().logic().readsAt(0x0E), 5u * 3u);
  // Each channel's select follows the wait for the one before.
  std::vector<uint32_t> order;
  for (const auto& e : rig.port().logic().log())
    if (e.offset == 0x0D || e.offset == 0x0E || e.offset == 0x0F) order.push_back(e.write ? e.offset : 0);
  const std::vector<uint32_t> expected = {0x0F, 0, 0, 0, 0x0D, 0x0E, 0, 0, 0, 0x0D, 0x0E, 0, 0, 0,
                                          0x0D, 0x0E, 0, 0, 0, 0x0D, 0x0E, 0, 0, 0, 0x0D, 0x0E};
  EXPECT_EQ(order, expected);
}

// Jasper: a latch that never frees ends the programming after the begin
// strobe with kErrAIRangeLatchTimeout at the polling timer's place, after about a second.
TEST(tJasperFrontEnd, StuckLatchTimesOutAfterTheBeginStrobe) {
  tRig rig(kJasper, busyLatch(0, true));
  auto fe = rig.make(1);
  nBoardBusTest::tSteppingVirtualClock stepping(0);
  tAIChannelList list;
  add(list, 274, 257, 1);
  tStatus2 status;
  fe->setChannelList(list, status);
  const uint64_t took = virtualNanoseconds([&] { fe->programScanList(status); });
  EXPECT_EQ(status.getCode(), -200621);
  EXPECT_EQ(fileOf(status), tHardwarePollingTimer::kTimeoutSource);
  EXPECT_EQ(lineOf(status), tHardwarePollingTimer::kTimeoutLine);
  EXPECT_GE(took, 1'000'000'000u);
  EXPECT_LT(took, 1'100'000'000u);
  EXPECT_TRUE(rig.selects().empty());
  EXPECT_EQ(fe->cachedRangeCode(1), tFE::kNoRangeCode);
}

// Beryl in internal-source mode: each channel writes 0x00 and 0x04 whether
// they changed or not; the mode switch writes 10 or 5 only when the read
// view shows the other mode.
TEST(tBerylFrontEnd, DifferentialTwiceWaitsNothingTheSecondTime) {
  tRigOptions internal{productOf(kBeryl)};
  internal.modeView = tBerylBoardModel::kInternalModeView;
  tRig rig(kBeryl, internal);
  auto fe = rig.make();
  tAIChannelList list;
  add(list, 0, 8, 0, k2V);
  add(list, 1, 9, 1, k2V);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    rig.clearLog();
    tStatus2 status;
    fe->setChannelList(list, status);
    const uint64_t took = virtualNanoseconds([&] { fe->commit(status); });
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.selects(), (tValues{0, 1}));
    EXPECT_EQ(rig.ranges(), (tValues{2, 2}));
    EXPECT_EQ(rig.strobes(), (tValues{1}));
    EXPECT_EQ(rig.modeSwitches(), round == 0 ? tValues{10} : tValues{});
    const uint32_t delay = round == 0 ? kSettleDifferential : 0;
    EXPECT_EQ(fe->programDelay(), delay);
    EXPECT_GE(took, uint64_t{delay} * 1000);
    EXPECT_LT(took, uint64_t{delay} * 1000 + 1000);
  }
}

// Beryl: an empty list switches the board to internal-source mode with
// code 0.
TEST(tBerylFrontEnd, EmptyListIsInternalModeZero) {
  tRig rig(kBeryl);
  auto fe = rig.make();
  tAIChannelList empty;
  tStatus2 status;
  commit(*fe, empty, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe->cachedModeCode(), 0);
  EXPECT_EQ(rig.modeSwitches(), (tValues{5}));
  EXPECT_EQ(rig.beryl().block.modeView(), tBerylBoardModel::kInternalModeView);
  EXPECT_EQ(fe->programDelay(), kSettleInternal);
  // Now the board shows the mode: the same commit switches nothing.
  rig.clearLog();
  commit(*fe, empty, status);
  EXPECT_TRUE(rig.modeSwitches().empty());
  EXPECT_EQ(fe->programDelay(), 0u);
}

// Beryl: a range the table lacks in the middle of a list, after a refused
// channel: nothing after the error, no mode switch, no wait.
TEST(tBerylFrontEnd, ARangeTheTableLacksStopsTheList) {
  tRig rig(kBeryl);
  auto fe = rig.make();
  tAIChannelList beyond;
  add(beyond, 257, 257, 0);
  add(beyond, 257, 257, 8);
  tStatus2 first;
  commit(*fe, beyond, first);
  EXPECT_EQ(first.getCode(), -50003);

  tAIChannelList badRange;
  add(badRange, 257, 257, 0, k5V);
  add(badRange, 257, 257, 1, k3V);
  rig.clearLog();
  tStatus2 second;
  const uint64_t took = virtualNanoseconds([&] { commit(*fe, badRange, second); });
  EXPECT_EQ(second.getCode(), -50150);
  EXPECT_EQ(took, 0u) << "no settling wait";
  EXPECT_EQ(rig.selects(), (tValues{0}));
  EXPECT_TRUE(rig.modeSwitches().empty());
  EXPECT_EQ(fe->state(), 1u);
}

}  // namespace
}  // namespace nFamilyAITest
