// The status-push manager over the endpoint map of the bridge model: the
// geometry and its refusal, slot enable and disable with the busy wait,
// fill and terminate, the address queries, the host address, and teardown.
#include <gtest/gtest.h>

#include "busTestSupport.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "support/tDMAMemory.h"

namespace nBusTest {
namespace {

constexpr uint32_t kQtm3 = 0x20000;
constexpr uint32_t kControl = kQtm3 + 0x2004;
// Slot control registers are 4 bytes apart, so slot 3 sits at 0x20000 + 0x2080 + 12 = 0x2208C.
constexpr uint32_t slotControl(uint32_t s) { return kQtm3 + 0x2080 + 4 * s; }
// Indexed by descriptor word, not by slot: with 8 words a slot, slot 4 begins at k = 32, which is
// 0x22480.
constexpr uint32_t descriptorWord(uint32_t k) { return kQtm3 + 0x2400 + 4 * k; }

class tStatusPush : public tBusFixture {
 protected:
  // May be called again within one test. The map is built on the view and the view on the model's
  // window, so the old ones go in the order map, view, model before anything new is made. A
  // manager from an earlier build holds a raw pointer to the old map and has to be gone first. A
  // failed ASSERT in here returns from build() but does not end the test.
  void build(const tModel::tOptions& options = {}) {
    _endpoint.reset();
    _view.reset();
    _model.reset();
    _model = std::make_unique<tModel>(options);
    volatile uint8_t* qtm3 = static_cast<volatile uint8_t*>(_model->window().base()) + kQtm3;
    _view = std::make_unique<tMemoryMappedRegisterBus>(qtm3, 0x2838, 0x2200, nullptr);
    tStatus2 status;
    _endpoint = buildMap<tQtmEndpointRegMap>(*_view, &status);
    ASSERT_EQ(status.getCode(), 0);
  }
  void TearDown() override {
    _endpoint.reset();
    _view.reset();
    _model.reset();
    tBusFixture::TearDown();
  }
  // With `simulated` 1 the geometry is the fixed 11 slots of 8 words; with 0 it comes from the
  // endpoint. An object comes back even when construction reported an error, so the caller has to
  // look at `status`.
  tModulePtr<tStatusPushMemoryManager> manager(uint32_t simulated, tStatus2& status) {
    return tModulePtr<tStatusPushMemoryManager>(new tStatusPushMemoryManager(simulated, _endpoint.get(), status));
  }
  // A page list of the manager's size, bound.
  void bind(tStatusPushMemoryManager& m, tQTM3PageList& list, tStatus2& status) {
    // The exact size is enough: 11 * 8 * 8 = 704 bytes for the simulated geometry. A list 4 bytes
    // shorter is refused with -50005.
    list.allocate(m.totalBytes(), tStatusRef::of(status));
    m.attachMemory(&list, status);
  }
  tModel& model() { return *_model; }
  std::vector<uint64_t> writes(uint32_t offset) { return _model->window().writesAt(offset); }

 private:
  std::unique_ptr<tModel> _model;
  std::unique_ptr<tMemoryMappedRegisterBus> _view;
  std::unique_ptr<tQtmEndpointRegMap> _endpoint;
};

TEST_F(tStatusPush, GeometryIsSimulatedOrReadFromTheEndpoint) {
  build();
  tStatus2 status;
  auto simulated = manager(1, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(simulated->slotCount(), 11u);
  EXPECT_EQ(simulated->wordsPerSlot(), 8u);
  // The stride counts 32-bit words while wordsPerSlot() counts 8-byte ones, so 8 becomes 16, and
  // 11 slots * 16 * 4 bytes give the 704 below.
  EXPECT_EQ(simulated->slotStride(), 16u);
  EXPECT_EQ(simulated->totalBytes(), 704u);
  EXPECT_EQ(writes(kControl), (std::vector<uint64_t>{2})) << "pushing stopped, on the simulated window too";
  EXPECT_EQ(model().window().readsAt(kQtm3 + 0x2000), 0u);
  // The manager points into the current endpoint map, which the next build() destroys.
  simulated.reset();

  struct tCase {
    uint32_t slots;
    uint32_t words;
  };
  // 16 slots of 8 words need 128 descriptor words and are the largest geometry accepted here (1024
  // bytes). No slots at all is valid too and needs no memory, unlike the four slots of no word
  // refused in the next test.
  for (const tCase& c : {tCase{12, 4}, tCase{16, 8}, tCase{1, 2}, tCase{0, 0}}) {
    tModel::tOptions options;
    options.slotCount = c.slots;
    options.wordsPerSlot = c.words;
    build(options);
    auto real = manager(0, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(real->slotCount(), c.slots);
    EXPECT_EQ(real->wordsPerSlot(), c.words);
    EXPECT_EQ(real->totalBytes(), c.slots * c.words * 8);
  }
}

TEST_F(tStatusPush, AGeometryBeyondTheEndpointsRoomIsRefused) {
  struct tCase {
    const char* name;
    uint32_t slots;
    uint32_t words;
  };
  // The rows reach different limits: 17 * 4 = 68 descriptor words would fit, so that row fails on
  // the slot count, while 16 * 9 = 144 has a permitted count and fails on the total. A slot of one
  // 8-byte word has room for two 32-bit words, one short of what fillSlot() writes.
  const tCase cases[] = {
      {"17 slots", 17, 4},
      {"255 slots", 255, 255},
      {"16 slots of 9 words: 144 descriptor words", 16, 9},
      {"slots of one word cannot hold the three that fill writes", 4, 1},
      {"slots of no word", 4, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tModel::tOptions options;
    options.slotCount = c.slots;
    options.wordsPerSlot = c.words;
    build(options);
    tStatus2 status;
    auto m = manager(0, status);
    EXPECT_EQ(status.getCode(), -50152);
    EXPECT_EQ(m->slotCount(), 0u);
    EXPECT_EQ(m->totalBytes(), 0u);
    tStatus2 later;
    // The refused manager stays callable. Its count is 0, so even slot 0 is out of range.
    m->enableSlot(0, later);
    EXPECT_EQ(later.getCode(), -50003) << "no slot exists";
  }
}

TEST_F(tStatusPush, EnablingStartsPushingOnceAndDisablingTheLastStopsIt) {
  build();
  tStatus2 status;
  auto m = manager(0, status);
  ASSERT_EQ(status.getCode(), 0);
  // Construction has already written the stop value 2 to the control register; dropping it leaves
  // the writes of the two enables.
  model().window().clearLog();
  m->enableSlot(3, status);
  m->enableSlot(5, status);
  ASSERT_EQ(status.getCode(), 0);
  // One write for two enables: pushing starts with the first slot, and the second finds it
  // running.
  EXPECT_EQ(writes(kControl), (std::vector<uint64_t>{1}));
  EXPECT_EQ(writes(slotControl(3)), (std::vector<uint64_t>{2, 1})) << "stopped, then started once idle";
  EXPECT_TRUE(model().slotRunning(3));
  EXPECT_TRUE(model().slotRunning(5));
  EXPECT_TRUE(model().pushing());
  // Bits 3 and 5 give 0x28.
  EXPECT_EQ(m->enabledSlots(), (1u << 3) | (1u << 5));

  m->enableSlot(3, status);
  EXPECT_EQ(status.getCode(), -50106);
  // The refusal was expected. Without the clear its code would still be there when `status` is
  // checked after disabling slot 7.
  status.clear();

  model().window().clearLog();
  m->disableSlot(3, status);
  EXPECT_EQ(writes(kControl).size(), 0u) << "slot 5 still pushes";
  EXPECT_EQ(writes(slotControl(3)), (std::vector<uint64_t>{2}));
  m->disableSlot(5, status);
  EXPECT_EQ(writes(kControl), (std::vector<uint64_t>{2}));
  EXPECT_FALSE(model().pushing());
  model().window().clearLog();
  m->disableSlot(7, status);
  EXPECT_EQ(status.getCode(), 0) << "a slot never enabled: nothing, no error";
  // The manager decides from its own record of enabled slots, without asking the hardware.
  EXPECT_EQ(model().window().accessCount(), 0u);
}

TEST_F(tStatusPush, ASlotThatStaysBusyTimesOutAndIsNotStarted) {
  tModel::tOptions options;
  options.busyStuck = true;
  // A poll read costs 1 ms of virtual time, so the test goes through the whole timeout without
  // waiting for it.
  options.pollReadNanoseconds = 1'000'000;
  build(options);
  tFastVirtualClock clock;
  tStatus2 status;
  auto m = manager(0, status);
  model().window().clearLog();
  m->enableSlot(2, status);
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_EQ(fileOf(status), "tHardwarePollingTimer");
  EXPECT_EQ(writes(slotControl(2)), (std::vector<uint64_t>{2})) << "never started";
  // The bit is recorded although the start value 1 was never written, so the mask means "has to be
  // disabled" rather than "is running".
  EXPECT_EQ(m->enabledSlots(), 1u << 2) << "counts as enabled, to be disabled";
  size_t reads = model().window().readsAt(slotControl(2));
  // 1000 reads of 1 ms each make a limit of about one second; the upper bound leaves room for a
  // few reads around the deadline.
  EXPECT_GE(reads, 1000u);
  EXPECT_LE(reads, 1003u);
  tStatus2 disable;
  // The slot is still stuck busy, so success here shows that disabling does not depend on the slot
  // becoming idle.
  m->disableSlot(2, disable);
  EXPECT_EQ(disable.getCode(), 0);
  EXPECT_EQ(m->enabledSlots(), 0u);
}

TEST_F(tStatusPush, FillAndTheAddressesNeedBoundMemory) {
  build();
  tStatus2 status;
  auto m = manager(1, status);
  // One status per call, so that an error from the first cannot be taken for the result of the
  // others.
  tStatus2 fill, first, trailer;
  m->fillSlot(0, 0xFFFFFF, fill);
  EXPECT_EQ(m->getFirstWordAddress(0, first), nullptr);
  EXPECT_EQ(m->getTrailerWordAddress(0, trailer), nullptr);
  EXPECT_EQ(fill.getCode(), -50004);
  EXPECT_EQ(first.getCode(), -50004);
  EXPECT_EQ(trailer.getCode(), -50004);
  tQTM3PageList small;
  // 704 - 4 = 700 bytes, one 32-bit word short of the last slot's end.
  small.allocate(m->totalBytes() - 4, tStatusRef::of(status));
  m->attachMemory(&small, status);
  EXPECT_EQ(status.getCode(), -50005) << "memory too small for every slot";
  status.clear();
  m->attachMemory(nullptr, status);
  EXPECT_EQ(status.getCode(), -50004);
}

TEST_F(tStatusPush, FillTerminateAndTheWordAddresses) {
  build();
  tStatus2 status;
  auto m = manager(1, status);
  tQTM3PageList list;
  bind(*m, list, status);
  ASSERT_EQ(status.getCode(), 0);
  auto* words = static_cast<volatile uint32_t*>(list.getKernelPointer(tStatusRef::of(status)));

  m->fillSlot(4, 0xFFFFFF, status);
  // Walks all 11 * 16 = 176 words, so a fill that strays into a neighbouring slot is caught. Slot
  // 4 starts at word 64, and just 64, 65 and 66 take the value; the other 13 words of the slot
  // stay zero.
  for (uint32_t k = 0; k < m->slotCount() * m->slotStride(); ++k) {
    uint32_t expected = (k >= 4 * 16 && k < 4 * 16 + 3) ? 0xFFFFFFu : 0u;
    EXPECT_EQ(words[k], expected) << "word " << k;
  }
  volatile uint32_t* first = m->getFirstWordAddress(4, status);
  volatile uint32_t* trailer = m->getTrailerWordAddress(4, status);
  // The first word is not the start of the slot: it is index 65, one past the slot's base at 64,
  // and the trailer follows at 66.
  EXPECT_EQ(first, words + 4 * 16 + 1);
  EXPECT_EQ(reinterpret_cast<volatile uint8_t*>(trailer) - reinterpret_cast<volatile uint8_t*>(first), 4);

  model().window().clearLog();
  m->terminateSlot(4, status);
  // Terminating clears the slot's first descriptor word in the endpoint and leaves host memory
  // alone. The index uses the 8 words per slot, not the stride of 16: 4 * 8 = 32.
  EXPECT_EQ(model().window().writes(), (tLog{wr(descriptorWord(4 * 8), 4, 0)}));

  m->enableSlot(4, status);
  ASSERT_EQ(status.getCode(), 0);
  // Once a slot is enabled, both its memory and its descriptors are closed to changes: fill and
  // terminate are refused before they write.
  m->fillSlot(4, 7, status);
  EXPECT_EQ(status.getCode(), -50106);
  EXPECT_EQ(words[4 * 16], 0xFFFFFFu) << "no word changed";
  status.clear();
  model().window().clearLog();
  m->terminateSlot(4, status);
  EXPECT_EQ(status.getCode(), -50106);
  EXPECT_EQ(model().window().accessCount(), 0u);
  status.clear();

  // What the endpoint pushes arrives at the first word, by physical address.
  EXPECT_TRUE(model().pushSlotWord(4, 1, 0xCAFE0001u));
  // Word 1 of slot 4 is index 65, the address getFirstWordAddress() returned, so host address,
  // stride and offset agree between model and manager.
  EXPECT_EQ(*first, 0xCAFE0001u);
  m->disableSlot(4, status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tStatusPush, SlotsAtOrBeyondTheCountAreRefused) {
  build();
  tStatus2 built;
  auto m = manager(1, built);
  tQTM3PageList list;
  bind(*m, list, built);
  ASSERT_EQ(built.getCode(), 0);
  model().window().clearLog();
  // 11 is the first slot past the count. 16 and 31 are still valid bit positions in a 32-bit mask,
  // 32 is the first that is not, and the last value would overflow an offset calculation if it got
  // past the range check.
  for (uint32_t slot : {11u, 16u, 31u, 32u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(slot);
    struct tOperation {
      const char* name;
      // A plain function pointer is enough because the lambdas capture nothing.
      void (*run)(tStatusPushMemoryManager&, uint32_t, tStatus2&);
    };
    const tOperation operations[] = {
        {"enable", [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) { m.enableSlot(s, st); }},
        {"disable", [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) { m.disableSlot(s, st); }},
        {"fill", [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) { m.fillSlot(s, 1, st); }},
        {"terminate", [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) { m.terminateSlot(s, st); }},
        {"first word",
         [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) { EXPECT_EQ(m.getFirstWordAddress(s, st), nullptr); }},
        {"trailer word",
         [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) {
           EXPECT_EQ(m.getTrailerWordAddress(s, st), nullptr);
         }},
        {"memory", [](tStatusPushMemoryManager& m, uint32_t s, tStatus2& st) { EXPECT_EQ(m.getMemory(s, st), nullptr); }},
    };
    for (const tOperation& op : operations) {
      // A new status for each operation, since an error left by the one before would hide what
      // this one reports.
      tStatus2 status;
      op.run(*m, slot, status);
      EXPECT_EQ(status.getCode(), -50003) << op.name;
    }
  }
  EXPECT_EQ(model().window().accessCount(), 0u);
  tStatus2 status;
  // Slot 10 is the last valid one. The slots share one page list, so the attached list itself
  // comes back.
  EXPECT_EQ(m->getMemory(10, status), &list);
}

TEST_F(tStatusPush, TheHostAddressAbove4GiBGoesInTwoHalvesAndOnlyWhenItChanges) {
  build();
  // Has to come before allocate(), which takes its pages from the placement set here. The
  // ASSERT_GE below confirms it worked; below 4 GiB the high half would be 0 and the split would
  // go untested.
  tPhysicalMemory::setPlacement(nPlatformHarness::kFirstFrameAbove4G + 0x1234, 1);
  tStatus2 status;
  auto m = manager(1, status);
  tQTM3PageList list;
  list.allocate(m->totalBytes(), tStatusRef::of(status));
  ASSERT_EQ(status.getCode(), 0);
  uint64_t physical = getContiguousRun(list.getBlock(), 0).address;
  ASSERT_GE(physical, uint64_t{1} << 32);
  model().window().clearLog();
  m->attachMemory(&list, status);
  ASSERT_EQ(status.getCode(), 0);
  // The high half is written before the low one. An address of 0x123456000, for example, would go
  // out as 0x1 to 0x200C and then 0x23456000 to 0x2008.
  EXPECT_EQ(model().window().writes(), (tLog{wr(kQtm3 + 0x200C, 4, physical >> 32),
                                             wr(kQtm3 + 0x2008, 4, physical & 0xFFFFFFFFu)}));
  EXPECT_EQ(model().hostAddress(), physical);
  model().window().clearLog();
  m->attachMemory(&list, status);
  EXPECT_TRUE(model().window().writes().empty()) << "the same memory again writes neither";
}

TEST_F(tStatusPush, DestroyingWithEnabledSlotsStopsPushingOnce) {
  build();
  tStatus2 status;
  auto m = manager(0, status);
  m->enableSlot(1, status);
  m->enableSlot(6, status);
  ASSERT_EQ(status.getCode(), 0);
  model().window().clearLog();
  m.reset();
  // The single write of 2 to the control register stops pushing for all slots together, so
  // teardown neither writes nor polls the slot registers.
  EXPECT_EQ(model().window().writes(), (tLog{wr(kControl, 4, 2)}));
  EXPECT_TRUE(model().slotRunning(1)) << "slots are not stopped one by one";
}

TEST_F(tStatusPush, AFailedStatusLeavesTheManagerEmpty) {
  build();
  tStatus2 status;
  fail(status);
  // Compare the first test, where construction writes a stop: on a failed status not even that
  // write is made, and no hardware pointer is kept.
  auto m = manager(0, status);
  EXPECT_EQ(m->slotCount(), 0u);
  EXPECT_EQ(m->hardware(), nullptr);
  EXPECT_EQ(model().window().accessCount(), 0u);
}

}  // namespace
}  // namespace nBusTest
