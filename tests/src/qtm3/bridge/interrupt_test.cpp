// The interrupt controller and its units over the bridge model: the unit's
// programming and teardown, the board interrupt's enable and disable as
// handlers come and go, and the deferred service's walk over the pushed
// status words, raised through the platform device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "busTestSupport.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelInterruptController.h"

namespace nBusTest {
namespace {

// A channel that records the words it is handed.
class tRecordingChannel final : public tLintelDMAChannel {
 public:
  // The base is built on null pointers, so a test may only use this object as a target for
  // interrupt(), not for anything that reaches the hardware.
  explicit tRecordingChannel(uint32_t index) : tLintelDMAChannel(nullptr, index, nullptr, 0) {}
  // Keeps the word whole, routing bits included, so a test can compare it with exactly what was
  // pushed.
  void interrupt(uint32_t word) override { words.push_back(word); }
  std::vector<uint32_t> words;
};

class tRecordingAux final : public iLintelAuxInterruptHandler {
 public:
  // Calls are kept in order and with repeats, because one status word can notify both indices.
  void notify(uint32_t index) override { calls.push_back(index); }
  std::vector<uint32_t> calls;
};

class tRecordingProxy final : public iLintelInterruptDispatch {
 public:
  // The contents are copied during the call, since the controller reuses this memory for the next
  // push; the pointer is kept only to compare addresses. The copy goes byte by byte because memcpy
  // does not take a volatile source.
  void dispatch(const volatile uint8_t* block) override {
    blocks.push_back(block);
    uint8_t copy[64];
    for (int k = 0; k < 64; ++k) copy[k] = block[k];
    contents.emplace_back(copy, copy + 64);
    irql = KeGetCurrentIrql();
  }
  std::vector<const volatile uint8_t*> blocks;
  std::vector<std::vector<uint8_t>> contents;
  KIRQL irql = PASSIVE_LEVEL;
};

// Gives each test its own model and a bridge block that points straight into the model's window.
// Controllers write registers when they are destroyed, so they have to be locals of the test body
// and be gone before TearDown drops the model.
class tInterrupts : public tBusFixture {
 protected:
  void SetUp() override {
    tBusFixture::SetUp();
    _model = std::make_unique<tModel>();
    _bridge.base = static_cast<volatile uint8_t*>(_model->window().base());
    _bridge.size = 0x10000;
  }
  void TearDown() override {
    _model.reset();
    tBusFixture::TearDown();
  }

  // Hands back the controller even when its set-up failed; the caller has to look at the status.
  tModulePtr<tLintelInterruptController> makeController(uint8_t claimMode, uint32_t channels, tStatus2& status) {
    return tModulePtr<tLintelInterruptController>(
        new tLintelInterruptController(&_bridge, &_allocator, claimMode, channels, status));
  }

  // The platform device calls the controller as the interrupt proxy would.
  static void connect(tModel& model, tLintelInterruptController& controller) {
    // The lambdas capture nothing, so they convert to plain function pointers, and the controller
    // travels as the context. The device keeps that bare pointer, so a test has to disconnect
    // before its controller is destroyed.
    ASSERT_EQ(model.device().connectInterrupt(
                  [](void* c) { return static_cast<tLintelInterruptController*>(c)->claim(); },
                  [](void* c) { static_cast<tLintelInterruptController*>(c)->service(); }, &controller),
              0);
  }

  tModel& model() { return *_model; }
  // Writes to 0x5C since the log was last emptied, oldest first; back() is therefore the state the
  // control register was left in.
  std::vector<uint64_t> controlWrites() { return _model->window().writesAt(0x5C); }

  tBridgeBlock _bridge;
  tDMAMemoryAllocator _allocator{tDMAMemoryAllocator::kAll};

 private:
  std::unique_ptr<tModel> _model;
};

// The constructor first disables the sources and zeroes 0x3B4, then clears the eight registers
// from 0x3C0 to 0x3F8, gives the push address and only then writes 0x3B4 again. The destructor
// goes the other way: push off, a read back, board interrupt off.
TEST_F(tInterrupts, TheUnitIsProgrammedWithItsPushBlockAndUndoneAtDestruction) {
  tStatus2 status;
  uint64_t pushAddress = 0;
  {
    auto controller = makeController(0, 8, status);
    ASSERT_EQ(status.getCode(), 0);
    pushAddress = controller->unit().pushDeviceAddress();
    ASSERT_NE(pushAddress, 0u);
    EXPECT_TRUE(tPhysicalMemory::isFrameLive(pushAddress >> 12));
    tLog expected = {wr(0x5C, 4, 0x54000500), wr(0x3B4, 4, 0)};
    for (uint32_t k = 0; k < 8; ++k) expected.push_back(wr(0x3C0 + 8 * k, 8, 0));
    expected.push_back(wr(0x3B8, 8, pushAddress));
    // The block holds six 4-byte words followed by 64 status bytes, 88 in all, so the status part
    // starts at 24. The value comes to 0x40 | 0x1800 | 0x10000 = 0x11840.
    expected.push_back(wr(0x3B4, 4, (88 - 24) | (6 << 10) | 0x10000));
    expected.push_back(wr(0x5C, 4, 1));
    EXPECT_EQ(model().window().log(), expected);
    EXPECT_EQ(controller->channelCount(), 8u);
    EXPECT_EQ(controller->handlerMask(), 0u);
    model().window().clearLog();
  }
  // The read after the write makes sure that the device has seen the push switched off; without it
  // a late push could land in a page that was already given back.
  tLog expected = {wr(0x3B4, 4, 0), rd(0x3B4, 4, 0), wr(0x5C, 4, 0x40000000)};
  EXPECT_EQ(model().window().log(), expected);
  EXPECT_FALSE(tPhysicalMemory::isFrameLive(pushAddress >> 12)) << "push block given back";
}

// The handler mask has the proxy in bit 0 and channel n in bit n + 1, so the proxy with channel 3
// makes 0x11. The board interrupt goes off only when the last handler leaves, whatever the order
// in which they do.
TEST_F(tInterrupts, TheBoardInterruptIsOnWhileAnyHandlerIsAttached) {
  tStatus2 status;
  auto controller = makeController(0, 8, status);
  ASSERT_EQ(status.getCode(), 0);
  tRecordingProxy proxy;
  tRecordingChannel channel(3);
  tRecordingAux aux;
  model().window().clearLog();

  controller->attachProxy(&proxy, status);
  controller->attachDMAChannel(&channel, 3, status);
  controller->detachDMAChannel(3, status);
  EXPECT_EQ(controlWrites().back(), 0x80000000u) << "the proxy still wants the interrupt";
  EXPECT_EQ(controller->handlerMask(), 1u);
  controller->detachProxy(status);
  EXPECT_EQ(controlWrites().back(), 0x40000000u);
  EXPECT_EQ(controller->handlerMask(), 0u);

  // The only auxiliary handler leaves while a channel stays.
  controller->attachDMAChannel(&channel, 3, status);
  controller->attachAux(&aux, 1, status);
  EXPECT_EQ(controller->auxiliaryMask(), 0x800u);
  EXPECT_EQ(controlWrites().back(), 0x80000000u | 0x10000000u | 0x100u | 0x800u | 0x04000000u);
  model().window().clearLog();
  controller->detachAux(1, status);
  // Clearing the last auxiliary source writes the all-off value, which also switches the board
  // interrupt off. The second write turns it on again for channel 3, which would otherwise stay
  // attached and hear nothing.
  EXPECT_EQ(controlWrites(), (std::vector<uint64_t>{0x54000500u, 0x80000000u}));
  EXPECT_EQ(controller->auxiliaryMask(), 0u);
  controller->detachDMAChannel(3, status);
  EXPECT_EQ(controlWrites().back(), 0x40000000u);
  EXPECT_EQ(status.getCode(), 0);
}

// An index has to lie inside the controller's table and also have a bit in the 32-bit handler
// mask, where channel n takes bit n + 1. That makes 30 the highest index, however large the table
// is. The index itself must be compared, not index + 1, because all ones would wrap to 0 and land
// on the proxy's bit.
TEST_F(tInterrupts, AttachRefusesIndicesOutsideTheTableAndTheMask) {
  struct tCase {
    const char* name;
    uint32_t channels;
    uint32_t index;
    int32_t code;
  };
  const tCase cases[] = {
      {"last channel of 8", 8, 7, 0},
      {"channel 8 of 8", 8, 8, -50003},
      {"channel 30 of 32", 32, 30, 0},
      {"channel 31 of 32: its mask bit would be bit 32", 32, 31, -50003},
      {"channel 32 of 64", 64, 32, -50003},
      {"all ones", 64, 0xFFFFFFFFu, -50003},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 built;
    auto controller = makeController(0, c.channels, built);
    ASSERT_EQ(built.getCode(), 0);
    tRecordingChannel channel(c.index);
    model().window().clearLog();
    tStatus2 status;
    controller->attachDMAChannel(&channel, c.index, status);
    EXPECT_EQ(status.getCode(), c.code);
    // An accepted attach costs one access, the write that enables the board interrupt; a refused
    // one leaves the hardware alone.
    EXPECT_EQ(model().window().accessCount(), c.code == 0 ? 1u : 0u);
    EXPECT_EQ(controller->handlerMask(), c.code == 0 ? 1u << (c.index + 1) : 0u);
    tStatus2 detach;
    controller->detachDMAChannel(c.index, detach);
    EXPECT_EQ(detach.getCode(), c.code);
  }
  tStatus2 built;
  auto controller = makeController(0, 8, built);
  tRecordingAux aux;
  tStatus2 status;
  // Only auxiliary indices 0 and 1 exist.
  controller->attachAux(&aux, 2, status);
  EXPECT_EQ(status.getCode(), -50003);
}

TEST_F(tInterrupts, EveryOperationOnAFailedStatusDoesNothing) {
  tStatus2 built;
  auto controller = makeController(0, 8, built);
  tRecordingProxy proxy;
  tRecordingChannel channel(1);
  tRecordingAux aux;
  model().window().clearLog();
  tStatus2 status;
  fail(status);
  controller->attachProxy(&proxy, status);
  controller->attachDMAChannel(&channel, 1, status);
  controller->attachAux(&aux, 0, status);
  controller->detachAux(0, status);
  controller->detachDMAChannel(1, status);
  controller->detachProxy(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(model().window().accessCount(), 0u);
  EXPECT_EQ(controller->handlerMask(), 0u);
}

// The service walk, raised by the model and delivered through the platform
// device: claim at device level, the deferred routine at DISPATCH level.
struct tWalkCase {
  const char* name;
  // Placed in the push block from word 0 on, six at the most.
  std::vector<uint32_t> words;
  std::vector<uint32_t> channel3;  // words channel 3 receives
  std::vector<uint32_t> channel5;
  std::vector<uint32_t> aux;       // auxiliary indices notified
};

// Bit 28 marks a word for a channel, whose number is in the low bits; bit 15 is not part of that
// number. Without bit 28, bit 9 stands for auxiliary index 0 and bit 11 for index 1.
const uint32_t kCh = 1u << 28;
// Bit 30 says that another word follows, so the word without it is still handled and is the last
// one.
const uint32_t kMore = 1u << 30;

// The walk ends at a word of 0, after a word without bit 30, or after the sixth word in any case,
// because the status block begins right behind it and would be read as words. A word for a channel
// that is absent or out of range is dropped and the walk goes on. The proxy is called once per
// service, even when the first word is 0.
TEST_F(tInterrupts, TheServiceWalkRoutesEachWordAndStopsAtTheSixth) {
  const tWalkCase cases[] = {
      {"first word 0", {0, kCh | 3}, {}, {}, {}},
      {"one channel word", {kCh | 3 | (1u << 15)}, {kCh | 3 | (1u << 15)}, {}, {}},
      {"walk ends without bit 30", {kCh | 3, kCh | 5}, {kCh | 3}, {}, {}},
      {"two channels", {kMore | kCh | 3, kCh | 5}, {kMore | kCh | 3}, {kCh | 5}, {}},
      {"six words all with bit 30",
       {kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3},
       {kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3, kMore | kCh | 3},
       {},
       {}},
      {"channel outside the table", {kMore | kCh | 0x3FFF, kCh | 3}, {kCh | 3}, {}, {}},
      {"channel not attached", {kMore | kCh | 4, kCh | 5}, {}, {kCh | 5}, {}},
      {"auxiliary sources", {kMore | 0x200, kMore | 0x800, 0xA00}, {}, {}, {0, 1, 0, 1}},
      // Bits 9 and 11 are then part of the channel number (0x203, outside).
      {"a channel word is never an auxiliary one", {kCh | 0x200 | 3}, {}, {}, {}},
  };
  for (const tWalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    auto controller = makeController(0, 8, status);
    tRecordingChannel channel3(3), channel5(5);
    tRecordingAux aux;
    tRecordingProxy proxy;
    controller->attachProxy(&proxy, status);
    controller->attachDMAChannel(&channel3, 3, status);
    controller->attachDMAChannel(&channel5, 5, status);
    controller->attachAux(&aux, 0, status);
    controller->attachAux(&aux, 1, status);
    ASSERT_EQ(status.getCode(), 0);
    connect(model(), *controller);

    model().window().clearLog();
    // The model delivers the claim and the deferred routine before this returns, so the results
    // can be checked straight away.
    EXPECT_TRUE(model().raiseInterrupt(c.words));
    EXPECT_EQ(channel3.words, c.channel3);
    EXPECT_EQ(channel5.words, c.channel5);
    EXPECT_EQ(aux.calls, c.aux);
    ASSERT_EQ(proxy.blocks.size(), 1u);
    EXPECT_EQ(proxy.blocks[0], controller->unit().pushBlock() + 24);
    EXPECT_EQ(proxy.irql, DISPATCH_LEVEL);
    // Claimed (masked), then finished: re-enabled with the push restarted.
    EXPECT_EQ(controlWrites(), (std::vector<uint64_t>{0x40000000u, 0x80000001u}));
    EXPECT_EQ(controller->unit().pushBlock()[0], 0) << "word 0 cleared for the next push";

    // The walk starts again at word 0 next time.
    channel3.words.clear();
    EXPECT_TRUE(model().raiseInterrupt({kCh | 3}));
    EXPECT_EQ(channel3.words, (std::vector<uint32_t>{kCh | 3}));
    // The disconnect comes first so that no interrupt can arrive while handlers leave. The
    // recorders are declared after the controller and are destroyed before it, so it must not keep
    // pointers to them.
    model().device().disconnectInterrupt();
    controller->detachAux(1, status);
    controller->detachAux(0, status);
    controller->detachDMAChannel(5, status);
    controller->detachDMAChannel(3, status);
    controller->detachProxy(status);
  }
}

TEST_F(tInterrupts, TheProxyGetsTheStatusBlockThatWasPushed) {
  tStatus2 status;
  auto controller = makeController(0, 8, status);
  tRecordingProxy proxy;
  controller->attachProxy(&proxy, status);
  connect(model(), *controller);
  uint8_t block[64];
  // The bytes run from 0xA0 to 0xDF without a repeat, so a block that is shifted or cut short
  // would not compare equal.
  for (int k = 0; k < 64; ++k) block[k] = static_cast<uint8_t>(0xA0 + k);
  EXPECT_TRUE(model().raiseInterrupt({0}, block));
  ASSERT_EQ(proxy.contents.size(), 1u);
  EXPECT_EQ(proxy.contents[0], std::vector<uint8_t>(block, block + 64));
  model().device().disconnectInterrupt();
  controller->detachProxy(status);
}

// An interrupt line can be shared, so a claim with nothing pending has to answer false and leave
// the control register unwritten, or another device's interrupt would mask this board.
TEST_F(tInterrupts, AnInterruptThatIsNotTheBoardsIsNotClaimed) {
  tStatus2 status;
  auto controller = makeController(0, 8, status);
  model().window().clearLog();
  EXPECT_FALSE(controller->claim()) << "nothing pending";
  EXPECT_EQ(controlWrites().size(), 0u);
}

// The register-read unit, on its own.
TEST_F(tInterrupts, TheRegisterReadUnitClaimsByItsPendingRegister) {
  struct tCase {
    const char* name;
    uint8_t claimMode;
    uint32_t pending;
    bool claimed;
    size_t writes;
  };
  const tCase cases[] = {
      {"pending", 0, 0x80000000u, true, 1},
      {"board gone", 0, 0xFFFFFFFFu, false, 0},
      {"not pending", 0, 0x7FFFFFFFu, false, 0},
      {"unshared line", 1, 0, true, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tLintelInterruptUnitBase unit(&_bridge, c.claimMode);
    model().window().setReadValue(0x60, 4, c.pending);
    model().window().clearLog();
    EXPECT_EQ(unit.claim(), c.claimed);
    EXPECT_EQ(controlWrites().size(), c.writes);
    if (c.writes != 0) {
      EXPECT_EQ(controlWrites()[0], 0x40000000u);
    }
    model().window().clearLog();
    unit.finish();
    // Finish writes 0x80000000 alone here, while the push unit adds bit 0 to restart its push.
    EXPECT_EQ(controlWrites(), c.claimMode == 1 ? std::vector<uint64_t>{} : std::vector<uint64_t>{0x80000000u});
  }
  tLintelInterruptUnitBase unit(&_bridge, 0);
  // All ones again means that the board is gone; it is turned into 0, the word that ends the walk,
  // instead of being routed as a channel word with more to follow.
  model().window().setReadValue(0x68, 4, 0xFFFFFFFFu);
  EXPECT_EQ(unit.nextStatusWord(), 0u);
  model().window().setReadValue(0x68, 4, 0x50000003u);
  EXPECT_EQ(unit.nextStatusWord(), 0x50000003u);
}

// Each source owns two bits of 0x5C, one to enable it and one to disable it, and a write carries
// exactly one bit of every pair. With mask 0x200, bit 9 enables that source, while bit 10 disables
// the one whose enable bit is 11. A mask of 0 gives the five disable bits, 0x54000500.
TEST_F(tInterrupts, SetEnableMaskWritesOnePairPerSource) {
  tLintelInterruptUnitBase unit(&_bridge, 0);
  struct tCase {
    uint32_t mask;
    uint32_t written;
  };
  const tCase cases[] = {
      {0, 0x54000500u},
      {0x200, 0x80000000u | 0x10000000u | 0x200u | 0x400u | 0x04000000u},
      {0xA00, 0x80000000u | 0x10000000u | 0x200u | 0x800u | 0x04000000u},
      {(1u << 24) | (1u << 25), 0x80000000u | 0x20000000u | 0x100u | 0x400u | 0x08000000u},
  };
  for (const tCase& c : cases) {
    model().window().clearLog();
    unit.setEnableMask(c.mask);
    EXPECT_EQ(controlWrites(), (std::vector<uint64_t>{c.written})) << std::hex << c.mask;
  }
}

TEST_F(tInterrupts, AFailedPushBlockAllocationReachesTheCaller) {
  tStatus2 status;
  // Only the first page allocation with this tag fails, and the fault is disarmed right after the
  // constructor so that it cannot hit an allocation further on.
  tAllocationFaults::failNth(1, nPlatformHarness::kPagesForMdlTag);
  auto controller = makeController(0, 8, status);
  tAllocationFaults::disarm();
  EXPECT_EQ(status.getCode(), -52000);
  EXPECT_FALSE(controller->unit().isProgrammed());
  EXPECT_EQ(controller->unit().nextStatusWord(), 0u) << "no push block, no words";
  // Destroyed explicitly, since tearing down a unit that never got its push block is part of what
  // has to work.
  controller.reset();
}

}  // namespace
}  // namespace nBusTest
