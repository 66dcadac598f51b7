// The module's abstract classes as the broker knows them: a name and a class
// token, nothing more. Creating one by name is refused (the abstract pair of
// classRegistration.h); their interfaces come with the primitives,
// supervisors and registrars that implement them, and these declarations
// stay valid then.
#pragma once

namespace nVQTESSP100 {
class tBaseInputImmediateTransferPrimitive;
class iInputImmediateTransferPrimitiveFactory;
class tQTM3ChangeDetectionPrimitive;
}  // namespace nVQTESSP100

namespace nVQTESSL100 {
class iAO_DACSupervisor;
class iAOImmedTransferPrimitive;
class iAOImmedTransferPrimitiveFactory;
class tBaseEEPROMSupervisor;
class iBulkTransferSupervisor;
class iOutputTimingControllerSupervisor;
class tBaseInputImmediateTransferSupervisor;
class iInputTimingControllerSupervisor;
class iTesselRoutableRegistrar;
}  // namespace nVQTESSL100
