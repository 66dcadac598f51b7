// QTM3 runtime stand-in: the factory that makes a bridge board's PLL from
// the parameter record its device fills, and takes it down again.
//
// The PLL it makes keeps the record as it was handed over, a post-flush
// strategy (not owned) and the observer table of tPLLPrimitive. The
// factory counts the PLLs alive and keeps a log of what it was asked, so
// that a test sees when a device made and destroyed its PLL; a test can
// also make the next creations fail.
//
// Refusals (component "vqqtm3rk", source "pllFactory"): a record without
// its general dispatcher or trigger map (a USB board's: its transport,
// event dispatcher or pool) gives kPLLFactoryMissingObject and no
// PLL; no memory kPLLFactoryNoMemory; a refusal a test asked for its code.
#pragma once

#include <cstdint>

#include "qtm3runtime/pll.h"
#include "qtm3runtime/pllPostFlush.h"

namespace nVQQTM3R100 {

inline constexpr int32_t kPLLFactoryMissingObject = -50004;
inline constexpr int32_t kPLLFactoryNoMemory = -50352;

// What the device hands over, in this order. Nothing in it is owned.
struct tPLLPrimitiveParameterPCIUniversal {
  const void* generalDispatcher = nullptr;
  const void* triggers = nullptr;
  const void* bridgeWindow = nullptr;
  uint32_t pcie = 0;       // 1 on PCI Express, 0 on PXI Express
  uint32_t simulated = 0;  // the driver's simulated-device flag
  uint32_t revision = 0;   // 2, 1 or 0 by the QTM3 revision word
};

// A USB board's: its Braid transport, event dispatcher and pool of
// transfer ids, and the driver's simulated-device flag. Nothing in it is
// owned.
struct tPLLPrimitiveParameterBraid {
  const void* transport = nullptr;
  const void* eventDispatcher = nullptr;
  const void* btidPool = nullptr;
  uint32_t simulated = 0;
};

class tBoardPLLPrimitive final : public iPLLPrimitive {
 public:
  explicit tBoardPLLPrimitive(const tPLLPrimitiveParameterPCIUniversal& parameters) : _parameters(parameters) {}
  explicit tBoardPLLPrimitive(const tPLLPrimitiveParameterBraid& parameters)
      : _braidParameters(parameters), _braid(true) {}
  tBoardPLLPrimitive(const tBoardPLLPrimitive&) = delete;
  tBoardPLLPrimitive& operator=(const tBoardPLLPrimitive&) = delete;

  void addObserver(iPLLObserver* observer, tStatus2& status) override { _observers.addObserver(observer, status); }
  void removeObserver(iPLLObserver* observer, tStatus2& status) override {
    _observers.removeObserver(observer, status);
  }
  void activateObserver(iPLLObserver* observer, tStatus2& status) override {
    _observers.activateObserver(observer, status);
  }
  void deactivateObserver(iPLLObserver* observer, tStatus2& status) override {
    _observers.deactivateObserver(observer, status);
  }

  // Null takes the strategy away. Nothing on a failed status.
  void setPostFlushStrategy(iPLLPostFlushStrategy* strategy, tStatus2& status);
  iPLLPostFlushStrategy* postFlushStrategy() const { return _strategy; }
  // What a flush would run after itself; 0 when there is no strategy.
  void runPostFlush(uint32_t flag, tStatus2& status);

  const tPLLPrimitiveParameterPCIUniversal& parameters() const { return _parameters; }
  // A USB board's record; whether the PLL was made from one.
  const tPLLPrimitiveParameterBraid& braidParameters() const { return _braidParameters; }
  bool isBraid() const { return _braid; }
  tPLLPrimitive& observers() { return _observers; }

 private:
  tPLLPrimitiveParameterPCIUniversal _parameters;
  tPLLPrimitiveParameterBraid _braidParameters;
  bool _braid = false;
  iPLLPostFlushStrategy* _strategy = nullptr;
  tPLLPrimitive _observers;
};

class tPLLPrimitiveFactory {
 public:
  enum class tEventKind : uint8_t { created, refused, strategySet, strategyCleared, destroyed };
  struct tEvent {
    tEventKind kind;
    const void* pll;
  };
  static constexpr uint32_t kMaxEvents = 64;

  // Null with the status's code on a refusal; nothing on a failed status.
  static iPLLPrimitive* createPLLPrimitive(const tPLLPrimitiveParameterPCIUniversal& parameters, tStatus2& status);
  // A USB board's: a record without its transport, event dispatcher or
  // pool gives kPLLFactoryMissingObject.
  static iPLLPrimitive* createPLLPrimitive(const tPLLPrimitiveParameterBraid& parameters, tStatus2& status);
  // Runs on any status (a teardown step); null is nothing.
  static void destroyPLLPrimitive(iPLLPrimitive* pll, tStatus2& status);
  // The PLL's operation that installs the strategy; a PLL this factory did
  // not make is refused with kPLLFactoryMissingObject.
  static void setPostFlushStrategy(iPLLPrimitive* pll, iPLLPostFlushStrategy* strategy, tStatus2& status);
  // The board PLL behind the interface; null for one the factory did not make.
  static tBoardPLLPrimitive* boardPLL(iPLLPrimitive* pll);

  // Test control: the next `count` creations are refused with `code`.
  static void refuseNext(uint32_t count, int32_t code);
  static uint32_t live();
  static uint32_t eventCount();
  static tEvent event(uint32_t index);
  static void clearEvents();
};

}  // namespace nVQQTM3R100
