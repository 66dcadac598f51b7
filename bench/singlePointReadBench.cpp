// One single-point record read from a ready ring through the input
// single-point primitive's read (schedule, timeout, short-read checks) and
// through the bus-level controller's read it wraps, against the read a
// driver writer would write by hand (SinglePointRawRead): the entry's
// sequence word loaded and compared, the two samples copied, the stream
// circuit's read-index register stored and fenced. The board is the bridge
// model with a stream engine; the controller runs in offset-counter mode,
// so with no new sample each read returns the newest record again (with
// the no-new-sample warning) without waiting and the ring stays ready.
// SinglePointReadNewSample reads after the engine pushed a fresh entry
// (the engine's step is outside the timed part). Read the ratios as
// time(SinglePointPrimitiveRead) / time(SinglePointBusControllerRead) and
// time(SinglePointPrimitiveRead) / time(SinglePointRawRead).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "harness/clock.h"
#include "kernel/registers.h"
#include "lintelBridgeModel.h"
#include "objects/tClass.h"
#include "objects/tString.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3runtime/pll.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "registry/classRegistration.h"
#include "streamEngineModel.h"

namespace {

using namespace nVQTESSP100;

struct tReadyRing {
  tReadyRing() {
    nPlatformHarness::tClock::setVirtual(true);
    tStatus2 s;
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    bus.reset(new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{descriptors, 1}, tGUID{{1, 0, 0, 1}}, s));
    tStatusPushMemoryManager* manager = bus->getStatusPushMemoryManager(s);
    pushMemory.allocate(manager->totalBytes(), tStatusRef::of(s));
    manager->attachMemory(&pushMemory, s);
    dispatcher = std::make_unique<tQTM3AIInterruptDispatcher>(bus->getAI(s), s);
    aiSubsystem.frontEnd = &frontEnd;
    aiSubsystem.frontEndClass = "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive";
    ai.subsystem = &aiSubsystem;
    product.aiCaps = &ai;
    product.bus = &busKind;
    subsystem.reset(new tQTM3AISubsystem(&product, bus.get(), 512, 8, dispatcher.get(), &pll, s));
    primitive = subsystem->singlePointController();
    tInputHWTSPSettingsData settings;
    settings.samplesPerRecord = 2;
    settings.sampleBytes = 4;
    settings.slotBytes = 4;
    settings.waitForNew = 1;
    primitive->configure(settings, s);
    nSim::tStreamEngineModel::tOptions options;
    options.slot = 0;
    options.sampleBytes = 8;
    engine = std::make_unique<nSim::tStreamEngineModel>(model, options);
    primitive->busController()->attachDMAChannel(s);
    ring.allocate(primitive->busController()->ringBytes(), tStatusRef::of(s));
    primitive->busController()->attachHostBuffer(ring, s);
    primitive->commit(s);
    primitive->start(s);
    engine->advance(options.periodNanoseconds);
    // The first read takes the sample; every later one finds no new one.
    primitive->read(1, 0xFFFFFFFFu, buffer, sizeof buffer, nullptr, s);
    ok = !failed(s);
  }
  ~tReadyRing() {
    tStatus2 s;
    if (primitive != nullptr) {
      primitive->stop(s);
      primitive->uncommit(s);
    }
    subsystem.reset();
    engine.reset();
    dispatcher.reset();
    bus.reset();
    nPlatformHarness::tClock::setVirtual(false);
  }

  nVQJEX100::tClassImplementation onyx{nVQJEX100::tString("nVQTESSP100::tOnyxAIScanningFrontEndPrimitive"),
                                       &createInstance<tOnyxAIScanningFrontEndPrimitive>, &commonRelease,
                                       classTokenOf<tOnyxAIScanningFrontEndPrimitive>()};
  nSim::tLintelBridgeModel model;
  tModulePtr<tLintelQTM3Bus> bus;
  tQTM3PageList pushMemory;
  tQTM3PageList ring;
  std::unique_ptr<tQTM3AIInterruptDispatcher> dispatcher;
  nVQQTM3R100::tPLLPrimitive pll;
  tAIFrontEndCaps frontEnd{};
  tAISubsystemCaps aiSubsystem{};
  tAICaps ai{};
  tBusDescriptor busKind{kBusKindPCIe};
  tProductCapsRecord product{};
  tModulePtr<tQTM3AISubsystem> subsystem;
  tQTM3InputHWTSPControllerPrimitive* primitive = nullptr;
  std::unique_ptr<nSim::tStreamEngineModel> engine;
  uint8_t buffer[64] = {};
  bool ok = false;
};

bool cameUp(benchmark::State& state, const tReadyRing& ring) {
  if (!ring.ok) state.SkipWithError("the ring did not come up");
  return ring.ok;
}

// What the hand-written read needs: the ring, where the newest entry is,
// and the register that tells the device how far the host read.
struct tRawReader {
  volatile const uint8_t* ring;
  uint32_t entryBytes;
  uint32_t sampleBytes;
  uint32_t index;
  uint32_t lastCounter;
  volatile uint32_t* readIndexRegister;
};

[[gnu::noinline]] uint32_t rawRead(tRawReader& r, uint32_t* out) {
  volatile const uint8_t* at = r.ring + uint64_t{r.entryBytes} * r.index;
  // The ring is host memory the device writes: plain volatile loads.
  const uint32_t sequence = *reinterpret_cast<volatile const uint32_t*>(at + r.sampleBytes) & 0xFFFFFF;
  const uint32_t fresh = sequence != r.lastCounter;
  out[0] = *reinterpret_cast<volatile const uint32_t*>(at);
  out[1] = *reinterpret_cast<volatile const uint32_t*>(at + 4);
  nKernelRegisters::writeRegister(r.readIndexRegister, r.index * r.entryBytes);
  r.lastCounter = sequence;
  return fresh;
}

void SinglePointRawRead(benchmark::State& state) {
  tReadyRing ring;
  if (!cameUp(state, ring)) return;
  tStatus2 s;
  tLintelInputHWTSPController& controller = *ring.primitive->busController();
  tRawReader reader{controller.ringBase(), controller.entryBytes(), controller.entryBytes() - 4,
                    controller.readIndex(), controller.lastCounter() & 0xFFFFFF,
                    reinterpret_cast<volatile uint32_t*>(ring.bus->getStreamCircuit(0, s)->reg810W.directAddress())};
  if (reader.readIndexRegister == nullptr) {
    state.SkipWithError("the stream circuit has no direct address");
    return;
  }
  uint32_t samples[2];
  for (auto _ : state) benchmark::DoNotOptimize(rawRead(reader, samples));
}
BENCHMARK(SinglePointRawRead);

void SinglePointReadNewSample(benchmark::State& state) {
  tReadyRing ring;
  if (!cameUp(state, ring)) return;
  for (auto _ : state) {
    state.PauseTiming();
    ring.engine->advance(nSim::tStreamEngineModel::tOptions{}.periodNanoseconds);
    state.ResumeTiming();
    tStatus2 s;
    benchmark::DoNotOptimize(ring.primitive->read(1, 0xFFFFFFFFu, ring.buffer, sizeof ring.buffer, nullptr, s));
    if (s.getCode() != 0) {
      state.SkipWithError("the read found no new sample");
      return;
    }
  }
}
BENCHMARK(SinglePointReadNewSample);

void SinglePointPrimitiveRead(benchmark::State& state) {
  tReadyRing ring;
  if (!cameUp(state, ring)) return;
  for (auto _ : state) {
    tStatus2 s;
    benchmark::DoNotOptimize(ring.primitive->read(1, 0xFFFFFFFFu, ring.buffer, sizeof ring.buffer, nullptr, s));
  }
}
BENCHMARK(SinglePointPrimitiveRead);

void SinglePointBusControllerRead(benchmark::State& state) {
  tReadyRing ring;
  if (!cameUp(state, ring)) return;
  tLintelInputHWTSPController& controller = *ring.primitive->busController();
  for (auto _ : state) {
    tStatus2 s;
    benchmark::DoNotOptimize(controller.read(ring.buffer, 0xFFFFFFFFu, s));
  }
}
BENCHMARK(SinglePointBusControllerRead);

}  // namespace
