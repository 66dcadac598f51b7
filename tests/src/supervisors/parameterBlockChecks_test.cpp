// What the supervisors' checks grant of a caller's parameter blocks: the
// data bytes after a code's values, and the region a code fills for its out
// block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/parameterBlock.h"
#include "supervisors/tParameterBlockValidateHelper.h"
#include "support/statusCodes.h"
#include "testkit/caseNames.h"

namespace {

using nVQTESSL100::tParameterBlockOutRegion;
using nVQTESSL100::tParameterBlockValidateHelper;

struct tDataCase {
  const char* name;
  uint32_t blockSize;
  uint32_t offset;
  uint64_t size;
  bool granted;
};

void PrintTo(const tDataCase& c, std::ostream* os) { *os << c.name; }

const tDataCase kDataCases[] = {
    {"no bytes of an empty block", 0, 0, 0, true},
    {"no bytes at the end of a block", 8, 8, 0, true},
    {"the last bytes of a block", 12, 8, 4, true},
    {"one byte more than the block holds", 12, 8, 5, false},
    {"an offset past the block", 8, 9, 0, false},
    {"a size past 32 bits", 12, 8, uint64_t{1} << 32, false},
    {"one byte of an empty block", 0, 0, 1, false},
};

class DataAfterTheValues : public testing::TestWithParam<tDataCase> {};

// A granted range is never null, so a caller cannot take it for a refusal;
// a refused one is null with kErrNotAllowed.
TEST_P(DataAfterTheValues, IsGrantedOnlyWhereTheBlockHoldsIt) {
  const tDataCase& c = GetParam();
  tControlParameterBlock block;
  ASSERT_TRUE(block.resize(c.blockSize));
  tStatus2 status;
  const uint8_t* data = tParameterBlockValidateHelper::dataAfter(block, c.offset, c.size, status);
  if (c.granted) {
    EXPECT_EQ(status.getCode(), 0);
    ASSERT_NE(data, nullptr);
    if (c.blockSize != 0) {
      EXPECT_EQ(data, block.getData() + c.offset);
    }
  } else {
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
    EXPECT_EQ(data, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataAfterTheValues, testing::ValuesIn(kDataCases), nTestSupport::tCaseNameOf());

TEST(OutRegion, IsDeliveredWholeOnlyIntoABlockThatHoldsIt) {
  for (const uint32_t blockSize : {0u, 3u, 4u, 9u}) {
    SCOPED_TRACE(blockSize);
    tControlParameterBlock out;
    ASSERT_TRUE(out.resize(blockSize));
    tStatus2 status;
    tParameterBlockOutRegion region(out, 4, status);
    if (blockSize < 4) {
      EXPECT_EQ(status.getCode(), kErrNotAllowed);
      region.deliver(status);
      EXPECT_EQ(out.writePosition(), 0u) << "nothing reaches a block too small";
      continue;
    }
    ASSERT_EQ(status.getCode(), 0);
    for (uint8_t i = 0; i < 4; ++i) region.data()[i] = static_cast<uint8_t>(0xA0 + i);
    region.deliver(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + out.writePosition()),
              (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
  }
}

}  // namespace
