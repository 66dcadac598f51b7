// Fixtures of the accessory, DIO-bundle and change-detection tests: the
// four digital blocks over one simulated window (the static-digital
// fixture), with the change-detection and accessory model on top, the
// board's general and DI dispatchers, and small doubles of what the
// supervisors hand in (reservers, a sample reader, a time observer, a
// scheduler action).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "changeDetectionModel.h"
#include "digital/iXQSGPrims.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "src/primitives/qtm3/dio/dioTestSupport.h"
#include "stream/streams.h"
#include "testkit/digitalFakes.h"
#include "support/moduleNew.h"

namespace nChangeTest {

using namespace nDioTest;
using nSim::tChangeDetectionModel;

struct tAccessoryBoard : tDigitalBoard {
  explicit tAccessoryBoard(const tChangeDetectionModel::tOptions& options = {}) : changes(model, options) {
    tStatus2 status;
    general.reset(new tQTM3GeneralInterruptDispatcher(services.get(), status));
    diDispatcher.reset(new tQTM3DIInterruptDispatcher(inputs.get(), status));
    EXPECT_EQ(status.getCode(), 0);
    changes.onDIInterrupt([this](uint32_t word) {
      tStatus2 dispatched;
      diDispatcher->dispatch(word, dispatched);
      dispatchCodes.push_back(dispatched.getCode());
    });
    take();
  }

  tChangeDetectionModel changes;
  tModulePtr<tQTM3GeneralInterruptDispatcher> general;
  tModulePtr<tQTM3DIInterruptDispatcher> diDispatcher;
  std::vector<int32_t> dispatchCodes;
};

using tRecordingReserver = nTestFakes::tRecordingLineReserver;

// Reads one sample: the latched port-0 lines (DI 0x14), little-endian, the
// sample's size of them; counts its calls.
class tLatchedReader final : public nVQTESSP100::iChangeSampleReader {
 public:
  explicit tLatchedReader(tDI& di) : _di(di) {}
  uint32_t read(uint32_t, void* destination, uint32_t bytes, uint32_t, tStatus2& status) override {
    ++reads;
    const uint32_t latched = _di.reg14R.read(&status);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t k = 0; k < bytes; ++k) out[k] = k < 4 ? static_cast<uint8_t>(latched >> (8 * k)) : 0;
    return bytes;
  }
  uint32_t reads = 0;

 private:
  tDI& _di;
};

class tRecordingObserver final : public nVQTEBQ100::iStreamTimeObserver {
 public:
  void setStartTime(const tAbsTime128& time, tStatus2& status) override {
    calls.push_back("start");
    start = time;
    if (code != 0) setStatus(status, code, "observer", 1);
  }
  void setEndTime(const tAbsTime128& time, tStatus2&) override {
    calls.push_back("end");
    end = time;
  }
  int32_t code = 0;
  tAbsTime128 start;
  tAbsTime128 end{1, 1};
  std::vector<std::string> calls;
};

class tRecordingAction final : public nVQTEBQ100::iSchedulerAction {
 public:
  void notify(uint32_t count) override { notified.push_back(count); }
  void start(tStatus2&) override { ++starts; }
  void stop(tStatus2&) override { ++stops; }
  std::vector<uint32_t> notified;
  uint32_t starts = 0;
  uint32_t stops = 0;
};

}  // namespace nChangeTest
