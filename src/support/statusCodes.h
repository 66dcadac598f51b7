// Every status code the module raises, by name. Code in src/ uses these
// names, never the bare numbers: a code is part of the module's contract
// with the driver stack (callers compare against it), so it is written once.
//
// Report sources and lines. A code is recorded with the module's component
// name, a source and a line. Where nobody compares against the place, the
// source is the reporting file's own name and the line `__LINE__`. Where a
// caller, a stored status record or a peer compares against a particular
// source and line (the platform-support pieces whose records the stack
// keeps: strings, codecs, memory cache, commit strategies, timers, physical
// values; the driver-parameter provider; the device-tree lookup and ping;
// the capability list; the multi-reserver), the pair is fixed: it is named
// in that file as a `k...Source` / `k...Line` constant next to the operation
// that raises it, and a raise never takes a bare line number. The fixed
// pairs that several files share are listed at the end of this header.
//
// Shared numbers. Where one number carries several meanings, it is declared
// once, as its code, and each other name for it is an alias declared right
// below the code (`kAlias = kCode`); the alias's own section keeps a line
// that says where it went. The host names such a number by its code and
// lists the aliases.
#pragma once

#include <cstdint>

// --- Conditions every subsystem raises the same way -----------------------

// An argument or combination that makes no sense (also the version range
// check's "minimum above maximum").
inline constexpr int32_t kErrInvalidArgument = -50000;
// A device GUID of all zero bytes, which names no board.
inline constexpr int32_t kErrNullDeviceGUID = -50002;
// An index or field id outside its table.
inline constexpr int32_t kErrIndexOutOfRange = -50003;
// A required object or pointer is missing (or a map used before its init).
inline constexpr int32_t kErrMissingObject = -50004;
// A value does not fit its field or its size.
inline constexpr int32_t kErrValueTooLarge = -50005;
// A timer or a one-shot operation is already running.
inline constexpr int32_t kErrAlreadyRunning = -50006;
// A board engine whose descriptor names no counters.
inline constexpr int32_t kErrNoCounters = kErrAlreadyRunning;
// A fault event of the student device that carries no error code of its own.
inline constexpr int32_t kErrStudentFaultWithoutCode = kErrAlreadyRunning;
// A byte range reaches outside the storage it names.
inline constexpr int32_t kErrRangeOutsideStorage = -50007;
// A correlated sample format's byte lane does not fit its width (the static
// digital ports).
inline constexpr int32_t kErrCorrelatedLaneOutOfRange = kErrRangeOutsideStorage;
// A register that cannot be read was read.
inline constexpr int32_t kErrRegisterNotReadable = -50009;
// A register that cannot be written was written.
inline constexpr int32_t kErrRegisterNotWritable = -50012;
// The operation is not allowed in the present state or with this argument.
inline constexpr int32_t kErrNotAllowed = -50150;
// A hardware poll timed out, the hardware did not identify itself, or an
// address lies outside the flash or EEPROM.
inline constexpr int32_t kErrHardwareTimeout = -50152;
// The in-timer's status bit 15 on the DI block, as the correlated-input
// translator answers it (the AI block's is kErrInputTimerStatusBit15).
inline constexpr int32_t kErrCDIInputTimerStatusBit15 = kErrHardwareTimeout;
// A control code, attribute or command this object does not support.
inline constexpr int32_t kErrUnsupported = -50256;
// A memory allocation or a container failed.
inline constexpr int32_t kErrOutOfMemory = -50352;
// A support-piece allocation failed.
inline constexpr int32_t kErrSupportAllocationFailed = -52000;
// A copy did not fit its target (no room for the terminator).
inline constexpr int32_t kErrStringTruncated = -52019;
// An object is not of the class that was required.
inline constexpr int32_t kErrWrongClass = -89000;
// A Braid message buffer overflowed or ran short.
inline constexpr int32_t kErrBraidBufferOverflow = -228700;

// --- Warnings --------------------------------------------------------------

// A timebase counter went backwards; the elapsed time is taken as 0.
inline constexpr int32_t kWarnCounterWentBackwards = 50202;
// A reader ran out of bytes before the value it was reading.
inline constexpr int32_t kWarnShortData = 52012;

// --- Versions --------------------------------------------------------------

// The caller's oldest wanted version is newer than this module's newest.
inline constexpr int32_t kErrVersionTooNew = -50252;
// The caller's newest wanted version is older than this module's oldest.
inline constexpr int32_t kErrVersionTooOld = -50253;

// --- The object broker ----------------------------------------------------

// The broker has no class of that name.
inline constexpr int32_t kErrClassNotFound = -88300;
// An abstract class was asked to create or release an instance.
inline constexpr int32_t kErrAbstractClass = -88306;

// --- Capability list ------------------------------------------------------

// No product record carries the product id.
inline constexpr int32_t kErrUnknownProduct = -223747;
// No AI front-end range matches the request.
inline constexpr int32_t kErrNoMatchingRange = -223749;

// --- Device tree and NTSTATUS translation ---------------------------------

// A device-tree node answered no identifier property.
inline constexpr int32_t kErrNoIdentifier = -50104;
// A wait on a timer that was never started (the AI timers).
inline constexpr int32_t kErrTimerNotStarted = kErrNoIdentifier;
// No device-tree node carries the identifier looked for (a warning).
inline constexpr int32_t kWarnNoMatchingNode = 50002;
// The translations of kernel NTSTATUS values (deviceTree.cpp's table), and
// a platform call that failed for a reason of its own (kErrSystemError).
inline constexpr int32_t kErrInsufficientResources = -50101;
inline constexpr int32_t kErrSystemError = -50202;
inline constexpr int32_t kErrUnreachable = -50300;
inline constexpr int32_t kErrNoSuchDevice = -50301;
inline constexpr int32_t kErrDeviceNotReady = -50303;
inline constexpr int32_t kErrTimeout = -50400;
inline constexpr int32_t kErrDeviceIoError = -50401;
inline constexpr int32_t kErrCancelled = -50405;
inline constexpr int32_t kErrWaitTimedOut = -50550;
inline constexpr int32_t kErrWaitAbandoned = -50551;
inline constexpr int32_t kErrAlerted = -50700;
inline constexpr int32_t kErrTransportError = -50800;
inline constexpr int32_t kErrConnectionRefused = -50801;
inline constexpr int32_t kErrConnectionAborted = -50802;
inline constexpr int32_t kErrConnectionReset = -50803;
inline constexpr int32_t kErrInvalidDeviceState = -50804;
inline constexpr int32_t kErrSharingViolation = -50805;
inline constexpr int32_t kErrInvalidAddressComponent = -50806;

// --- DMA memory, DMA maps and scatter-gather lists ------------------------

// The DMA-memory allocator has no addressing mode configured.
inline constexpr int32_t kErrDMANotConfigured = -52002;
// A DMA block, MDL or mapping of a size or alignment it cannot have (0 bytes,
// more than 0xFFFFFFFF, an alignment that does not divide 4096), or a
// scatter-gather entry of 0 bytes.
inline constexpr int32_t kErrDMABadSize = -52005;
// A scatter-gather list was used without a DMA-memory allocator.
inline constexpr int32_t kErrDMANoAllocator = -52017;
// A page list that holds memory was allocated again.
inline constexpr int32_t kErrPageListAllocated = -223789;

// --- Timing ---------------------------------------------------------------

// The input timer's arm handshake never saw its status bit.
inline constexpr int32_t kErrInTimerArmTimeout = -201417;
// The output timer's start handshake never saw its status bit.
inline constexpr int32_t kErrOutTimerStartTimeout = -200621;
// The output FIFO ran dry during a generation: as at the output timer's
// start, the FIFO was not ready.
inline constexpr int32_t kErrOutputFIFOUnderflow = kErrOutTimerStartTimeout;
// A bulk generation's data did not reach the device in time: what a USB
// board's FIFO running dry is reported as, unless the task asks for the
// hardware's own code.
inline constexpr int32_t kErrBulkOutputUnderflow = -200290;
// A Jasper board's range latch stayed busy past its polling limit.
inline constexpr int32_t kErrAIRangeLatchTimeout = kErrOutTimerStartTimeout;

// --- Braid remote devices --------------------------------------------------

// No Braid transfer id could be had for a call (the transfer-id pool's own
// code, which the driver gives the pool), or the transfer was aborted.
inline constexpr int32_t kErrBraidNoTransferId = -88710;
// A trigger wait ended because the task was aborted.
inline constexpr int32_t kErrInputTimingAborted = kErrBraidNoTransferId;
// A remote routable was handed a field handle its block's firmware routing
// map has no route id for; nothing of it is sent.
inline constexpr int32_t kErrNoFirmwareRoute = -50020;
// A Braid reply did not come within the transport's bound: the link is taken
// as lost. A cut connection arrives as kErrCancelled; these two are
// the codes a link check looks for.
inline constexpr int32_t kErrBraidReplyTimedOut = -50808;
// The device has no such endpoint function: a device that does not
// describe its data endpoints answers the description with it, and a device
// whose endpoint is already gone answers a close with it. Both are
// tolerated by the callers.
inline constexpr int32_t kErrBraidEndpointUnsupported = -225229;
// A character of the device's serial-number string is not a hexadecimal
// digit; it was skipped and the digits around it were published.
inline constexpr int32_t kWarnSerialNumberNotHex = 50150;

// --- Fixed report sources shared by several files -------------------------

// Containers report their failure byte under this source and line.
inline constexpr const char* kContainerCheckSource = "status/stlCheckStatus";
inline constexpr uint32_t kContainerCheckLine = 26;
// The module's allocator reports its failures under this source and line.
inline constexpr const char* kAllocatorSource = "protons/cppnewdelete/memoryallocation";
inline constexpr uint32_t kAllocatorLine = 327;

// --- AI channel lists, front ends and their timers -------------------------

// kErrTimerNotStarted: an alias, declared beside kErrNoIdentifier.
// A count that does not fit the 32 bits its serial form gives it.
inline constexpr int32_t kErrCountTooLarge = -50175;
// A one-channel internal measurement in a channel list of more than one
// record.
inline constexpr int32_t kErrSingleChannelMeasurement = -200329;

// --- Enum translators, settings records and the AO DAC channel -------------

// An AO channel's mode setting is not one the channel can take.
inline constexpr int32_t kErrAOModeRefused = -200153;
// An AO channel's source setting names one of the two sources a channel
// cannot take (settings 5 and 6).
inline constexpr int32_t kErrAOSourceRefused = -200268;
// An AO channel's source setting is 0, which names no source.
inline constexpr int32_t kErrAOSourceMissing = -200269;
// A USB board's AO channel was given a source setting that names no source
// it has (2, the channel itself, or a value beyond the table).
inline constexpr int32_t kErrAOSourceInvalid = -224604;

// --- Lintel bridge bus, configuration ports, DMA streams and interrupts ---

// The object is in use: a status-push slot enabled again, or filled or
// terminated while it is enabled.
inline constexpr int32_t kErrInUse = -50106;
// The warning that a pending bridge restart leaves; it stands only while
// the bridge is in control state 2.
inline constexpr int32_t kWarnRestartPending = 50152;

// --- Resource supervisors and the driver framework -------------------------

// The reserved leaf pool holds no resource (the reservation is given back).
inline constexpr int32_t kErrEmptyLeafPool = -1;
// A reservation strategy's resource is held by another owner.
inline constexpr int32_t kErrResourceBusy = -50103;
// The framework has no pool under the identifier.
inline constexpr int32_t kErrNoSuchResource = -88700;
// The framework already has a pool under an equal identifier.
inline constexpr int32_t kErrResourceAlreadyAdded = -88701;
// A release of a reservation the caller does not hold.
inline constexpr int32_t kErrResourceNotReserved = -88702;
// The framework's resource pool is not running.
inline constexpr int32_t kErrFrameworkNotRunning = -88703;
// A parameter block ended before the values read from it, or had no room
// for the values written into it (a warning; supervisors turn it into
// kErrNotAllowed).
inline constexpr int32_t kWarnParameterBlockShort = 88800;

// The student device's AO channels were asked for in mode 0 and mode 5 at
// the same time.
inline constexpr int32_t kErrEduLABAOModesMixed = -209825;

// --- Hardware-timed single point, status-push sharing and user mapping ----

// A status-push slot's control bit was set while nobody held the slot.
inline constexpr int32_t kErrSlotNotAcquired = -50102;
// A wait for a pushed status word, a pushed sequence byte or a DMA-written
// ring entry ran out of time.
inline constexpr int32_t kErrHWTSPWaitTimedOut = -200474;
// No change within a change-detection read's timeout.
inline constexpr int32_t kErrChangeDetectionTimedOut = kErrHWTSPWaitTimedOut;
// A USB board's immediate read did not have all its samples before its
// deadline (raised with the board's GUID).
inline constexpr int32_t kErrRemoteReadTimedOut = kErrHWTSPWaitTimedOut;
// A software-timed read ran out of time with scans missing, or its wait on
// the timing event timed out.
inline constexpr int32_t kErrInputReadTimedOut = kErrHWTSPWaitTimedOut;
// A single-point read found more than one new sample since the previous
// read (late); the warning when the task tolerates lateness.
inline constexpr int32_t kErrHWTSPLateRead = -209800;
inline constexpr int32_t kWarnHWTSPLateRead = 209800;
// The sample after the current one did not follow it (overrun), or an
// output writer was already behind when its wait began; the warning when
// the task tolerates lateness.
inline constexpr int32_t kErrHWTSPOverrun = -209802;
inline constexpr int32_t kWarnHWTSPOverrun = 209802;
// A read in offset counter mode found no new sample and returned the
// previous sample set again.
inline constexpr int32_t kWarnHWTSPNoNewSample = 200060;
// The resolvers' codes for the status bits of a pushed input word: bit 24
// (a sample was missed; also a counter gap larger than the ring), bit 25
// and bit 26.
inline constexpr int32_t kErrHWTSPSampleMissed = -200714;
inline constexpr int32_t kErrHWTSPStatusBit25 = -200019;
// The in-timer's status bit 11 on the AI block (a sample clock too fast).
inline constexpr int32_t kErrInputTimerStatusBit11 = kErrHWTSPStatusBit25;
inline constexpr int32_t kErrHWTSPStatusBit26 = -201319;
// The in-timer's status bit 15 on the AI block.
inline constexpr int32_t kErrInputTimerStatusBit15 = kErrHWTSPStatusBit26;
// A user memory handle mapped for one process was asked for by another.
inline constexpr int32_t kErrUserMemoryOtherProcess = -223787;
// Mapping the memory into the calling process failed.
inline constexpr int32_t kErrUserMemoryMapFailed = -223788;
// A user memory handle holds nothing to map.
inline constexpr int32_t kErrUserMemoryNothingToMap = -223791;

// --- Board EEPROM and serial-flash storage --------------------------------

// A board image refused: the device-specific node (its size, its place in
// the store, its CRC), a flash region whose copies are both bad or whose
// copy would share an erased sector with other live data, or a programmed
// byte that reads back wrong.
inline constexpr int32_t kErrStorageInvalid = -200152;
// The device-specific node is in one of the two earlier formats (1 or 2),
// which this module does not read.
inline constexpr int32_t kErrNodeFormatTooOld = -224600;
// The single copy of a cached flash region is bad; it was loaded as it is
// and its next write starts the generation again at 0.
inline constexpr int32_t kWarnFlashSingleCopyInvalid = 200045;
// The same for the per-board table region, which the content maps read.
inline constexpr int32_t kWarnFlashTableCopyInvalid = 200055;
// The stored CRC of an EEPROM region does not match its data (region 1, the
// lowest, region 0, region 2).
inline constexpr int32_t kWarnRegion1CrcMismatch = 200046;
inline constexpr int32_t kWarnRegion0CrcMismatch = 200047;
inline constexpr int32_t kWarnRegion2CrcMismatch = 200054;

// --- Static digital I/O and the watchdog -----------------------------------

// A write, or a change to an output kind, touches lines that a pending
// watchdog expiry affects.
inline constexpr int32_t kErrWatchdogExpiredLines = -200678;
// A change to an input kind touches lines that a pending watchdog expiry
// drives.
inline constexpr int32_t kErrWatchdogDrivenLines = -200712;
// A write touches lines whose direction the last watchdog expiry changed;
// they take writes again after a kind change or a reset of the lines.
inline constexpr int32_t kErrLinesLockedByWatchdog = -201433;
// A change between input and output while a watchdog expiry is pending.
inline constexpr int32_t kErrDirectionChangeWhileExpired = -201434;
// A route onto a PFI line that a pending watchdog expiry puts into a state.
inline constexpr int32_t kErrRouteOnWatchdogLine = -200681;
// kErrCorrelatedLaneOutOfRange: an alias, declared beside kErrRangeOutsideStorage.

// --- Output timing: output FIFO, hardware-event notifier, timing controller

// The AO block took an update before its FIFO held the samples for it.
inline constexpr int32_t kErrAOBlockUnderflow = -200018;
// kErrOutputFIFOUnderflow: an alias, declared beside kErrOutTimerStartTimeout.



// --- Input timing: AI translator, input FIFO, hardware-event notifier, timing controller

// The input FIFO overflowed or the in-timer reported FIFO trouble (status
// bit 10); also a trigger wait that timed out after an error stop.
inline constexpr int32_t kErrInputFIFOOverflow = -200361;
// kErrInputTimerStatusBit11: an alias, declared beside kErrHWTSPStatusBit25.
// kErrInputTimerStatusBit15: an alias, declared beside kErrHWTSPStatusBit26.
// kErrInputTimingAborted: an alias, declared beside kErrBraidNoTransferId.



// --- Board self-tests

// A walking-bit register self-test read back another value than it wrote.
inline constexpr int32_t kErrSelfTestRegisterMismatch = -200020;



// --- Calibration storage: remote EEPROM, student-device maps, remote trigger and calibration PWM

// The device's flash data store refused a block write; reported to the
// caller as kErrStorageInvalid (a byte that did not take).
inline constexpr int32_t kErrRemoteFlashWriteRefused = -225265;

// --- Remote board device

// The device's hardware verification has not finished yet (the student
// device answers it while it powers up); not an error to the bring-up of
// any other board.
inline constexpr int32_t kErrHardwareVerificationPending = -225270;

// --- Simultaneous-sampling AI front ends (Quartz, Jasper, Beryl) and the PLL post-flush

// kErrAIRangeLatchTimeout: an alias, declared beside kErrOutTimerStartTimeout.
// A Quartz or Jasper board did not finish the post-flush handshake (0x1C
// bit 7) in time; the AI FIFO is then not cleared.
inline constexpr int32_t kErrPLLPostFlushTimeout = -201015;
// A Quartz or Jasper board's AI FIFO flush (0x1C bit 7) did not report done
// within its polling time (the FIFO's clear).
inline constexpr int32_t kErrBoardAIFIFOFlushTimeout = kErrPLLPostFlushTimeout;
// The post-flush strategy has no AI FIFO to clear.
inline constexpr int32_t kErrPLLPostFlushNoAIFIFO = -88709;
// A read ended early because the task was aborted without a hardware event.
inline constexpr int32_t kErrInputReadAborted = kErrPLLPostFlushNoAIFIFO;
// A single-point write was ended by a cancel or an event that recorded no
// error of its own.
inline constexpr int32_t kErrHWTSPWriteAborted = kErrPLLPostFlushNoAIFIFO;

// --- Braid output FIFO and output timing controller --------------------------

// The CDO block's own error, as the remote output timing controller of the
// correlated-digital block reports it (the AO block's is kErrAOBlockUnderflow).
inline constexpr int32_t kErrCDOBlockError = -200716;
// The device reported trouble with the sample count of a generation (its
// output timing object's event 3).
inline constexpr int32_t kErrRemoteSampleCountEvent = -200992;
// The device's timing object reported an error event (its own or the
// change-detection object's): the acquisition cannot go on.
inline constexpr int32_t kErrRemoteTimingDeviceError = kErrRemoteSampleCountEvent;
// kErrStudentFaultWithoutCode: an alias, declared beside kErrAlreadyRunning.

// --- USB board input: remote input FIFO and remote input timing controller

// The in-timer's status bit 11 on the DI block (a sample clock too fast for
// correlated digital input), as a USB board's timing object reports it.
inline constexpr int32_t kErrDIInputTimerStatusBit11 = -200715;
// A hardware-timed single-point correlated input pushed status bit 25: the
// sample clock outran the DI block (bit 24 alone is kErrHWTSPSampleMissed).
inline constexpr int32_t kErrDIHWTSPSampleClockOverrun = kErrDIInputTimerStatusBit11;
// kErrRemoteTimingDeviceError: an alias, declared beside kErrRemoteSampleCountEvent.
// The device's input FIFO reported an error event.
inline constexpr int32_t kErrRemoteInputFIFOError = -201464;
// A finite acquisition was stopped before the device had taken every sample.
inline constexpr int32_t kWarnStoppedBeforeFinished = 200010;

// --- AO immediate transfer and input timing supervisors

// The immediate AO transfer was asked for the stream's other direction: it
// only writes.
inline constexpr int32_t kErrAOTransferReadRefused = -200454;
// A stream operation the output single-point primitive does not offer.
inline constexpr int32_t kErrOutputStreamOperationUnsupported = kErrAOTransferReadRefused;
// Code 1 of an input timing task whose settings refuse commits.
inline constexpr int32_t kErrInputTimingCommitRefused = -201025;
// Code 1 of an output timing task whose settings refuse commits.
inline constexpr int32_t kErrOutputTimingCommitRefused = kErrInputTimingCommitRefused;

// --- Digital accessory routing and timing, DIO subsystem, change detection

// A hardware-timed accessory transfer was started while its timing is
// disabled, or the software timing was changed while hardware timing is on.
inline constexpr int32_t kErrAccessoryTimingState = -223748;
// A read after a finite change detection took its last sample (until the
// next start).
inline constexpr int32_t kErrChangeDetectionFinished = -200278;
// A finite software-timed read was asked for more after it reached its
// sample limit.
inline constexpr int32_t kErrReadAfterFinished = kErrChangeDetectionFinished;
// The input-stream operation that change detection does not offer.
inline constexpr int32_t kErrStreamOperationUnsupported = -200455;
// The student device's multimeter operation that the device does not offer.
inline constexpr int32_t kErrDMMOperationUnsupported = kErrStreamOperationUnsupported;
// An immediate or single-point read was told that it overwrote samples; it
// reads on demand and never does.
inline constexpr int32_t kErrInputOverwrite = kErrStreamOperationUnsupported;
// kErrChangeDetectionTimedOut: an alias, declared beside kErrHWTSPWaitTimedOut.

// --- Input transfers and the QTM3 AI subsystem ------------------------------

// kErrInputOverwrite: an alias, declared beside kErrStreamOperationUnsupported.
// kErrReadAfterFinished: an alias, declared beside kErrChangeDetectionFinished.
// kErrInputReadAborted: an alias, declared beside kErrPLLPostFlushNoAIFIFO.
// An in-timer error that reaches a single-point read as a missed sample
// (it arrives there as kErrHWTSPSampleMissed, like a FIFO overflow).
inline constexpr int32_t kErrInputTimerError = -200010;

// --- Output single point: single-point output controllers and the AO bundle

// An output single-point update came after the late-write limit (mask A
// bits pushed); the warning when the task allows late updates.
inline constexpr int32_t kErrHWTSPLateUpdate = -200748;
inline constexpr int32_t kWarnHWTSPLateUpdate = 200033;
// The output timer reported an overrun (mask B bits pushed) after the
// late-write limit; the warning when the task allows late updates.
inline constexpr int32_t kErrHWTSPUpdateOverrun = -209801;
inline constexpr int32_t kWarnHWTSPUpdateOverrun = 209801;
// kErrHWTSPWriteAborted: an alias, declared beside kErrPLLPostFlushNoAIFIFO.
// kErrOutputStreamOperationUnsupported: an alias, declared beside kErrAOTransferReadRefused.

// --- Quartz, Jasper and Beryl AI subsystems ---------------------------------

// kErrBoardAIFIFOFlushTimeout: an alias, declared beside kErrPLLPostFlushTimeout.

// --- USB board input: remote immediate read ----------------------------------

// kErrRemoteReadTimedOut: an alias, declared beside kErrHWTSPWaitTimedOut.
// The device's immediate tap gave up waiting for samples within the time
// left that the request carried; reported to the caller as
// kErrRemoteReadTimedOut.
inline constexpr int32_t kErrRemoteTapWaitTimedOut = -225202;

// --- Correlated digital I/O: CDI and CDO translators, DO single point, CDIO bundle

// kErrCDIInputTimerStatusBit15: an alias, declared beside kErrHardwareTimeout.
// kErrDIHWTSPSampleClockOverrun: an alias, declared beside kErrDIInputTimerStatusBit11.

// --- Immediate input transfer and its supervisors ----------------------------

// kErrInputReadTimedOut: an alias, declared beside kErrHWTSPWaitTimedOut.

// --- Garnet AO: channels, banks, FIFO and single-point output ---------------

// A Garnet single-point write was asked for more than one update; the board
// paces each update by its own toggle, so one call writes one.
inline constexpr int32_t kErrHWTSPOneUpdatePerWrite = -209815;

// --- Digital supervisors: CDIO immediate, PFI lines, change detection ------

// A reserved leaf pool holds no resource, or the pool's bookkeeping of a
// reservation conflicts with itself (the framework's code).
inline constexpr int32_t kErrLeafWithoutResource = -88708;
// The port-0 lines a task asked for are held by another task (raised with
// the board's GUID).
inline constexpr int32_t kErrDigitalLinesReserved = -200587;
// The pool reported a conflict in its own records while the port was being
// reserved.
inline constexpr int32_t kErrDigitalReservationConflict = -200324;
// A board driver that is stopped (or not yet loaded) answers a command that
// needs a running board.
inline constexpr int32_t kErrDriverStopped = kErrDigitalReservationConflict;
// The QTM3 immediate-digital leaf pool holds no port.
inline constexpr int32_t kErrImmedDigPortMissing = -224629;
// A PFI terminal could not be taken from routing (raised with the board's
// GUID and the terminal's name).
inline constexpr int32_t kErrPFITerminalReserved = -200022;

// --- Output timing, programmed-I/O output and single-point supervisors -------

// A write after a finite generation wrote its last set (until code 2).
inline constexpr int32_t kErrOutputGenerationDone = -200288;
// kErrOutputTimingCommitRefused: an alias, declared beside kErrInputTimingCommitRefused.

// --- Board drivers: load, life cycle and driver commands --------------------

// The board was disabled by driver command 67, or its hardware was still not
// ready after a recreate; also the load-failure code a disabled board keeps.
inline constexpr int32_t kErrBoardDisabled = -201377;
// The board's hardware did not come up during a load or recreate: the
// load-failure code its reservations are refused with.
inline constexpr int32_t kErrBoardHardwareNotReady = -201166;
// The stack asked for the board not to be loaded (load flag 0): the
// load-failure code its reservations are refused with.
inline constexpr int32_t kErrBoardLoadRefused = -201427;
// kErrDriverStopped: an alias, declared beside kErrDigitalReservationConflict.
