// The USB board driver's own commands that need only the board's link, its
// product record and the device's objects: the raw Braid call (25), the raw
// USB control transfer (26), the whole EEPROM image (54) and the FPGA
// download of the boards whose FPGA the host loads (57), and the link check
// and port reset of the restart (1). Each takes what it works on explicitly,
// so the driver's command table calls them with its own parts and a test
// with parts of its own making.
//
// The parameter blocks are outside input: every length a block names is
// checked against the block before anything is allocated, sent or written,
// and a missing block is kErrNotAllowed.
//
// The restart (command 1) is the driver's, run in this order:
//   1. a stopped driver: kErrDigitalReservationConflict (-200324), nothing
//      else;
//   2. health = checkBraidLink(link, product, status); kFailed ends the
//      command here, the error in the status and the board untouched;
//   3. drop the held hardware failure, release the resources and shut the
//      device down (local statuses), close the transport;
//   4. when health is kLost: resetBraidPort(the node's object of kind
//      kPortResetObjectKind, model name, status); an error ends the command
//      here, the board left without transport until the next restart;
//   5. open the transport again, create the hardware and populate the
//      resources, then report a newly held hardware failure.
#pragma once

#include <cstdint>

#include "braid/client/bulkFPGADownload.h"
#include "braid/drivers/tBraidBoardLink.h"
#include "caps/tProductCapsRecord.h"
#include "framework/parameterBlock.h"
#include "kernel/irp.h"
#include "status/tStatus2.h"
#include "usb/usbDevice.h"

class tBraidQTM3EEPROM;

namespace nVQTESSL100 {

inline constexpr const char* kBraidDriverCommandsSource = "braidDriverCommands";

// Command 25: u8 transfer id, u16 class id, u16 object id, u16 method id (its
// low byte is the method), u16 payload length p, u16 reply length r, then
// the p payload bytes from byte 11. The in block must hold 11 + p bytes and
// the out block r (no out block for r = 0 is fine); otherwise
// kErrNotAllowed and nothing is sent. No dispatcher: kErrMissingObject. The
// r bytes behind the reply's status block go into the out block; a byte the
// reply does not hold is written as 255 with kErrBraidBufferOverflow.
void runRawBraidCall(const tBraidBoardLink& link, iControlParameterBlock* in, iControlParameterBlock* out,
                     tStatus2& status);

// Command 26: u8 stream selector, u8 request, u16 index, u16 value, u16 send
// length s, u16 receive length g, then the s bytes to send from byte 10.
// With an out block: g bytes device-to-host into it (the out block must
// hold g); without: s bytes host-to-device (the in block must hold 10 + s).
// No device (`deviceBuilt` false): kErrMissingObject. The transfer goes to
// the USB device object of the node.
void runRawControlTransfer(bool deviceBuilt, uint32_t deviceNodeId, iControlParameterBlock* in,
                           iControlParameterBlock* out, tStatus2& status);

// Command 54: u32 length n, then n bytes, written as the device's whole
// EEPROM image and verified. No in block, n = 0 or an in block shorter than
// 4 + n: kErrNotAllowed, checked before the buffer is allocated. No remote
// EEPROM: kErrNoIdentifier (-50104).
void runWriteEEPROMImage(tBraidQTM3EEPROM* eeprom, iControlParameterBlock* in, tStatus2& status);

// The USB interface and alternate setting of the FPGA download endpoint:
// the first endpoint record whose endpoint id is 4. Without one both are 0
// (no interface setting is selected). No endpoint info: kErrMissingObject.
struct tFPGADownloadSetting {
  uint32_t interfaceNumber = 0;
  uint32_t alternateSetting = 0;
};
tFPGADownloadSetting findFPGADownloadSetting(const nVQTESSP100::tUSB_DMAEndpointInfo* endpoints, tStatus2& status);

// Command 57: u32 image length n, then the n bytes of the bitstream. No
// dispatcher or transfer-id pool: kErrMissingObject; no in block or one
// shorter than 4 + n: kErrNotAllowed; both before anything is reserved or
// sent. Under one transfer id: the download setting selected (a failure
// ends the command), method 8, the bitstream on the bulk stream, then,
// whatever happened, method 9 and alternate setting 0 again, on statuses of
// their own; the first error stays. `usb` selects the interface settings
// (needed only when the setting names an interface).
void runFPGADownload(const tBraidBoardLink& link, iBraidBulkStreams* streams, nVQYOQZ100::iUSBDevice* usb,
                     const tFPGADownloadSetting& setting, iControlParameterBlock* in, tStatus2& status);

// --- The restart's link check and port reset ---------------------------------

enum class tBraidLinkHealth : uint32_t {
  kNotChecked,  // no product record, no dispatcher, or not a USB board
  kHealthy,
  kLost,    // the version query ended with the transport's lost-link codes
  kFailed,  // any other error: it is in the status
};

// The keep-alive: the device's version record (Global_Class method 0 on
// transfer id 0). kErrCancelled (-50405) and kErrBraidReplyTimedOut (-50808)
// are a lost link and leave the status as it was; another error is merged
// into the status. An error already in the status: kFailed, nothing sent.
tBraidLinkHealth checkBraidLink(const tBraidBoardLink& link, const tProductCapsRecord* product, tStatus2& status);

// The kind of the node's object whose ping resets the board's USB port.
inline constexpr uint32_t kPortResetObjectKind = 0x6F73736C;
inline constexpr const char* kPortResetFailedMessage = "USB port reset for %s failed with error %d";

// Pings the port object (null: kErrMissingObject). A failed reset writes one
// event naming the model and the code, and the code joins the status.
void resetBraidPort(DEVICE_OBJECT* port, const char* modelName, tStatus2& status);

}  // namespace nVQTESSL100
