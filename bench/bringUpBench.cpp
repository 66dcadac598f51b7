// Board bring-up per bridge family (one board in process, over the bridge
// model, through the same rig as vqtess board-up: constructor, initialize,
// teardown), and module load + unload (DllInitialize, DllUnload). Neither
// has a hand-written counterpart that would do the same work, so these are
// absolute figures, tracked so that a change that slows them shows: the
// model's own construction is timed apart (BringUpRigOnly) and is what a
// bring-up costs beyond the device. Build with CMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <string>

#include "boardList.h"
#include "boardRig.h"
#include "harness/clock.h"
#include "hob/module.h"
#include "package/windows/clientPkgExportDriver.h"

namespace {

const char* const kModels[] = {"PXIe-K134", "PXIe-K116", "PCIe-K102", "PXIe-K171", "PXIe-K151"};

nVqtess::tBoard boardOf(int64_t family) {
  nVqtess::tBoard board;
  board.name = "Dev1";
  board.product = nVqtess::findProductByModel(kModels[family]);
  board.node = 1;
  return board;
}

struct tVirtualClock {
  tVirtualClock() {
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setYieldStep(10'000'000);
  }
  ~tVirtualClock() { nPlatformHarness::tClock::setVirtual(false); }
};

void BringUp(benchmark::State& state) {
  tVirtualClock clock;
  const nVqtess::tBoard board = boardOf(state.range(0));
  std::string why;
  for (auto _ : state) {
    nVqtess::tBoardRigPtr rig = nVqtess::makeBoardRig(board, false, why);
    if (!rig) {
      state.SkipWithError(why.c_str());
      return;
    }
    tStatus2 status;
    nVqtess::bringUp(*rig, status);
    if (status.isFatal()) {
      state.SkipWithError("bring-up failed");
      return;
    }
  }
  state.SetLabel(nVqtess::rigFamily(*nVqtess::makeBoardRig(board, false, why)));
}
BENCHMARK(BringUp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BringUpRigOnly(benchmark::State& state) {
  tVirtualClock clock;
  const nVqtess::tBoard board = boardOf(state.range(0));
  std::string why;
  for (auto _ : state) benchmark::DoNotOptimize(nVqtess::makeBoardRig(board, false, why));
}
BENCHMARK(BringUpRigOnly)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void ModuleLoadUnload(benchmark::State& state) {
  std::u16string text = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\vqtesslk";
  UNICODE_STRING path{};
  path.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
  path.MaximumLength = static_cast<USHORT>(path.Length + sizeof(WCHAR));
  path.Buffer = text.data();
  for (auto _ : state) {
    // The platform's record of loads grows with every one: start each from
    // a fresh platform, as a machine that loads the module once would.
    nPlatformHarness::tHobModuleControl::reset();
    if (DllInitialize(&path) != 0) {
      state.SkipWithError("load failed");
      return;
    }
    DllUnload();
  }
}
BENCHMARK(ModuleLoadUnload)->Unit(benchmark::kMicrosecond);

}  // namespace
