// Fixtures of the register-map engine's own tests: the two paths a
// register access can take, for suites that run over both, and a map built
// over a simulated window. What every map test uses is in
// support/mapTestSupport.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testkit/mapTestSupport.h"

namespace nRegmapTest {

using namespace nMapTest;

// The two paths of a register access, for suites that run over both: the
// same operations must make the same accesses on each.
enum class tBusPath { simulatedWindow, recordingBus };

inline std::string busPathName(const testing::TestParamInfo<tBusPath>& info) {
  return info.param == tBusPath::simulatedWindow ? "SimulatedWindow" : "RecordingBus";
}

// A window of `size` bytes behind one of the two paths.
class tBusOverWindow {
 public:
  tBusOverWindow(tBusPath path, size_t size, uint32_t readBack = 0) {
    if (path == tBusPath::simulatedWindow) {
      _simulated = std::make_unique<tSimulatedBus>(size, readBack);
    } else {
      _recording = std::make_unique<tRecordingBus>(size, readBack);
    }
  }

  iRegisterBus& bus() {
    return _simulated != nullptr ? static_cast<iRegisterBus&>(_simulated->bus) : *_recording;
  }
  // The accesses since the last call.
  std::vector<tAccess> take() { return _simulated != nullptr ? _simulated->take() : _recording->take(); }
  void setReadValue(uint32_t offset, uint32_t width, uint64_t value) {
    if (_simulated != nullptr) {
      _simulated->window.setReadValue(offset, width, value);
    } else {
      _recording->setReadValue(offset, width, value);
    }
  }

 private:
  std::unique_ptr<tSimulatedBus> _simulated;
  std::unique_ptr<tRecordingBus> _recording;
};

// A map built and initialised over a simulated window, by default one of
// exactly the map's size; `at` places the map's bus that far into a larger
// window (a block at its place in the QTM3 window).
template <class tMap>
class tMapFixture : public testing::Test {
 protected:
  explicit tMapFixture(uint32_t readBack = 0, size_t windowSize = tMap::kWindowSize, uint32_t at = 0)
      : sim(windowSize, readBack, at), built(buildMap<tMap>(sim.bus, &status)), map(*built) {}

  std::vector<tAccess> take() { return sim.take(); }

  tSimulatedBus sim;
  tStatus2 status;
  std::unique_ptr<tMap> built;
  tMap& map;
};

}  // namespace nRegmapTest
