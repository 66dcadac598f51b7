// The channel table of USB Quartz and Jasper boards: entries, the mode
// flag the other way round, each family's codes and lines, the appended
// unused channel, and channels the product lacks.
#include <gtest/gtest.h>

#include "familyAITestSupport.h"
#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tQuartzAIFrontEndPrimDataTranslator;
using tTranslator = tQuartzAIFrontEndPrimDataTranslator;
using tTable = std::vector<uint16_t>;

// Copies into a std::vector so that whole tables can be compared with a brace-built expected list
// and printed on a mismatch.
tTable entries(const tVector<uint16_t>& table) { return tTable(table.begin(), table.end()); }

// The flag and the mode code start at 0xAA, which is neither a flag value nor a code in the tables
// below, so an output that translate leaves unwritten cannot pass for a result.
struct tOutcome {
  int32_t code = 0;
  uint32_t line = 0;
  tTable table;
  uint32_t flag = 0xAA;
  uint32_t modeCode = 0xAA;
};

tOutcome translate(const tAIChannelList& list, const tTestProduct& product) {
  tOutcome out;
  tVector<uint16_t> table;
  // A byte, as translate takes it; it is widened into modeCode afterwards so that a failed
  // comparison prints a number and not a character.
  uint8_t code = 0xAA;
  tStatus2 status;
  tTranslator::translate(list, &product.record, table, out.flag, code, status);
  out.code = status.getCode();
  // The line is read only from a status that holds an error; a success reports 0.
  out.line = out.code != 0 ? lineOf(status) : 0;
  out.table = entries(table);
  out.modeCode = code;
  return out;
}

// One record per case, on channel 3 at +-2 V (code 2): entry 0x0203.
TEST(tDataTranslator, ModeTablesOfBothFamilies) {
  struct tCase {
    bool jasper;
    int32_t first;
    int32_t second;
    int32_t code;  // -1: a pair (flag 0); -2: refused
    uint32_t line;
  };
  // The same selectors mean different codes per family: 257/257 gives 0 on Quartz but 6 on Jasper,
  // where 274/257 gives 0. The pair 0/8 is accepted by both.
  const tCase cases[] = {
      {false, 257, 257, 0, 0},    {false, 257, 274, 16, 0},   {false, 261, 274, 17, 0},  {false, 273, 257, 3, 0},
      {false, 274, 8, 26, 0},     {false, 303, 256, 7, 0},    {false, 0, 8, -1, 0},      {false, 257, 0, -2, 126},
      {false, 261, 0, -2, 182},   {false, 273, 0, -2, 206},   {false, 274, 1, -2, 195},  {false, 300, 0, -2, 137},
      {false, 301, 0, -2, 148},   {false, 302, 0, -2, 159},   {false, 303, 0, -2, 170},  {false, 8, 16, -2, 223},
      {true, 274, 257, 0, 0},     {true, 257, 257, 6, 0},     {true, 0, 274, 8, 0},      {true, 8, 274, 9, 0},
      {true, 0, 8, -1, 0},        {true, 274, 0, -2, 297},    {true, 273, 0, -2, 308},   {true, 261, 0, -2, 286},
      {true, 300, 0, -2, 263},    {true, 301, 0, -2, 274},    {true, 257, 0, -2, 252},   {true, 0, 0, -2, 324},
      {true, 8, 0, -2, 335},      {true, 9, 17, -2, 352},
  };
  // The two products differ only in their family tag, so the tag alone has to select the mode
  // table.
  tTestProduct quartz(tProductOptions{fourCharacterCode("qrtz"), 8, 0});
  tTestProduct jasper(tProductOptions{fourCharacterCode("jspr"), 8, 0});
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.jasper ? "Jasper " : "Quartz ") + std::to_string(c.first) + "/" +
                 std::to_string(c.second));
    tAIChannelList list;
    // Channel 3 is below the product's 8 and +-2 V has a range code, so a refusal in this loop can
    // come only from the selectors.
    add(list, c.first, c.second, 3, k2V);
    const tOutcome out = translate(list, c.jasper ? jasper : quartz);
    if (c.code == -2) {
      EXPECT_EQ(out.code, -50003);
      EXPECT_EQ(out.line, c.line);
      EXPECT_TRUE(out.table.empty());
      continue;
    }
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.table, (tTable{0x0203}));
    // 1 stands for an internal source and 0 for a pair. The mode code is compared only for
    // internal sources, since a pair does not set one.
    EXPECT_EQ(out.flag, c.code == -1 ? 0u : 1u);
    if (c.code >= 0) {
      EXPECT_EQ(out.modeCode, static_cast<uint32_t>(c.code));
    }
  }
}

TEST(tDataTranslator, ListsAndTheUnusedChannel) {
  tTestProduct product(tProductOptions{fourCharacterCode("qrtz"), 8, 0});
  struct tCase {
    const char* name;
    std::vector<uint32_t> channels;
    bool appendUnused;
    tTable table;
  };
  // The high byte is 1, the code of +-10 V. The appended entry is the lowest channel no record
  // named, with a zero high byte: channels 0 and 2 leave 1 free, giving 0x0001. An empty list
  // therefore yields one entry for channel 0, not an empty table.
  const tCase cases[] = {
      {"channels 0..3 and the unused one", {0, 1, 2, 3}, true, {0x0100, 0x0101, 0x0102, 0x0103, 0x0004}},
      {"not asked for", {0, 1, 2, 3}, false, {0x0100, 0x0101, 0x0102, 0x0103}},
      {"the first gap", {0, 2}, true, {0x0100, 0x0102, 0x0001}},
      {"every channel used: nothing to append", {0, 1, 2, 3, 4, 5, 6, 7}, true,
       {0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107}},
      {"an empty list", {}, true, {0x0000}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tAIChannelList list;
    for (uint32_t ch : c.channels) add(list, 257, 257, ch, k10V);
    list.appendUnusedChannel = c.appendUnused ? 1 : 0;
    const tOutcome out = translate(list, product);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.table, c.table);
  }

  // The last record decides the mode; a pair keeps the code before it.
  tAIChannelList mixed;
  // 261/274 sets flag 1 and code 17; the pair after it turns the flag to 0 but leaves 17 in place,
  // so the code has to be read together with the flag.
  add(mixed, 261, 274, 0);
  add(mixed, 0, 8, 1);
  const tOutcome out = translate(mixed, product);
  EXPECT_EQ(out.flag, 0u);
  EXPECT_EQ(out.modeCode, 17u);
}

// A channel the product lacks would spill into the range code's byte:
// refused, the entries before it kept.
TEST(tDataTranslator, ChannelBeyondTheProduct) {
  struct tCase {
    uint32_t productChannels;
    uint32_t channel;
    bool refused;
  };
  // The product's count is the limit; a count of 0 falls back to 32 channels, so 31 passes and 32
  // fails. 0x1FF has bit 8 set, the lowest bit of the code byte.
  const tCase cases[] = {{8, 7, false}, {8, 8, true}, {0, 31, false}, {0, 32, true}, {8, 0x1FF, true}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.productChannels) + "/" + std::to_string(c.channel));
    tTestProduct product(tProductOptions{fourCharacterCode("qrtz"), c.productChannels, 0});
    tAIChannelList list;
    // A valid first record, whose entry 0x0100 shows below that a refusal leaves a partly filled
    // table; the status has to be checked before the table is used.
    add(list, 257, 257, 0);
    add(list, 257, 257, c.channel);
    const tOutcome out = translate(list, product);
    if (!c.refused) {
      EXPECT_EQ(out.code, 0);
      EXPECT_EQ(out.table.size(), 2u);
      continue;
    }
    EXPECT_EQ(out.code, -50003);
    EXPECT_EQ(out.line, tTranslator::kLineChannelBeyondBoard);
    EXPECT_EQ(out.table, (tTable{0x0100}));
  }
}

TEST(tDataTranslator, RefusesWithoutAProductOrOnAFailedStatus) {
  tAIChannelList list;
  add(list, 257, 257, 0);
  // The table, flag and code are shared by the calls below, so the checks after the second call
  // cover the missing product as well as the failed status.
  tVector<uint16_t> table;
  uint32_t flag = 7;
  uint8_t code = 7;
  tStatus2 status;
  tTranslator::translate(list, nullptr, table, flag, code, status);
  EXPECT_EQ(status.getCode(), -50004);
  tTestProduct product;
  tStatus2 failedBefore;
  fail(failedBefore);
  tTranslator::translate(list, &product.record, table, flag, code, failedBefore);
  EXPECT_EQ(failedBefore.getCode(), -50150);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(flag, 7u);
  tAIChannelList range;
  add(range, 257, 257, 0, k3V);
  // A fresh status is needed: the failed lookup reports -50150, the same code the earlier status
  // already holds, so reusing that one would prove nothing.
  tStatus2 noRange;
  tTranslator::translate(range, &product.record, table, flag, code, noRange);
  EXPECT_EQ(noRange.getCode(), -50150);
}

}  // namespace
}  // namespace nFamilyAITest
