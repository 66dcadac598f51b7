// Failed writes of the block maps: a register whose write failed stays dirty
// and is written again, and a pulse bit, being a command, must still be in
// the write that retries it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tTriggers.h"
#include "testkit/mapTestSupport.h"
#include "testkit/tempDir.h"

using namespace nMapTest;

namespace {

constexpr int32_t kBusError = kErrHardwareTimeout;

TEST(BlockFaults, AFailedWriteStaysDirtyAndIsWrittenAgain) {
  tRecordingBus bus;
  tStatus2 status;
  std::unique_ptr<tTriggers> map = buildMap<tTriggers>(bus, &status);
  map->flushAll(&status);
  ASSERT_EQ(status.getCode(), 0);
  bus.log.clear();
  bus.failWritesWith = kBusError;
  tStatus2 failing;
  map->regE2.write(0x00FF, &failing, false);
  map->arrayBA[4].write(16, nullptr, false);  // no status to report to: still not clean
  EXPECT_EQ(failing.getCode(), kBusError);
  EXPECT_EQ(map->dirtyByte(75), 1);
  EXPECT_EQ(map->dirtyByte(45), 1);
  bus.failWritesWith = 0;
  bus.log.clear();
  map->flushAll(&status);
  EXPECT_EQ(bus.log, (std::vector<tAccess>{wr(0xBE, 1, 16), wr(0xE2, 2, 0x00FF)}));
  EXPECT_EQ(map->dirtyByte(75), 0);
  EXPECT_EQ(status.getCode(), 0);
}

// Each block's pulse bit, set, written onto a failing bus, then flushed again
// once the bus works: the retry must carry the bit.
TEST(BlockFaults, APulseBitSurvivesAFailedWrite) {
  tRecordingBus bus;
  tStatus2 status;
  std::unique_ptr<tCounter> counter = buildMap<tCounter>(bus, &status);
  std::unique_ptr<tTriggers> triggers = buildMap<tTriggers>(bus, &status);
  std::unique_ptr<tBrdServices> services = buildMap<tBrdServices>(bus, &status);
  counter->flushAll(&status);
  triggers->flushAll(&status);
  services->flushAll(&status);
  ASSERT_EQ(status.getCode(), 0);

  bus.failWritesWith = kBusError;
  tStatus2 a, b, c, d;
  counter->reg00.writeField(3, 1, &a, false);   // bit 2
  counter->reg1C.writeBit11(1, &b, false);
  triggers->regA0.writeBit5(1, &c, false);      // arm
  services->reg12.writeBit6(1, &d, false);      // start
  for (tStatus2* s : {&a, &b, &c, &d}) EXPECT_EQ(s->getCode(), kBusError);
  EXPECT_EQ(counter->reg00.softCopy(), 0x0004) << "the command waits for a write that works";
  EXPECT_EQ(triggers->regA0.softCopy(), 0x0020);
  EXPECT_EQ(services->reg12.softCopy(), 0x40);

  bus.failWritesWith = 0;
  bus.log.clear();
  counter->flushAll(&status);
  triggers->regA0.flush(&status, false);
  services->flushAll(&status);
  EXPECT_EQ(bus.log, (std::vector<tAccess>{wr(0x00, 2, 0x0004), wr(0x1C, 2, 0x0800), wr(0xA0, 2, 0x0020),
                                           wr(0x12, 1, 0x40)}));
  EXPECT_EQ(counter->reg00.softCopy(), 0);
  EXPECT_EQ(triggers->regA0.softCopy(), 0);
  EXPECT_EQ(services->reg12.softCopy(), 0);
  EXPECT_EQ(status.getCode(), 0);
}

// The generator accepts a temporary reader only where there is something
// to keep: on a read/write register.
TEST(BlockGenerator, TemporaryReadersOnlyOnReadWriteRegisters) {
  const std::string root = VQ_SOURCE_DIR;
  nTestSupport::tTempDir scratch{"qtm3blocks"};
  ASSERT_TRUE(scratch.made());
  const std::string& dir = scratch.path();
  struct tCase {
    const char* kind;
    bool accepted;
  };
  for (const tCase& c : {tCase{"rw", true}, tCase{"w", false}, tCase{"r", false}, tCase{"strobe", false}}) {
    SCOPED_TRACE(c.kind);
    std::string path = dir + "/tShared.yaml";
    {
      std::ofstream out(path);
      out << "map: tShared\nwindow: 0x10\nattachment: absolute\nregisters:\n"
          << "  - {id: 0, offset: 0, width: 8, kind: " << c.kind << ", readers: temporary, fields: \"1: 0\"}\n";
    }
    std::string errors = dir + "/errors.txt";
    std::string command = "/usr/bin/python3 '" + root + "/tools/regmapgen/regmapgen.py' --check --out '" + dir +
                          "' --prefix shared '" + path + "' 2> '" + errors + "'";
    int rc = std::system(command.c_str());
    EXPECT_EQ(rc == 0, c.accepted);
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    if (!c.accepted) {
      EXPECT_NE(text.str().find("only a read/write register"), std::string::npos) << text.str();
    }
    std::remove(path.c_str());
    std::remove(errors.c_str());
  }
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
