// The front end's channel-list operations, readiness and control slots, and
// the QTM3 front end as the broker creates it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "harness/faults.h"
#include "registry/initializerTable.h"
#include "src/primitives/qtm3/ai/aiFrontTestSupport.h"

namespace {

using namespace nAIFrontTest;
using nPlatformHarness::tAllocationFaults;

// A front end of the base alone, for what the base itself answers.
class tBareFrontEnd final : public tBaseAIScanningFrontEndPrimitive {
 public:
  // The null first argument leaves the front end without a descriptor, so isReady() stays false
  // until a test calls attachDevice.
  explicit tBareFrontEnd(tStatus2& status) : tBaseAIScanningFrontEndPrimitive(nullptr, status) {}
  void reservedControlStep1(tStatus2&) override {}
  // commit and uncommit here only move the state, to 2 and to 1. The tests commit first so that an
  // edit which drops the state back to 1 can be told from one that was refused.
  void commit(tStatus2&) override { _state.setState2(); }
  void reservedControlStep2(tStatus2&) override {}
  void onControl4100(tStatus2&) override {}
  void onControl4101(tStatus2&) override {}
  void reservedControlStep3(tStatus2&) override {}
  void uncommit(tStatus2&) override { _state.setState1(); }
  void reservedControlStep4(tStatus2&) override {}
  // Reaches the states that commit and uncommit do not set. There is no case for 1 or 2, and such
  // a value leaves the state as it was.
  void enterState(uint32_t state) {
    switch (state) {
      case 0: _state.setState0(); break;
      case 3: _state.setState3(); break;
      case 4: _state.setState4(); break;
      case 5: _state.setState5(); break;
      default: break;
    }
  }
};

// Appends to the list it is given, so the tests pass an empty one. Each list-level field gets a
// different non-zero value, so a field that a copy misses or swaps shows up. The first record
// takes addRecord's default range, which the later checks compare with kTenVolts.
tAIChannelList& twoRecords(tAIChannelList& list) {
  tAIChannelRecord& a = addRecord(list, 1, 257);
  a.extraWords.push_back(11);
  a.extraWords.push_back(12);
  addRecord(list, 2, 274, kHundredMillivolts.range);
  list.listField1 = -1;
  list.postProgramDelay = 2;
  list.listField3 = 3;
  list.appendUnusedChannel = 4;
  return list;
}

TEST(FrontEnd, ConstructedAttachedAndReady) {
  tStatus2 status;
  tBareFrontEnd fe(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe.state(), 1u);
  EXPECT_FALSE(fe.isReady()) << "no descriptor attached";
  tTestDescriptor descriptor{{kTenVolts}};
  fe.attachDevice(descriptor.get(), status);
  EXPECT_EQ(fe.descriptor(), descriptor.get());
  struct tCase {
    uint32_t state;
    bool ready;
  };
  // With a descriptor attached, readiness depends on the state alone: 1 to 4 are ready, 0 and 5
  // are not.
  for (const tCase& c : {tCase{0, false}, tCase{1, true}, tCase{2, true}, tCase{3, true}, tCase{4, true},
                         tCase{5, false}}) {
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    // States 1 and 2 go through uncommit and commit, because enterState would ignore them.
    if (c.state == 1) fe.uncommit(status);
    else if (c.state == 2) fe.commit(status);
    else fe.enterState(c.state);
    EXPECT_EQ(fe.isReady(), c.ready);
  }
  // Attaching returns the state to 1.
  fe.attachDevice(descriptor.get(), status);
  EXPECT_EQ(fe.state(), 1u);

  // A front end constructed on a failed status stays in state 5.
  tStatus2 held;
  fail(held);
  // The constructor must also leave the error it was given in place, so the code is still -50400
  // afterwards.
  tBareFrontEnd late(held);
  EXPECT_EQ(late.state(), 5u);
  EXPECT_EQ(held.getCode(), -50400);
}

TEST(FrontEnd, SetChannelListCopiesDeeply) {
  tStatus2 status;
  tBareFrontEnd fe(status);
  // Starts from state 2. From state 1 the check after setChannelList would pass even if the call
  // never touched the state.
  fe.commit(status);
  tAIChannelList list;
  twoRecords(list);
  fe.setChannelList(list, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe.state(), 1u) << "editing returns the state to 1";
  // The source may change afterwards; the held list does not.
  list[0].extraWords[0] = 99;
  // The three changes reach a word inside a record, a record's own field and a field of the list.
  // If the copy shared storage at one of these depths, 99, 77 or 50 would appear below instead of
  // 11, 2 or 2.
  list[1].firstInput = 77;
  list.postProgramDelay = 50;
  const tAIChannelList& held = fe.channelList();
  ASSERT_EQ(held.size(), 2u);
  ASSERT_EQ(held[0].extraWords.size(), 2u);
  EXPECT_EQ(held[0].extraWords[0], 11u);
  EXPECT_EQ(held[1].firstInput, 2);
  EXPECT_TRUE(sameRange(held[1].range, kHundredMillivolts.range));
  EXPECT_EQ(held.listField1, -1);
  EXPECT_EQ(held.postProgramDelay, 2u);
  EXPECT_EQ(held.listField3, 3u);
  EXPECT_EQ(held.appendUnusedChannel, 4u);

  // A shorter list replaces it whole.
  tAIChannelList one;
  addRecord(one, 5, 257);
  fe.setChannelList(one, status);
  ASSERT_EQ(fe.channelList().size(), 1u);
  EXPECT_EQ(fe.channelList()[0].firstInput, 5);
  // The earlier delay of 2 is gone, so the list-level fields are replaced along with the records
  // and not merged.
  EXPECT_EQ(fe.channelList().postProgramDelay, 0u);
}

// A copy that runs out of memory leaves the list the front end had; a
// given list that has failed is refused.
TEST(FrontEnd, SetChannelListUnderAllocationFailures) {
  tAIChannelList list;
  twoRecords(list);
  // The front end and its first list are set up before the failure is
  // armed: only the copy is swept.
  uint64_t n = 1;
  // Fails the first allocation of the copy, then the second, and so on, with a fresh front end
  // each time. The first n that does not fire means the copy needed fewer than n allocations, and
  // the loop ends there. The 100 only bounds the loop.
  for (; n < 100; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    // Taken outside the inner scope and compared after it closes, when the front end, both of its
    // lists and the status are gone. A half-made copy that was not released would leave the total
    // higher.
    const int64_t liveBefore = tAllocationFaults::liveTotal();
    bool fired = false;
    {
      tStatus2 status;
      tBareFrontEnd fe(status);
      tAIChannelList before;
      addRecord(before, 9, 274);
      fe.setChannelList(before, status);
      fe.commit(status);
      ASSERT_EQ(status.getCode(), 0);
      tAllocationFaults::failNth(n);
      fe.setChannelList(list, status);
      fired = tAllocationFaults::fired();
      // Disarmed before the checks, so that an allocation made by the checks themselves cannot be
      // the one that fails.
      tAllocationFaults::disarm();
      if (fired) {
        EXPECT_EQ(status.getCode(), -50352);
        ASSERT_EQ(fe.channelList().size(), 1u);
        // The record with input 9 and state 2 both survive, so the new list must be complete
        // before the old one is replaced or the state moves.
        EXPECT_EQ(fe.channelList()[0].firstInput, 9);
        EXPECT_FALSE(fe.channelList().failed());
        EXPECT_EQ(fe.state(), 2u);
      } else {
        EXPECT_EQ(status.getCode(), 0);
        EXPECT_EQ(fe.channelList().size(), 2u);
      }
    }
    EXPECT_EQ(tAllocationFaults::liveTotal(), liveBefore);
    if (!fired) break;
  }
  // Ending at 4 or more means the runs with n = 1, 2 and 3 all fired. This guards against a sweep
  // that passes because it hardly failed anything.
  EXPECT_GT(n, 3u);

  tAIChannelList broken;
  tAllocationFaults::failNth(1);
  tAIChannelRecord record;
  // A failed append both returns false and leaves failed() set on the list. The flag is what
  // setChannelList is tested against further down.
  EXPECT_FALSE(broken.append(record));
  tAllocationFaults::disarm();
  ASSERT_TRUE(broken.failed());
  // A record whose words lost an element is not copied into a list either.
  tAIChannelRecord shortOfWords;
  tAllocationFaults::failNth(1);
  EXPECT_FALSE(shortOfWords.extraWords.push_back(1));
  tAllocationFaults::disarm();
  tAIChannelList other;
  // No failure is armed any more, so this append is refused because of the record's own state and
  // not for lack of memory.
  EXPECT_FALSE(other.append(shortOfWords));
  EXPECT_TRUE(other.failed());
  EXPECT_TRUE(other.empty());
  tStatus2 status;
  tBareFrontEnd fe(status);
  fe.setChannelList(broken, status);
  // A list that had already failed gives the same code as a copy that runs out of memory.
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_TRUE(fe.channelList().empty());
}

TEST(FrontEnd, ChannelEditing) {
  tStatus2 status;
  tBareFrontEnd fe(status);
  tAIChannelList list;
  twoRecords(list);
  fe.setChannelList(list, status);

  const tPhysicalValueRange fiveVolts = kFiveVoltsSecondCode.range;
  fe.commit(status);
  // Indexes count from zero, so this changes the second record. The accepted edit also takes the
  // state from 2 to 1.
  fe.setChannelRange(1, &fiveVolts, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sameRange(fe.channelList()[1].range, fiveVolts));
  EXPECT_EQ(fe.state(), 1u);
  fe.setChannelInputs(0, 300, 256, status);
  EXPECT_EQ(fe.channelList()[0].firstInput, 300);
  EXPECT_EQ(fe.channelList()[0].secondInput, 256);
  // The argument is unsigned and the field signed: the same 32 bits read back as -1.
  fe.setChannelInputs(0, 0xFFFFFFFF, 257, status);
  EXPECT_EQ(fe.channelList()[0].firstInput, -1) << "kept as the signed selector it is";
  EXPECT_EQ(status.getCode(), 0);

  struct tCase {
    const char* name;
    uint32_t index;
    bool nullRange;
    bool inputs;
    int32_t code;
    std::string where;
  };
  // With two records, index 2 is the first one out of range. 0xFFFFFFFF would wrap to 0 in a check
  // that added one to the index. The null range uses a valid index, so only the pointer can be the
  // reason for its refusal.
  const tCase cases[] = {
      {"range at the record count", 2, false, false, -50150, "tBaseAIScanningFrontEndPrimitive:130"},
      {"range far beyond", 0xFFFFFFFF, false, false, -50150, "tBaseAIScanningFrontEndPrimitive:130"},
      {"no range", 0, true, false, -50004, "tBaseAIScanningFrontEndPrimitive:133"},
      {"inputs at the record count", 2, false, true, -50150, "tBaseAIScanningFrontEndPrimitive:150"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to state 2 before each case, since an edit that was wrongly accepted would show as
    // state 1.
    fe.commit(status);
    tStatus2 local;
    if (c.inputs) {
      fe.setChannelInputs(c.index, 5, 257, local);
    } else {
      fe.setChannelRange(c.index, c.nullRange ? nullptr : &kTenVolts.range, local);
    }
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(whereOf(local), c.where);
    EXPECT_EQ(fe.state(), 2u) << "a refused edit changes nothing";
    EXPECT_TRUE(sameRange(fe.channelList()[0].range, kTenVolts.range));
    EXPECT_TRUE(sameRange(fe.channelList()[1].range, fiveVolts));
    // The -1 comes from the last accepted setChannelInputs above. The refused call would have
    // stored 5.
    EXPECT_EQ(fe.channelList()[0].firstInput, -1);
  }
}

TEST(FrontEnd, NothingOnAFailedStatus) {
  tStatus2 status;
  tBareFrontEnd fe(status);
  tAIChannelList list;
  twoRecords(list);
  fe.setChannelList(list, status);
  fe.commit(status);
  tTestDescriptor descriptor{{kTenVolts}};
  tStatus2 held;
  fail(held);
  tAIChannelList other;
  addRecord(other, 7, 257);
  fe.setChannelList(other, held);
  fe.setChannelRange(0, &kHundredMillivolts.range, held);
  fe.setChannelInputs(0, 3, 3, held);
  fe.attachDevice(descriptor.get(), held);
  // On a good status these three calls report -50256, as the next test shows. Here the earlier
  // error must win, with both its code and its place unchanged.
  fe.onControl2(held);
  fe.onControl3(held);
  fe.reservedOperation(held);
  EXPECT_EQ(held.getCode(), -50400);
  EXPECT_EQ(whereOf(held), "earlier:1");
  EXPECT_EQ(fe.channelList().size(), 2u);
  EXPECT_EQ(fe.channelList()[0].firstInput, 1);
  EXPECT_TRUE(sameRange(fe.channelList()[0].range, kTenVolts.range));
  EXPECT_EQ(fe.descriptor(), nullptr);
  EXPECT_EQ(fe.state(), 2u);
}

// tBareFrontEnd overrides none of the three operations, so each call runs the base's own version.
TEST(FrontEnd, TheBaseRefusesCodesTwoAndThree) {
  tStatus2 status;
  tBareFrontEnd fe(status);
  struct tCase {
    const char* name;
    void (tBaseAIScanningFrontEndPrimitive::*operation)(tStatus2&);
    uint32_t line;
  };
  const tCase cases[] = {
      {"code 2", &tBaseAIScanningFrontEndPrimitive::onControl2, 82},
      {"code 3", &tBaseAIScanningFrontEndPrimitive::onControl3, 87},
      {"reserved operation", &tBaseAIScanningFrontEndPrimitive::reservedOperation, 118},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 local;
    (fe.*c.operation)(local);
    EXPECT_EQ(local.getCode(), -50256);
    EXPECT_EQ(whereOf(local), "tBaseAIScanningFrontEndPrimitive:" + std::to_string(c.line));
  }
}

// The QTM3 layer as registered: created by its table entry, cast by class
// token, every control and hardware slot refused at its own line.
TEST(QTM3FrontEnd, RegisteredFirstAndCreatedByTheBroker) {
  const tInitializerEntry* entry = nullptr;
  for (const tInitializerEntry& e : staticInitializerTable()) {
    // Entries of other kinds may come earlier in the table. What is fixed here is which class
    // registration comes first.
    if (e.kind != tInitializerKind::kClassRegistration) continue;
    entry = &e;  // the first class registration of the table
    break;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, "nVQTESSP100::tBaseQTM3AIScanningFrontEndPrimitive");
  EXPECT_FALSE(entry->isAbstract);
  EXPECT_EQ(entry->token, classTokenOf<tBaseQTM3AIScanningFrontEndPrimitive>());

  int32_t code = 0;
  // The entry hands out a plain tObject and reports failure through code. The object goes back
  // through release of the same entry at the end of the test.
  tObject* object = entry->create(code);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(code, 0);
  auto* frontEnd = objectCast<tBaseAIScanningFrontEndPrimitive>(object);
  auto* qtm3 = objectCast<tBaseQTM3AIScanningFrontEndPrimitive>(object);
  ASSERT_NE(frontEnd, nullptr);
  // Both casts must lead to the same base part of one object. The derived pointer is converted
  // first so that like is compared with like.
  ASSERT_EQ(static_cast<tBaseAIScanningFrontEndPrimitive*>(qtm3), frontEnd);
  EXPECT_EQ(objectCast<tObject>(object), object);
  EXPECT_EQ(frontEnd->state(), 1u);
  EXPECT_FALSE(frontEnd->isReady());

  struct tCase {
    const char* name;
    // Lambdas without captures convert to this pointer type, which lets slots with different
    // parameter lists share one table.
    void (*run)(tBaseQTM3AIScanningFrontEndPrimitive&, tStatus2&);
    uint32_t line;
  };
  using tFE = tBaseQTM3AIScanningFrontEndPrimitive;
  const tCase cases[] = {
      {"first reserved step", [](tFE& f, tStatus2& s) { f.reservedControlStep1(s); }, 529},
      {"commit", [](tFE& f, tStatus2& s) { f.commit(s); }, 535},
      {"second reserved step", [](tFE& f, tStatus2& s) { f.reservedControlStep2(s); }, 541},
      {"code 4100", [](tFE& f, tStatus2& s) { f.onControl4100(s); }, 547},
      {"code 2", [](tFE& f, tStatus2& s) { f.onControl2(s); }, 553},
      {"code 3", [](tFE& f, tStatus2& s) { f.onControl3(s); }, 559},
      {"code 4101", [](tFE& f, tStatus2& s) { f.onControl4101(s); }, 565},
      {"third reserved step", [](tFE& f, tStatus2& s) { f.reservedControlStep3(s); }, 571},
      {"uncommit", [](tFE& f, tStatus2& s) { f.uncommit(s); }, 577},
      {"fourth reserved step", [](tFE& f, tStatus2& s) { f.reservedControlStep4(s); }, 583},
      {"beginProgramming", [](tFE& f, tStatus2& s) { f.beginProgramming(s); }, 589},
      {"writeSingleEntry", [](tFE& f, tStatus2& s) { f.writeSingleEntry({}, s); }, 605},
      {"writeConfigFIFOEntry",
       [](tFE& f, tStatus2& s) { f.writeConfigFIFOEntry(false, false, false, 0, 0, 0, 0, s); }, 619},
      {"endProgramming", [](tFE& f, tStatus2& s) { f.endProgramming(s); }, 625},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new status for each slot, so that every refusal is the first error and its own line is the
    // one recorded.
    tStatus2 status;
    c.run(*qtm3, status);
    EXPECT_EQ(status.getCode(), -50256);
    EXPECT_EQ(whereOf(status), "tBaseQTM3AIScanningFrontEndPrimitive:" + std::to_string(c.line));
  }

  // Unattached, a list reaches the family's slot (refused here) only after
  // the range lookup, which finds no table.
  tAIChannelList list;
  addRecord(list, 1, 257);
  tStatus2 status;
  qtm3->setChannelList(list, status);
  qtm3->programScanList(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(whereOf(status), "tAIFrontEndCaps:55");

  // frontEnd and qtm3 point to the same object and must not be used after this.
  entry->release(object, code);
  EXPECT_EQ(code, 0);
}

}  // namespace
