// The supervisor of a Garnet task's AO banks: one "AOBank" bank primitive
// reserved per bank entry of its settings, the generic codes (1 and 4
// enabled) run on every bank in entry order, and the board's status-push
// memory seen from the calling process (259 maps it, 260 unmaps). The
// immediate AO transfer of the task links it to take bank 0's primitive.
#pragma once

#include <cstdint>

#include "primitives/garnet/ao/tGarnetAO_BankPrimitive.h"
#include "supervisors/entryReservers.h"
#include "supervisors/statusPushUserMapping.h"
#include "supervisors/tAOBankSettings.h"
#include "supervisors/tAOImmedTransferSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/moduleNew.h"
#include "toolbox/tMultiReserver.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

struct tAOBankPoolKind;
using tAOBankLeafPool =
    tPrimitiveLeafPool<nVQTESSP100::tGarnetAO_BankPrimitive, tExclusiveReservationStrategy, tAOBankPoolKind>;

class tAOBankSupervisor : public tSupervisorCore, public iAOBankSupervisor {
 public:
  static constexpr uint32_t kMapStatusPush = 259;
  static constexpr uint32_t kUnmapStatusPush = 260;
  static constexpr const char* kSource = "tAOBankSupervisor";
  static constexpr uint32_t kMappingInTheWayLine = 276;

  tAOBankSupervisor() = default;
  ~tAOBankSupervisor() override = default;
  tAOBankSupervisor(const tAOBankSupervisor&) = delete;
  tAOBankSupervisor& operator=(const tAOBankSupervisor&) = delete;

  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  // Settings of another class: kErrWrongClass. While the banks are
  // reserved, settings that name other banks: kErrNotAllowed, nothing
  // changed (each reservation goes back under the identifier it was made
  // with).
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;
  // A failure leaves no bank reserved.
  void reserveResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  void requestCancel(tStatus2& status) override;

  // Bank 0's primitive; null while nothing is reserved.
  tObject* getBankPrimitive(tStatus2& status) override;
  nVQTESSP100::tGarnetAO_BankPrimitive* bank(uint32_t i) const;
  uint32_t bankCount() const { return _banks.count(); }
  const tAOBankSettings& getSettings() const { return _settings; }
  const tQTM3UserMemoryHandle& statusPushHandle() const { return _statusPush; }

  VQ_OBJECT_CASTS(tAOBankSupervisor, tSupervisorCore, iAOBankSupervisor)

 protected:
  bool hasPrimitive() const override;
  bool runGenericCode(uint32_t code, tStatus2& status) override;
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                      tStatus2& status) override;

 private:
  void pointReservers(tStatus2& status);

  tAOBankSettings _settings;
  tEntryReservers<tAOBankLeafPool> _banks;
  // Last member: it goes first, and a mapping still made undoes itself.
  tQTM3UserMemoryHandle _statusPush;
};

}  // namespace nVQTESSL100
