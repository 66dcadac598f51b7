// One 16-bit sample read through the QTM3 input FIFO and the AI translator,
// reached through the FIFO's interface as the input transfers reach it,
// against the hand-written read it stands for: one volatile 16-bit load of
// the AI block's data register. Over plain memory with no simulated window
// registered, so both sides pay for the same load.
//
// Each iteration reads a block of kSamples samples in a loop function of its
// own, so that an instruction count (callgrind on the Release binary,
// collecting only inside the two loop functions) divides into a per-sample
// figure: Ir(loop) / calls / kSamples. Read the time ratio as
// time(InputFifoReadSample16) / time(InputFifoRawLoad).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tAI.h"

namespace {

constexpr size_t kSamples = 1024;
constexpr uint32_t kWindowBytes = 0x100;
constexpr uint32_t kDataRegister = 0x08;

struct tAIWindow {
  tAIWindow()
      : memory(new uint8_t[kWindowBytes]()),
        bus(memory.get(), kWindowBytes, 0x04, nullptr),
        ai(&bus, &status),
        dispatcher(&ai, status),
        record{&ai, &ai.inTimer, 1, 0},
        translator(&ai, &dispatcher),
        fifo(&record, &translator, &dispatcher.inTimer()) {}
  std::unique_ptr<uint8_t[]> memory;
  tMemoryMappedRegisterBus bus;
  tStatus2 status;
  tAI ai;
  tQTM3AIInterruptDispatcher dispatcher;
  tInTimerRecord record;
  nVQTESSP100::tQTM3AITranslator translator;
  nVQTESSP100::tQTM3InputFIFOPrimitive fifo;
};

__attribute__((noinline)) uint32_t rawLoadLoop(volatile uint8_t* window) {
  volatile uint16_t* data = reinterpret_cast<volatile uint16_t*>(window + kDataRegister);
  uint32_t sum = 0;
  for (size_t i = 0; i < kSamples; ++i) sum += *data;
  return sum;
}

__attribute__((noinline)) uint32_t fifoReadLoop(nVQTESSP100::iInputFIFOPrimitive& fifo, tStatus2& status) {
  uint32_t sum = 0;
  for (size_t i = 0; i < kSamples; ++i) sum += fifo.readSample16(status);
  return sum;
}

void InputFifoRawLoad(benchmark::State& state) {
  tAIWindow window;
  for (auto _ : state) benchmark::DoNotOptimize(rawLoadLoop(window.memory.get()));
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(InputFifoRawLoad);

void InputFifoReadSample16(benchmark::State& state) {
  tAIWindow window;
  if (window.status.getCode() != 0) state.SkipWithError("the AI block could not be built");
  tStatus2 status;
  // Through the interface, as the transfers hold it: no devirtualisation.
  nVQTESSP100::iInputFIFOPrimitive* fifo = &window.fifo;
  benchmark::DoNotOptimize(fifo);
  for (auto _ : state) benchmark::DoNotOptimize(fifoReadLoop(*fifo, status));
  if (status.getCode() != 0) state.SkipWithError("the FIFO reported an error");
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(InputFifoReadSample16);

}  // namespace
