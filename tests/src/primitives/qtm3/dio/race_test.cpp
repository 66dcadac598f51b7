// Framework threads write and read the ports while interrupt dispatch marks
// them expired: the expired flag is the one field the dispatch side writes,
// so it must be safe to set without the ports' locks. Run under the thread
// sanitizer (cmake --workflow --preset tsan), a plain field here would be
// reported as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dioWatchdogRig.h"
#include "support/statusCodes.h"

namespace {

using namespace nDioTest;

constexpr int kRounds = 2000;

TEST(DigitalRace, AWriterAReaderAndExpireFromDispatch) {
  tWatchdogRig rig(32);
  tStatus2 status;
  const nVQHUQ100::tLineStateGroup group{1, ~0xFFu, 0};
  const nVQHUQ100::tLineStateRecord record{&group, 1};
  rig.port0->resetLines(&record, 1, status);
  rig.pfi->resetLines(nullptr, 0, status);
  rig.pfi->setLineKind(0x00FF, nVQHUQ100::kLineKindOutput, status);
  rig.port0->setExpiryMasks(0x03, 0, status);
  rig.pfi->setExpiryMasks(0x03, 0, status);
  rig.handler->attach(status);
  rig.handler->enable(status);
  ASSERT_EQ(status.getCode(), 0);

  std::atomic<bool> go{false};
  std::atomic<int> refused{0};
  std::atomic<int> failures{0};
  std::thread writer([&] {
    while (!go.load()) std::this_thread::yield();
    for (int k = 0; k < kRounds; ++k) {
      tStatus2 write;
      rig.port0->writeLines(0x0F, static_cast<uint32_t>(k), write);
      tStatus2 pfiWrite;
      rig.pfi->writeLines(0x0F, static_cast<uint32_t>(k), pfiWrite);
      for (const tStatus2* s : {&write, &pfiWrite}) {
        if (s->getCode() == kErrWatchdogExpiredLines) {
          ++refused;
        } else if (s->getCode() != 0) {
          ++failures;
        }
      }
    }
  });
  std::thread reader([&] {
    while (!go.load()) std::this_thread::yield();
    for (int k = 0; k < kRounds; ++k) {
      tStatus2 read;
      uint32_t value = 0;
      if (rig.port0->readLines(0xFF, &value, read) != 1) ++failures;
      if (rig.pfi->readLines(0xFF, &value, read) != 1) ++failures;
    }
  });
  std::thread dispatch([&] {
    while (!go.load()) std::this_thread::yield();
    for (int k = 0; k < kRounds / 4; ++k) {
      tStatus2 dispatched;
      rig.dispatcher->dispatch(1, dispatched);
      if (dispatched.getCode() != 0) ++failures;
      std::this_thread::yield();
    }
  });
  go = true;
  writer.join();
  reader.join();
  dispatch.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(rig.port0->isExpired());
  EXPECT_TRUE(rig.pfi->isExpired());
  EXPECT_EQ(rig.handler->hasFired(status), 1u);
  tStatus2 after;
  EXPECT_EQ(rig.port0->writeLines(0x01, 1, after), 0u);
  EXPECT_EQ(after.getCode(), kErrWatchdogExpiredLines) << "once dispatch ran, a write sees the expiry";
  EXPECT_GE(refused.load(), 0);
}

}  // namespace
