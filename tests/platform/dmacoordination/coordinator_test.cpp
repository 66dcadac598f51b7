// The recording transfer coordinator: every call in order, the completions
// with their codes, and the data-movement observer told on a test's cue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dmacoordination/transferCoordinator.h"

namespace {

// Only its address matters: the coordinator is asked whether a stream is set and which one.
class tStreamStandIn final : public iEndpointStream {};

class tCountingObserver final : public iCoordinatorDataMovementCompleteObserver {
 public:
  void onDataMovementComplete() override { ++told; }
  int told = 0;
};

TEST(RecordingCoordinator, RecordsTheEndpointAndEachCompletionInOrder) {
  tRecordingTransferCoordinator coordinator;
  tStreamStandIn stream;
  tStatus2 status;
  coordinator.setEndpointStream(&stream, status);
  coordinator.setEndpointNumber(3, status);
  coordinator.setEndpointContext(0x1234, status);
  tStatus2 warning;
  // A positive code is a warning. The completion's status is an argument of its own, apart from
  // the status of the call, so 200010 is recorded while the call's status stays 0.
  warning.setCode(200010, "test", "run", 1);
  coordinator.transferComplete(warning, status);
  coordinator.setEndpointStream(nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  // The context is logged in decimal: 0x1234 is 4096 + 512 + 48 + 4 = 4660. Clearing the stream is
  // logged as a call too, not skipped.
  const std::vector<std::string> expected = {"setEndpointStream set", "setEndpointNumber 3",
                                             "setEndpointContext 4660", "transferComplete 200010",
                                             "setEndpointStream null"};
  EXPECT_EQ(coordinator.calls(), expected);
  EXPECT_EQ(coordinator.completions(), std::vector<int32_t>{200010});
  EXPECT_EQ(coordinator.endpointNumber(), 3u);
  EXPECT_EQ(coordinator.endpointStream(), nullptr);
}

TEST(RecordingCoordinator, AFailedCallerStatusRecordsNothing) {
  tRecordingTransferCoordinator coordinator;
  tStatus2 status;
  status.setCode(-50004, "test", "run", 1);
  coordinator.setEndpointNumber(3, status);
  // The completion handed over is itself without error, so the caller's failed status alone must
  // be what keeps the call out of the record.
  coordinator.transferComplete(tStatus2(), status);
  EXPECT_TRUE(coordinator.calls().empty());
}

TEST(RecordingCoordinator, TellsTheObserverOnCueUntilItIsForgotten) {
  tRecordingTransferCoordinator coordinator;
  tCountingObserver observer;
  tStatus2 status;
  // The result says whether an observer was there to be told. It is false before one is set and
  // again after null replaces it, so only the middle cue counts.
  EXPECT_FALSE(coordinator.fireDataMovement());
  coordinator.setDataMovementCompleteObserver(&observer, status);
  EXPECT_TRUE(coordinator.fireDataMovement());
  coordinator.setDataMovementCompleteObserver(nullptr, status);
  EXPECT_FALSE(coordinator.fireDataMovement());
  EXPECT_EQ(observer.told, 1);
}

}  // namespace
