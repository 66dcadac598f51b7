// The software-timed input supervisor of USB boards: the input immediate
// transfer supervisor whose transfer is the device's remote immediate
// transfer, reserved from the pool the remote driver parks it in under the
// identifier the settings carry. Arm (4100) is enabled here; disarm stays
// off as for the local supervisor.
#pragma once

#include "supervisors/tInputImmediateTransferSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

struct tBraidImmediateTransferPoolKind;
using tBraidInputImmediateTransferLeafPool =
    tPrimitiveLeafPool<nVQTESSP100::tBaseInputImmediateTransferPrimitive, tExclusiveReservationStrategy,
                       tBraidImmediateTransferPoolKind>;

class tBraidInputImmediateTransferSupervisor final : public tBaseInputImmediateTransferSupervisor {
 public:
  static constexpr const char* kSource = "tBraidInputImmediateTransferSupervisor";

  tBraidInputImmediateTransferSupervisor();
  ~tBraidInputImmediateTransferSupervisor() override;

  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;

  VQ_OBJECT_CASTS(tBraidInputImmediateTransferSupervisor, tBaseInputImmediateTransferSupervisor)

 private:
  class tPoolHolder final : public iInputTransferHolder {
   public:
    void create(tStatus2& status) override { reserver.reserve(status); }
    void destroy(tStatus2& status) override { reserver.release(status); }
    nVQTESSP100::tBaseInputImmediateTransferPrimitive* transfer() const override { return reserver.getResource(); }
    tSingularReserver<tBraidInputImmediateTransferLeafPool> reserver;
  };

  tPoolHolder _holder;
};

}  // namespace nVQTESSL100
