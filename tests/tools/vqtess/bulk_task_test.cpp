// The shipped USB bulk scripts as a user runs them (`vqtess task NAME`):
// the endpoint member the task got, the cues, the requests the board got,
// the endpoint's four operations and the coordinator's calls with the one
// completion status; and the cue step's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

struct tScriptCase {
  const char* script;
  std::vector<std::string> lines;
};

const tScriptCase kScripts[] = {
    {"usb-bulk-in",
     {"endpoint member 1: number 2, context 0x102, direction 1, width 16 bits, streaming linked 1\n",
      "the timing object's trigger (source 9) fired; source 9 seen: 1\n",
      "    class 1361, object 2, method 8\n",
      "    class 1360, object 2, method 12\n",
      "  endpoint operations: open 2; activate 2; deactivate 2; close 2;\n",
      "  coordinator calls: setEndpointStream set; setEndpointNumber 2; setEndpointContext 258; "
      "transferComplete 0; setEndpointStream null;\n",
      "  completions told: 1\n",
      "pool holds 0 reservation(s); done sources 0; done actions 1"}},
    {"usb-bulk-out",
     {"endpoint member 1: number 2, context 0x102, direction 0, width 16 bits, streaming linked 0\n",
      "the coordinator reported the first data moved\n",
      "    class 1376, object 0, method 10\n",
      "    class 1377, object 0, method 8\n",
      "  endpoint operations: open 2; activate 2; deactivate 2; close 2;\n",
      "  coordinator calls: setEndpointStream set; setEndpointNumber 2; setEndpointContext 258; "
      "setDataMovementCompleteObserver set; transferComplete 200010; setDataMovementCompleteObserver null; "
      "setEndpointStream null;\n",
      "  completions told: 1\n",
      "pool holds 0 reservation(s)"}},
    {"bulk",
     {"endpoint member 1: number 2, context 0x102, direction 1, width 32 bits, streaming linked 1\n",
      "commitCancel bulk",
      "  endpoint operations: open 2; activate 2; deactivate 2; close 2;\n",
      "  coordinator calls: setEndpointStream set; setEndpointNumber 2; setEndpointContext 258; "
      "transferComplete 200010; setEndpointStream null;\n",
      "  completions told: 1\n",
      "pool holds 0 reservation(s); done sources 0; done actions 1"}},
};

TEST(BulkTaskScripts, PrintTheEndpointTheRequestsAndTheCoordinatorToldOnce) {
  for (const tScriptCase& c : kScripts) {
    SCOPED_TRACE(c.script);
    const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", c.script}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
}

// A cue no rig takes, a cue with a supervisor that holds no endpoint, and a
// second bulk rig in one script are refused, and the task still comes down.
TEST(BulkTaskScripts, CuesNoRigTakesAreRefused) {
  nHostTest::tTempDir dir;
  const std::string rig = "rig usb-bulk-in\nsettings ts nVQTESSL100::tInputTimingControllerSettings\n";
  struct tCase {
    const char* name;
    std::string text;
    std::string why;
  } cases[] = {
      {"unknown", rig + "cue lightning\n", "no rig takes the cue"},
      {"no rig", "rig ao-dac\ncue source9\n", "no rig takes the cue"},
      {"no endpoint",
       rig + "supervisor timing nVQTESSL100::tInputTimingControllerSupervisor ts\ncue endpoint timing\n",
       "-50004"},
      {"two bulk rigs", "rig usb-bulk-in\nrig usb-bulk-out\n", "-50150"},
  };
  int n = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("case" + std::to_string(n++) + ".task", c.text);
    const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", path}, 60);
    EXPECT_NE(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.why), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("the pool holds 0 reservation(s)"), std::string::npos) << run.out;
  }
}

}  // namespace
