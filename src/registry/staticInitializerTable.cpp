// The static-initializer table: everything the module builds at load, in
// the order it is built; unload undoes it from the bottom up. One line per
// entry; a class joins the table with one line at its place, e.g.
//   concreteClass<nVQTESSL100::tLintelQuartzDriver>("nVQTESSL100::tLintelQuartzDriver"),
//   abstractClass<nVQTESSL100::iAO_DACSupervisor>("nVQTESSL100::iAO_DACSupervisor"),
//
// Where a class goes: the registered classes in their listed order (the AI
// primitives, the AO/DO/change-detection primitives, the supervisors and
// settings, the drivers and registrars, the remote classes) fill two runs.
// Which classes fall into which run is not given by name; this table takes
// the listed order: the first run holds the first 40 (through
// "nVQTESSL100::tAnalogTriggerSettings"), with the static instance as the
// run's twelfth line (after "nVQTESSP100::tQTM3DO_HWTSPControllerPrimitive");
// the second run the other 58 (from
// "nVQTESSL100::tRemotingCalibrationManagerSettings" through
// "nVQTESSL100::tBraidTesselDriver"). Each topography class's registration
// follows its own lock line. Classes that are not there yet join at their
// listed place; the ones there keep the listed order among themselves.
// The USB board's input timing controller, which the list leaves out, is
// registered all the same, at the end of the input primitives' classes.
#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"
#include "braid/drivers/tBraidQuartzDriver.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "braid/input/tBraidInputBulkTransferSupervisor.h"
#include "braid/input/tBraidInputImmediateTransferPrimitive.h"
#include "braid/input/tBraidInputImmediateTransferSupervisor.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braid/output/tBraidOutputBulkTransferSupervisor.h"
#include "drivers/routing/routableRegistrars.h"
#include "drivers/tLintelBerylDriver.h"
#include "drivers/tLintelGarnetDriver.h"
#include "drivers/tLintelJasperDriver.h"
#include "drivers/tLintelOnyxDriver.h"
#include "drivers/tLintelQuartzDriver.h"
#include "primitives/garnet/ao/tGarnetAO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3DO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "registry/abstractClasses.h"
#include "registry/initializerTable.h"
#include "supervisors/iBulkTransferSupervisor.h"
#include "supervisors/tAIScanningFrontEndSettings.h"
#include "supervisors/tAOBankSettings.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "supervisors/tAOImmedTransferSettings.h"
#include "supervisors/tAOImmedTransferSupervisor.h"
#include "supervisors/tAO_DACSettings.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "supervisors/tAnalogTriggerSettings.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"
#include "supervisors/tBaseAnalogTriggerSupervisor.h"
#include "supervisors/tCDIOImmedDigSupervisor.h"
#include "supervisors/tCalPWMSettings.h"
#include "supervisors/tCalPWMSupervisor.h"
#include "supervisors/tDMMSettings.h"
#include "supervisors/tEEPROMSettings.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "supervisors/tES51981DMMKernelSupervisor.h"
#include "supervisors/tEduLAB_AO_DACSupervisor.h"
#include "supervisors/tGarnetAOImmedTransferPrimitive.h"
#include "supervisors/tInputDMATransferSettings.h"
#include "supervisors/tInputHWTSPControllerSettings.h"
#include "supervisors/tInputHWTSPControllerSupervisor.h"
#include "supervisors/tInputImmediateTransferPrimitive.h"
#include "supervisors/tInputImmediateTransferSettings.h"
#include "supervisors/tInputImmediateTransferSupervisor.h"
#include "supervisors/tInputTimingControllerSettings.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tModuleIdentifiers.h"
#include "supervisors/tOutputFIFOTransferSettings.h"
#include "supervisors/tOutputFIFOTransferSupervisor.h"
#include "supervisors/tOutputHWTSPControllerSettings.h"
#include "supervisors/tOutputHWTSPControllerSupervisor.h"
#include "supervisors/tOutputTimingControllerSettings.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "supervisors/tQTM3CDIOImmedDigSettings.h"
#include "supervisors/tQTM3ChangeDetectionSettings.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "supervisors/tQTM3PFIDigSupervisor.h"
#include "supervisors/tRemotingCalibrationManagerSettings.h"
#include "supervisors/tTemperatureSensorSettings.h"
#include "supervisors/tTemperatureSensorSupervisor.h"
#include "support/debugPrint.h"
#include "support/serialization.h"
#include "toolbox/driverParameters.h"

namespace {

// Lines build from the top and are undone from the bottom, so a line may rely on those above it at
// load and at unload alike. useCount() is first and so dropped last. Each topography lock stands
// before its class, whose registration is thus taken down while the lock is still open; the
// component locks follow all the topography classes and close before any of those goes. List a
// class once: a second line for the same T finds its token registered, and the run stops with
// false. Names and locks find their records by index, not by their place here.
constexpr tInitializerEntry kTable[] = {
    useCount(),

    // First run of class registrations (40), the static instance among them.
    concreteClass<nVQTESSP100::tBaseQTM3AIScanningFrontEndPrimitive>(
        "nVQTESSP100::tBaseQTM3AIScanningFrontEndPrimitive"),
    concreteClass<nVQTESSP100::tOnyxAIScanningFrontEndPrimitive>("nVQTESSP100::tOnyxAIScanningFrontEndPrimitive"),
    concreteClass<nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive>(
        "nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive"),
    concreteClass<nVQTESSP100::tGarnetAIScanningFrontEndPrimitive>("nVQTESSP100::tGarnetAIScanningFrontEndPrimitive"),
    abstractClass<nVQTESSP100::tBaseInputImmediateTransferPrimitive>(
        "nVQTESSP100::tBaseInputImmediateTransferPrimitive"),
    concreteClass<nVQTESSP100::tBraidInputImmediateTransferPrimitive>(
        nVQTESSP100::tBraidInputImmediateTransferPrimitive::kRegisteredName),
    abstractClass<nVQTESSP100::iInputImmediateTransferPrimitiveFactory>(
        "nVQTESSP100::iInputImmediateTransferPrimitiveFactory"),
    concreteClass<nVQTESSP100::tQTM3InputHWTSPControllerPrimitive>(
        "nVQTESSP100::tQTM3InputHWTSPControllerPrimitive"),
    concreteClass<nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive>(
        "nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive"),
    concreteClass<nVQTESSP100::tGarnetAO_HWTSPControllerPrimitive>(
        "nVQTESSP100::tGarnetAO_HWTSPControllerPrimitive"),
    concreteClass<nVQTESSP100::tQTM3AO_HWTSPControllerPrimitive>("nVQTESSP100::tQTM3AO_HWTSPControllerPrimitive"),
    concreteClass<nVQTESSP100::tQTM3DO_HWTSPControllerPrimitive>("nVQTESSP100::tQTM3DO_HWTSPControllerPrimitive"),
    staticInstance<nVQTESSP100::tBraidInputImmediateTransferPrimitive>(
        nVQTESSP100::tBraidInputImmediateTransferPrimitive::kRegisteredName),
    concreteClass<nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive>(
        "nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive"),
    concreteClass<nVQTESSP100::tBraidQTM3ChangeDetectionPrimitive>(
        "nVQTESSP100::tBraidQTM3ChangeDetectionPrimitive"),
    abstractClass<nVQTESSP100::tQTM3ChangeDetectionPrimitive>("nVQTESSP100::tQTM3ChangeDetectionPrimitive"),
    concreteClass<nVQTESSL100::tBaseAIScanningFrontEndSupervisor>(
        nVQTESSL100::tBaseAIScanningFrontEndSupervisor::kRegisteredName),
    concreteClass<nVQTESSL100::tAIScanningFrontEndSettings>(nVQTESSL100::tAIScanningFrontEndSettings::kRegisteredName),
    abstractClass<nVQTESSL100::iAO_DACSupervisor>("nVQTESSL100::iAO_DACSupervisor"),
    abstractClass<nVQTESSL100::iAOImmedTransferPrimitive>("nVQTESSL100::iAOImmedTransferPrimitive"),
    abstractClass<nVQTESSL100::iAOImmedTransferPrimitiveFactory>("nVQTESSL100::iAOImmedTransferPrimitiveFactory"),
    concreteClass<nVQTESSL100::tAO_DACSupervisor>("nVQTESSL100::tAO_DACSupervisor"),
    concreteClass<nVQTESSL100::tAOImmedTransferPrimitive>("nVQTESSL100::tAOImmedTransferPrimitive"),
    concreteClass<nVQTESSL100::tAOImmedTransferPrimitiveFactory>("nVQTESSL100::tAOImmedTransferPrimitiveFactory"),
    concreteClass<nVQTESSL100::tAOImmedTransferSupervisor>("nVQTESSL100::tAOImmedTransferSupervisor"),
    concreteClass<nVQTESSL100::tPolyWriteAOImmedTransferPrimitive>(
        "nVQTESSL100::tPolyWriteAOImmedTransferPrimitive"),
    concreteClass<nVQTESSL100::tPolyWriteAOImmedTransferPrimitiveFactory>(
        "nVQTESSL100::tPolyWriteAOImmedTransferPrimitiveFactory"),
    concreteClass<nVQTESSL100::tAORefactorDACSettings>("nVQTESSL100::tAORefactorDACSettings"),
    concreteClass<nVQTESSL100::tAOImmedTransferSettings>("nVQTESSL100::tAOImmedTransferSettings"),
    concreteClass<nVQTESSL100::tAORefactorMemoryMappedSettings>("nVQTESSL100::tAORefactorMemoryMappedSettings"),
    concreteClass<nVQTESSL100::tCalPWMSupervisor>("nVQTESSL100::tCalPWMSupervisor"),
    concreteClass<nVQTESSL100::tTemperatureSensorSupervisor>("nVQTESSL100::tTemperatureSensorSupervisor"),
    concreteClass<nVQTESSL100::tCalPWMSettings>("nVQTESSL100::tCalPWMSettings"),
    concreteClass<nVQTESSL100::tTemperatureSensorSettings>("nVQTESSL100::tTemperatureSensorSettings"),
    concreteClass<nVQTESSL100::tCDIOImmedDigSupervisor>("nVQTESSL100::tCDIOImmedDigSupervisor"),
    concreteClass<nVQTESSL100::tEEPROMSupervisor>("nVQTESSL100::tEEPROMSupervisor"),
    abstractClass<nVQTESSL100::tBaseEEPROMSupervisor>("nVQTESSL100::tBaseEEPROMSupervisor"),
    concreteClass<nVQTESSL100::tEEPROMSettings>("nVQTESSL100::tEEPROMSettings"),
    concreteClass<nVQTESSL100::tBaseAnalogTriggerSupervisor>("nVQTESSL100::tBaseAnalogTriggerSupervisor"),
    concreteClass<nVQTESSL100::tYEO_GUIDIdentifier>("nVQTESSL100::tYEO_GUIDIdentifier"),
    concreteClass<nVQTESSL100::tMutableNumberIdentifier>("nVQTESSL100::tMutableNumberIdentifier"),
    abstractClass<nVQTESSL100::iBulkTransferSupervisor>("nVQTESSL100::iBulkTransferSupervisor"),
    concreteClass<nVQTESSL100::tAnalogTriggerSettings>("nVQTESSL100::tAnalogTriggerSettings"),

    // Resource-type names.
    resourceTypeName(kResourceTypeAnalogTrigger, "AnalogTrigger"),
    resourceTypeName(kResourceTypeCalibrationPWM, "CalibrationPWM"),
    resourceTypeName(kResourceTypeTemperatureSensor, "TemperatureSensor"),
    resourceTypeName(kResourceTypeAIScanningFrontEnd, "AIScanningFrontEnd"),
    resourceTypeName(kResourceTypeAITimingController, "AITimingController"),
    resourceTypeName(kResourceTypeAIImmediateTransfer, "AIImmediateTransfer"),
    resourceTypeName(kResourceTypeInputHWTSPControllerPrimitive, "InputHWTSPControllerPrimitive"),
    resourceTypeName(kResourceTypeAO_DAC, "AO_DAC"),
    resourceTypeName(kResourceTypeAOTiming, "AOTiming"),
    resourceTypeName(kResourceTypeOutputHWTSPControllerPrimitive, "OutputHWTSPControllerPrimitive"),
    resourceTypeName(kResourceTypeAOMappedIO, "AOMappedIO"),
    resourceTypeName(kResourceTypeAOBank, "AOBank"),
    resourceTypeName(kResourceTypeCDITiming, "CDITiming"),
    resourceTypeName(kResourceTypeImmedDigWriteRedirector, "ImmedDigWriteRedirector"),
    resourceTypeName(kResourceTypeCDOTiming, "CDOTiming"),
    resourceTypeName(kResourceTypeImmedDigLatchedPrim, "ImmedDigLatchedPrim"),
    resourceTypeName(kResourceTypeDOMappedIO, "DOMappedIO"),
    resourceTypeName(kResourceTypeQTM3ImmedDigPrim, "QTM3ImmedDigPrim"),
    resourceTypeName(kResourceTypeChangeDetectionPrim, "ChangeDetectionPrim"),
    resourceTypeName(kResourceTypeDMM, "tDMM"),
    resourceTypeName(kResourceTypeEEPROM, "tEEPROM"),
    resourceTypeName(kResourceTypeBraidEndpointManager, "BraidEndpointManager"),

    // Second run of class registrations (58).
    concreteClass<nVQTESSL100::tRemotingCalibrationManagerSettings>(
        "nVQTESSL100::tRemotingCalibrationManagerSettings"),
    concreteClass<nVQTESSL100::tAOBankSupervisor>("nVQTESSL100::tAOBankSupervisor"),
    concreteClass<nVQTESSL100::tGarnetAOImmedTransferPrimitive>("nVQTESSL100::tGarnetAOImmedTransferPrimitive"),
    concreteClass<nVQTESSL100::tGarnetAOImmedTransferPrimitiveFactory>(
        "nVQTESSL100::tGarnetAOImmedTransferPrimitiveFactory"),
    concreteClass<nVQTESSL100::tAOBankSettings>("nVQTESSL100::tAOBankSettings"),
    abstractClass<nVQTESSL100::iOutputTimingControllerSupervisor>("nVQTESSL100::iOutputTimingControllerSupervisor"),
    concreteClass<nVQTESSL100::tOutputFIFOTransferPrimitive>("nVQTESSL100::tOutputFIFOTransferPrimitive"),
    concreteClass<nVQTESSL100::tOutputFIFOTransferSupervisor>("nVQTESSL100::tOutputFIFOTransferSupervisor"),
    concreteClass<nVQTESSL100::tOutputDMATransferSettings>("nVQTESSL100::tOutputDMATransferSettings"),
    concreteClass<nVQTESSL100::tOutputFIFOTransferSettings>("nVQTESSL100::tOutputFIFOTransferSettings"),
    concreteClass<nVQTESSL100::tOutputTimingControllerSettings>("nVQTESSL100::tOutputTimingControllerSettings"),
    concreteClass<nVQTESSL100::tQTM3CDIOImmedDigSupervisor>("nVQTESSL100::tQTM3CDIOImmedDigSupervisor"),
    concreteClass<nVQTESSL100::tQTM3CDIOImmedDigSettings>("nVQTESSL100::tQTM3CDIOImmedDigSettings"),
    concreteClass<nVQTESSL100::tQTM3ChangeDetectionSupervisor>("nVQTESSL100::tQTM3ChangeDetectionSupervisor"),
    concreteClass<nVQTESSL100::tQTM3PFIDigSupervisor>("nVQTESSL100::tQTM3PFIDigSupervisor"),
    concreteClass<nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor>(
        "nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor"),
    concreteClass<nVQTESSL100::tQTM3ChangeDetectionSettings>("nVQTESSL100::tQTM3ChangeDetectionSettings"),
    abstractClass<nVQTESSL100::tBaseInputImmediateTransferSupervisor>(
        "nVQTESSL100::tBaseInputImmediateTransferSupervisor"),
    concreteClass<nVQTESSL100::tInputHWTSPControllerSupervisor>("nVQTESSL100::tInputHWTSPControllerSupervisor"),
    concreteClass<nVQTESSL100::tInputImmediateTransferPrimitive>("nVQTESSL100::tInputImmediateTransferPrimitive"),
    concreteClass<nVQTESSL100::tInputImmediateTransferPrimitiveFactory>(
        "nVQTESSL100::tInputImmediateTransferPrimitiveFactory"),
    concreteClass<nVQTESSL100::tInputImmediateTransferSupervisor>("nVQTESSL100::tInputImmediateTransferSupervisor"),
    concreteClass<nVQTESSL100::tInputTimingControllerSupervisor>("nVQTESSL100::tInputTimingControllerSupervisor"),
    concreteClass<nVQTESSL100::tBraidInputBulkTransferSupervisor>("nVQTESSL100::tBraidInputBulkTransferSupervisor"),
    concreteClass<nVQTESSL100::tBraidInputImmediateTransferSupervisor>(
        "nVQTESSL100::tBraidInputImmediateTransferSupervisor"),
    abstractClass<nVQTESSL100::iInputTimingControllerSupervisor>("nVQTESSL100::iInputTimingControllerSupervisor"),
    concreteClass<nVQTESSL100::tInputDMATransferSettings>("nVQTESSL100::tInputDMATransferSettings"),
    concreteClass<nVQTESSL100::tInputHWTSPControllerSettings>("nVQTESSL100::tInputHWTSPControllerSettings"),
    concreteClass<nVQTESSL100::tInputImmediateTransferSettings>("nVQTESSL100::tInputImmediateTransferSettings"),
    concreteClass<nVQTESSL100::tInputTimingControllerSettings>("nVQTESSL100::tInputTimingControllerSettings"),
    concreteClass<nVQTESSL100::tOutputHWTSPControllerSupervisor>("nVQTESSL100::tOutputHWTSPControllerSupervisor"),
    concreteClass<nVQTESSL100::tOutputTimingControllerSupervisor>("nVQTESSL100::tOutputTimingControllerSupervisor"),
    concreteClass<nVQTESSL100::tBraidOutputBulkTransferSupervisor>("nVQTESSL100::tBraidOutputBulkTransferSupervisor"),
    concreteClass<nVQTESSL100::tOutputHWTSPControllerSettings>("nVQTESSL100::tOutputHWTSPControllerSettings"),
    concreteClass<nVQTESSL100::tDMMSettings>("nVQTESSL100::tDMMSettings"),
    concreteClass<nVQTESSL100::tEduLAB_AO_DACSupervisor>("nVQTESSL100::tEduLAB_AO_DACSupervisor"),
    concreteClass<nVQTESSL100::tES51981DMMKernelSupervisor>("nVQTESSL100::tES51981DMMKernelSupervisor"),
    abstractClass<nVQTESSL100::iTesselRoutableRegistrar>("nVQTESSL100::iTesselRoutableRegistrar"),
    concreteClass<nVQTESSL100::tQuartzPXIRoutableRegistrar>(nVQTESSL100::tQuartzPXIRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tQuartzTIBLRoutableRegistrar>(nVQTESSL100::tQuartzTIBLRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tOnyxNoTIBLRoutableRegistrar>(nVQTESSL100::tOnyxNoTIBLRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tOnyxPXIRoutableRegistrar>(nVQTESSL100::tOnyxPXIRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tOnyxTIBLRoutableRegistrar>(nVQTESSL100::tOnyxTIBLRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tGarnetSinglePFIPortPXIRoutableRegistrar>(nVQTESSL100::tGarnetSinglePFIPortPXIRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tGarnetSinglePFIPortTIBLRoutableRegistrar>(nVQTESSL100::tGarnetSinglePFIPortTIBLRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tGarnetTwoPFIPortPXIRoutableRegistrar>(nVQTESSL100::tGarnetTwoPFIPortPXIRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tBerylPXIRoutableRegistrar>(nVQTESSL100::tBerylPXIRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tQuartzUSB_TIBLRoutableRegistrar>(nVQTESSL100::tQuartzUSB_TIBLRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar>(nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tEduLABRoutableRegistrar>(nVQTESSL100::tEduLABRoutableRegistrar::kRegisteredName),
    concreteClass<nVQTESSL100::tLintelQuartzDriver>(nVQTESSL100::tLintelQuartzDriver::kRegisteredName),
    concreteClass<nVQTESSL100::tLintelGarnetDriver>(nVQTESSL100::tLintelGarnetDriver::kRegisteredName),
    concreteClass<nVQTESSL100::tLintelJasperDriver>(nVQTESSL100::tLintelJasperDriver::kRegisteredName),
    concreteClass<nVQTESSL100::tLintelOnyxDriver>(nVQTESSL100::tLintelOnyxDriver::kRegisteredName),
    concreteClass<nVQTESSL100::tLintelBerylDriver>(nVQTESSL100::tLintelBerylDriver::kRegisteredName),
    concreteClass<nVQTESSL100::tBraidTesselDriver>(nVQTESSL100::tBraidTesselDriver::kRegisteredName),
    concreteClass<nVQTESSL100::tBraidQuartzDriver>(nVQTESSL100::tBraidQuartzDriver::kRegisteredName),

    // Driver parameters: the registry data provider (a constant), then the
    // module-wide parameter object.
    constantObject("tRegistryDriverParametersDataProvider", &tRegistryDriverParametersDataProvider::resetModuleInstance),
    constructedObject("tGlobalDriverParametersImpl", &tGlobalDriverParametersImpl::constructModuleInstance,
                      &tGlobalDriverParametersImpl::destroyModuleInstance),

    // The six serialization visitors.
    constantObject("tArrayReadVisitor", &resetValueVisitor),
    constantObject("tObjectReadVisitor", &resetValueVisitor),
    constantObject("tObjectWriteVisitor", &resetValueVisitor),
    constantObject("tArrayWriteVisitor", &resetValueVisitor),
    constantObject("tNullReadVisitor", &resetValueVisitor),
    constantObject("tNullWriteVisitor", &resetValueVisitor),

    // Topography locks, each followed by its topography's registration.
    topographyLock(kTopographyNoTIBLOnyx, "nnotiblOnyx::tTopography"),
    concreteClass<nnotiblOnyx::tTopography>("nnotiblOnyx::tTopography"),
    topographyLock(kTopographyPXIQuartz, "nPXIQuartz::tTopography"),
    concreteClass<nPXIQuartz::tTopography>("nPXIQuartz::tTopography"),
    topographyLock(kTopographyPXIOnyx, "nPXIOnyx::tTopography"),
    concreteClass<nPXIOnyx::tTopography>("nPXIOnyx::tTopography"),
    topographyLock(kTopographyPXIGarnetSinglePFIPort, "nPXIGarnetSinglePFIPort::tTopography"),
    concreteClass<nPXIGarnetSinglePFIPort::tTopography>("nPXIGarnetSinglePFIPort::tTopography"),
    topographyLock(kTopographyPXIGarnetTwoPFIPort, "nPXIGarnetTwoPFIPort::tTopography"),
    concreteClass<nPXIGarnetTwoPFIPort::tTopography>("nPXIGarnetTwoPFIPort::tTopography"),
    topographyLock(kTopographyPXIBeryl, "nPXIBeryl::tTopography"),
    concreteClass<nPXIBeryl::tTopography>("nPXIBeryl::tTopography"),
    topographyLock(kTopographyTIBLQuartz, "nTIBLQuartz::tTopography"),
    concreteClass<nTIBLQuartz::tTopography>("nTIBLQuartz::tTopography"),
    topographyLock(kTopographyTIBLOnyx, "nTIBLOnyx::tTopography"),
    concreteClass<nTIBLOnyx::tTopography>("nTIBLOnyx::tTopography"),
    topographyLock(kTopographyTIBLGarnetSinglePFIPort, "nTIBLGarnetSinglePFIPort::tTopography"),
    concreteClass<nTIBLGarnetSinglePFIPort::tTopography>("nTIBLGarnetSinglePFIPort::tTopography"),
    topographyLock(kTopographyEduLab, "nEduLab::tTopography"),
    concreteClass<nEduLab::tTopography>("nEduLab::tTopography"),
    topographyLock(kTopographyUSBNoTIBLQuartz, "nusbnoTIBLQuartz::tTopography"),
    concreteClass<nusbnoTIBLQuartz::tTopography>("nusbnoTIBLQuartz::tTopography"),
    topographyLock(kTopographyUSBTIBLQuartz, "nusbTIBLQuartz::tTopography"),
    concreteClass<nusbTIBLQuartz::tTopography>("nusbTIBLQuartz::tTopography"),

    // Component locks, in the same topography order.
    componentLock(kTopographyNoTIBLOnyx, "nnotiblOnyx::tTopography"),
    componentLock(kTopographyPXIQuartz, "nPXIQuartz::tTopography"),
    componentLock(kTopographyPXIOnyx, "nPXIOnyx::tTopography"),
    componentLock(kTopographyPXIGarnetSinglePFIPort, "nPXIGarnetSinglePFIPort::tTopography"),
    componentLock(kTopographyPXIGarnetTwoPFIPort, "nPXIGarnetTwoPFIPort::tTopography"),
    componentLock(kTopographyPXIBeryl, "nPXIBeryl::tTopography"),
    componentLock(kTopographyTIBLQuartz, "nTIBLQuartz::tTopography"),
    componentLock(kTopographyTIBLOnyx, "nTIBLOnyx::tTopography"),
    componentLock(kTopographyTIBLGarnetSinglePFIPort, "nTIBLGarnetSinglePFIPort::tTopography"),
    componentLock(kTopographyEduLab, "nEduLab::tTopography"),
    componentLock(kTopographyUSBNoTIBLQuartz, "nusbnoTIBLQuartz::tTopography"),
    componentLock(kTopographyUSBTIBLQuartz, "nusbTIBLQuartz::tTopography"),

    // Debug print: the destination (which may own a pool buffer), then the
    // printer.
    constantObject("tDebugDestination", [] { gDebugDestination.reset(); }),
    constantObject("tDebugPrinter", [] { gDebugPrinter.reset(); }),
};

}  // namespace

// The span refers to kTable itself and takes its length from the array, so a new line needs no
// count elsewhere. runInitializerEntries pushes the address of each built entry as the context
// that undoStep reads at unload, so the entries must outlive the run; kTable's static storage
// provides that, while a temporary copy would leave dangling contexts. If the third entry cannot
// be built, it leaves no undo step: the exit list then undoes the second and the first, and later
// entries are not touched. Being constexpr, the table is complete before any load-time code runs.
std::span<const tInitializerEntry> staticInitializerTable() { return kTable; }
