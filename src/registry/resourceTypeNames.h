// The resource-type names: the module-wide strings that name the framework's
// resource pools (a component of a resource identifier). The initializer
// table builds each at load and frees it at unload.
#pragma once

#include <cstdint>

// In table order.
enum tResourceType : uint32_t {
  kResourceTypeAnalogTrigger,
  kResourceTypeCalibrationPWM,
  kResourceTypeTemperatureSensor,
  kResourceTypeAIScanningFrontEnd,
  kResourceTypeAITimingController,
  kResourceTypeAIImmediateTransfer,
  kResourceTypeInputHWTSPControllerPrimitive,
  kResourceTypeAO_DAC,
  kResourceTypeAOTiming,
  kResourceTypeOutputHWTSPControllerPrimitive,
  kResourceTypeAOMappedIO,
  kResourceTypeAOBank,
  kResourceTypeCDITiming,
  kResourceTypeImmedDigWriteRedirector,
  kResourceTypeCDOTiming,
  kResourceTypeImmedDigLatchedPrim,
  kResourceTypeDOMappedIO,
  kResourceTypeQTM3ImmedDigPrim,
  kResourceTypeChangeDetectionPrim,
  kResourceTypeDMM,
  kResourceTypeEEPROM,
  kResourceTypeBraidEndpointManager,
  kResourceTypeCount
};

// The module's container convention: begin, end, failure byte, capacity end;
// the text sits in a block of its length plus one, terminated.
struct tResourceTypeName {
  char* begin;
  char* end;
  uint8_t failure;
  char* capacityEnd;

  const char* c_str() const { return begin == nullptr ? "" : begin; }
  bool failed() const { return failure != 0; }
};

// Empty (and not failed) outside a load.
const tResourceTypeName& resourceTypeNameOf(tResourceType type);

// Used by the initializer table.
tResourceTypeName& resourceTypeNameSlot(tResourceType type);
// False (failure byte set, string empty) when the block cannot be had.
bool buildResourceTypeName(tResourceTypeName& name, const char* text);
void freeResourceTypeName(tResourceTypeName& name);
