// The description that names the board in a raise: the GUID as report item
// 1, the same text the digital path's description gives, also for the zero
// GUID, and a raise that a held error refuses keeps the first description.
#include <gtest/gtest.h>

#include <string>

#include "support/statusCodes.h"
#include "support/tStatusDescriptionWithGUID.h"
#include "testkit/statusProbes.h"

namespace {

using nVQTESSP100::tDeviceGUIDStatusDescription;
using nVQTESSP100::tStatusDescriptionWithGUID;

std::string describedOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  return impl != nullptr && impl->getDescription() != nullptr ? impl->getDescription() : "";
}

TEST(DeviceGUIDDescription, NamesTheBoardAsItemOneLikeTheDigitalDescription) {
  struct tCase {
    const char* what;
    tGUID guid;
    const char* text;
  };
  const tCase cases[] = {
      {"a board", tGUID{{0x00C0FFEE, 0x00010002, 0x00030004, 0x00000005}}, "{00C0FFEE-0001-0002-0003-000400000005}"},
      {"the zero GUID", tGUID{}, "{00000000-0000-0000-0000-000000000000}"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDeviceGUIDStatusDescription description(c.guid);
    EXPECT_EQ(description.device(), c.guid);
    tStatusDescriptionWithGUID digital;
    digital.addDeviceGUID(c.guid);
    EXPECT_STREQ(description.reportItem(1), digital.reportItem(1));
    tStatus2 status;
    EXPECT_TRUE(status.setCode(kErrHWTSPWaitTimedOut, "vqtesslk", "here", 7, &description));
    EXPECT_EQ(status.getCode(), -200474) << "the code is recorded whatever the GUID";
    EXPECT_EQ(describedOf(status), std::string("1=") + c.text);
  }
}

TEST(DeviceGUIDDescription, AHeldErrorKeepsItsOwnDescription) {
  tStatus2 status;
  tDeviceGUIDStatusDescription first(tGUID{{1, 0, 0, 0}});
  status.setCode(kErrHWTSPWaitTimedOut, "vqtesslk", "here", 7, &first);
  tDeviceGUIDStatusDescription second(tGUID{{2, 0, 0, 0}});
  EXPECT_FALSE(status.setCode(kErrNotAllowed, "vqtesslk", "there", 8, &second));
  EXPECT_EQ(describedOf(status), "1={00000001-0000-0000-0000-000000000000}");
  EXPECT_EQ(nTestStatus::lineOf(status), 7u);
}

}  // namespace
