/*
 * Carries out driver commands whose parameters arrive as bytes in a caller's block, and checks or
 * resets the board's link for the restart. The block commands read a fixed header in order, ask
 * once whether the reads were complete, find the payload behind the header and only then reserve,
 * allocate or send. Received bytes land in a local vector first and reach the out block through
 * deliver. findFPGADownloadSetting supplies the setting that runFPGADownload needs, and
 * checkBraidLink tells the restart whether resetBraidPort is due. An incoming status that has
 * already failed makes these functions return without doing their work.
 */
#include "braid/drivers/braidDriverCommands.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/usbControlMessage.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "hob/module.h"
#include "support/byteVector.h"
#include "support/deviceTree.h"
#include "support/status.h"
#include "supervisors/tParameterBlockValidateHelper.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = kBraidDriverCommandsSource;
// One u8 and five u16 values: 1 + 5 * 2 = 11. It has to change together with the reads in
// runRawBraidCall, or the payload is taken from the wrong offset.
constexpr uint32_t kRawCallHeaderBytes = 11;
// Two u8 and four u16 values: 2 + 4 * 2 = 10, matching the reads in runRawControlTransfer.
constexpr uint32_t kControlHeaderBytes = 10;
constexpr uint32_t kImageLengthBytes = 4;
constexpr uint32_t kFPGADownloadEndpointId = 4;
constexpr uint32_t kEventLevel = 30;

// Returns false so that it can close an || expression, as in readsComplete. The line comes in as
// an argument so that the status names the caller's line, not this one.
bool refuse(tStatus2& status, int32_t code, uint32_t line) {
  setStatus(status, code, kSource, line);
  return false;
}

// The block held every value of the command's header.
bool readsComplete(const tParameterBlockReads& reads, tStatus2& status, uint32_t line) {
  // The single reads are not checked one by one; this one question after the last read covers
  // them, so no value may be used before it is answered.
  return reads.complete() || refuse(status, kErrNotAllowed, line);
}

// The n bytes behind the length word of a length-prefixed in block (54, 57):
// present, or kErrNotAllowed before anything is allocated or sent.
const uint8_t* lengthPrefixedBytes(iControlParameterBlock* in, uint32_t& length, tStatus2& status, uint32_t line) {
  if (failed(status)) return nullptr;
  if (in == nullptr) return refuse(status, kErrNotAllowed, line), nullptr;
  tParameterBlockReads reads(*in);
  // A length of 0 is not refused here; the EEPROM command refuses it itself.
  length = reads.u32();
  if (!readsComplete(reads, status, line)) return nullptr;
  return tParameterBlockValidateHelper::dataAfter(*in, kImageLengthBytes, length, status);
}

// Writes `count` bytes into the out block by its writer.
void deliver(iControlParameterBlock& out, const uint8_t* bytes, uint32_t count) {
  // The writer's own code is dropped. Both callers have compared the out block's size with the
  // count before anything was sent.
  int32_t scratch = 0;
  for (uint32_t i = 0; i < count; ++i) out.setU8(bytes[i], scratch);
}

void selectSetting(nVQYOQZ100::iUSBDevice* usb, uint32_t interfaceNumber, uint32_t alternateSetting,
                   tStatus2& status) {
  // Interface 0 means that no setting is to be selected, so a board without a download endpoint
  // gets through without a USB device object.
  if (failed(status) || interfaceNumber == 0) return;
  if (usb == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  // Both numbers are narrowed to one byte below. Without this check 256 would become 0 and select
  // something else.
  if (interfaceNumber > 0xFF || alternateSetting > 0xFF)
    return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  usb->setActiveInterfaceSetting(static_cast<uint8_t>(interfaceNumber), static_cast<uint8_t>(alternateSetting),
                                 status);
}

}  // namespace

void runRawBraidCall(const tBraidBoardLink& link, iControlParameterBlock* in, iControlParameterBlock* out,
                     tStatus2& status) {
  if (failed(status)) return;
  if (in == nullptr) return void(refuse(status, kErrNotAllowed, __LINE__));
  tParameterBlockReads reads(*in);
  const uint8_t btid = reads.u8();
  const uint16_t classId = reads.u16();
  const uint16_t objectId = reads.u16();
  const uint16_t methodId = reads.u16();
  const uint16_t payloadLength = reads.u16();
  const uint16_t replyLength = reads.u16();
  if (!readsComplete(reads, status, __LINE__)) return;
  const uint8_t* payload = tParameterBlockValidateHelper::dataAfter(*in, kRawCallHeaderBytes, payloadLength, status);
  if (failed(status)) return;
  // Checked before the call goes out, so the device does not carry out a request whose reply could
  // not be handed over.
  if (replyLength != 0 && (out == nullptr || out->getSize() < replyLength))
    return void(refuse(status, kErrNotAllowed, __LINE__));
  if (link.dispatcher == nullptr) return void(refuse(status, kErrMissingObject, __LINE__));
  tByteVector reply;
  // Filled with 0xFF ahead of the call because the delivery at the end does not look at the
  // status: after an error the caller still gets replyLength bytes.
  if (!reply.insert(0, replyLength, 0xFF)) return void(refuse(status, kErrOutOfMemory, __LINE__));
  // Of the method word only the low byte is sent, so 0x0108 calls method 8.
  tBraidAccess::rawCall(link.dispatcher, btid, classId, objectId, static_cast<uint8_t>(methodId & 0xFF),
                        payloadLength, replyLength, payload, reply.data(), status);
  // What the reply did not hold reads 255, and the caller sees it so.
  if (replyLength != 0) deliver(*out, reply.data(), replyLength);
}

void runRawControlTransfer(bool deviceBuilt, uint32_t deviceNodeId, iControlParameterBlock* in,
                           iControlParameterBlock* out, tStatus2& status) {
  if (failed(status)) return;
  if (!deviceBuilt) return void(refuse(status, kErrMissingObject, __LINE__));
  if (in == nullptr) return void(refuse(status, kErrNotAllowed, __LINE__));
  tParameterBlockReads reads(*in);
  const uint8_t selector = reads.u8();
  const uint8_t request = reads.u8();
  const uint16_t index = reads.u16();
  const uint16_t value = reads.u16();
  const uint16_t sendLength = reads.u16();
  const uint16_t receiveLength = reads.u16();
  if (!readsComplete(reads, status, __LINE__)) return;
  // The out block decides the direction, and one without data counts as absent. The length of the
  // other direction is then ignored, so a read does not fail over its send length.
  const bool toHost = out != nullptr && out->getData() != nullptr;
  const uint8_t* sending = nullptr;
  if (toHost) {
    if (out->getSize() < receiveLength) return void(refuse(status, kErrNotAllowed, __LINE__));
  } else {
    sending = tParameterBlockValidateHelper::dataAfter(*in, kControlHeaderBytes, sendLength, status);
    if (failed(status)) return;
  }
  tUSBControlMessage message(deviceNodeId, status);
  // The block carries index before value, while the transfer takes value before index; the two
  // change places here and in the read below.
  if (!toHost) return message.writeControl(selector, request, value, index, sendLength, sending, status);
  tByteVector received;
  if (!received.insert(0, receiveLength, 0)) return void(refuse(status, kErrOutOfMemory, __LINE__));
  message.readControl(selector, request, value, index, receiveLength, received.data(), status);
  // Unlike the raw Braid call, a failed read writes nothing: the vector was filled with zeros,
  // which the caller could not tell from received data.
  if (!failed(status)) deliver(*out, received.data(), receiveLength);
}

void runWriteEEPROMImage(tBraidQTM3EEPROM* eeprom, iControlParameterBlock* in, tStatus2& status) {
  if (failed(status)) return;
  if (in == nullptr) return void(refuse(status, kErrNotAllowed, __LINE__));
  if (eeprom == nullptr) return void(refuse(status, kErrNoIdentifier, __LINE__));
  uint32_t length = 0;
  const uint8_t* bytes = lengthPrefixedBytes(in, length, status, __LINE__);
  if (failed(status)) return;
  // A zero length passes the helper, so it is refused here, before an empty image could be written
  // over the EEPROM.
  if (length == 0) return void(refuse(status, kErrNotAllowed, __LINE__));
  // The image is copied before it goes: the block is the caller's, the
  // image write takes its time.
  tByteVector image;
  if (!image.append(bytes, length)) return void(refuse(status, kErrOutOfMemory, __LINE__));
  eeprom->writeImage(image, status);
}

tFPGADownloadSetting findFPGADownloadSetting(const nVQTESSP100::tUSB_DMAEndpointInfo* endpoints, tStatus2& status) {
  tFPGADownloadSetting setting;
  if (failed(status)) return setting;
  if (endpoints == nullptr) return refuse(status, kErrMissingObject, __LINE__), setting;
  for (const nVQTESSP100::tUSBEndpointRecord& record : endpoints->records()) {
    if (record.endpointId != kFPGADownloadEndpointId) continue;
    setting.interfaceNumber = record.interfaceNumber;
    setting.alternateSetting = record.modeZeroSetting;
    break;
  }
  return setting;
}

void runFPGADownload(const tBraidBoardLink& link, iBraidBulkStreams* streams, nVQYOQZ100::iUSBDevice* usb,
                     const tFPGADownloadSetting& setting, iControlParameterBlock* in, tStatus2& status) {
  if (failed(status)) return;
  if (link.dispatcher == nullptr || link.pool == nullptr) return void(refuse(status, kErrMissingObject, __LINE__));
  uint32_t length = 0;
  const uint8_t* bitstream = lengthPrefixedBytes(in, length, status, __LINE__);
  if (failed(status)) return;
  nVQBXL100::iBTIDReserver* reserver = makeAttachedReserver(link.pool, kSource, status);
  if (reserver == nullptr) return;
  {
    // The inner scope makes the held transfer id go back before the reserver it came from is
    // destroyed at the end.
    tAutoBTIDReserver held(reserver, status);
    if (held.held()) {
      const tRemoteObjectProxy loader{held.btid(), 0, link.dispatcher};
      // Selected before method 8 is sent; when this fails, the begin, the stream and the end are
      // all skipped.
      selectSetting(usb, setting.interfaceNumber, setting.alternateSetting, status);
      if (!failed(status)) {
        tBulkFPGABusLoader::beginDownload(loader, length, status);
        streamBitstream(streams, bitstream, length, status);
        {
          tScratchStatus ended(status);
          tBulkFPGABusLoader::endDownload(loader, ended);
        }
        // selectSetting returns at once on a failed status, so it needs a status of its own to run
        // after a failed download. A setting of interface 2, alternate 3 is thus put back to
        // alternate 0 of interface 2.
        tScratchStatus restored(status);
        selectSetting(usb, setting.interfaceNumber, 0, restored);
      }
    }
  }
  nVQBXL100::tBTIDReserverFactory::destroy(reserver);
}

tBraidLinkHealth checkBraidLink(const tBraidBoardLink& link, const tProductCapsRecord* product, tStatus2& status) {
  if (failed(status)) return tBraidLinkHealth::kFailed;
  if (product == nullptr || link.dispatcher == nullptr || product->bus == nullptr ||
      product->bus->kind != kBusKindUSB)
    return tBraidLinkHealth::kNotChecked;
  // The query has its own status so that the two lost-link codes never reach the caller's: the
  // restart goes on after kLost and needs a status without error for it.
  tStatus2 query;
  tBraidVersionRecord record;
  Global_Class::getVersionRecord(tRemoteObjectProxy{kVersionQueryBTID, 0, link.dispatcher}, record, query);
  const int32_t code = query.getCode();
  if (code == kErrCancelled || code == kErrBraidReplyTimedOut) return tBraidLinkHealth::kLost;
  if (!failed(query)) return tBraidLinkHealth::kHealthy;
  mergeStatus(status, query);
  return tBraidLinkHealth::kFailed;
}

void resetBraidPort(DEVICE_OBJECT* port, const char* modelName, tStatus2& status) {
  if (failed(status)) return;
  // The ping works on a tStatus, so the present code is carried into one. Only an error is carried
  // back; a code that is no error stays in the local record.
  tStatus record;
  record.setCode(status.getCode(), kModuleComponent, kSource, __LINE__);
  npingpong::sendPing(port, record);
  if (!record.isError()) return;
  // A null model name becomes an empty string because the message formats it with %s.
  _hobLogEvent(kModuleComponent, "", kEventLevel, "", kPortResetFailedMessage, modelName != nullptr ? modelName : "",
               static_cast<int>(record.code));
  setStatus(status, record.code, kSource, __LINE__);
}

}  // namespace nVQTESSL100
