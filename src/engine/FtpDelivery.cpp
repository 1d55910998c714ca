// A run's archive to the FTP server: built in the local copy folder or the
// run's temporary work folder, then uploaded.

#include "engine/BackupRun.h"
#include "engine/Delivery.h"
#include "engine/DeviceLog.h"
#include "remote/FtpClient.h"
#include "remote/FtpStep.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

class FtpDelivery : public Delivery {
 public:
  explicit FtpDelivery(const DeliveryServices& s) : s_(s) {}

  DeliveryResult Deliver(DeliveryRun& run) override {
    // A client factory in the destinations takes precedence; without one the default FTP client is
    // made.
    auto client = s_.destinations.ftpClient ? s_.destinations.ftpClient() : remote::MakeFtpClient();
    // The upload step's log lines go to the device log.
    remote::FtpUpload ftp(s_.ini, *client, s_.port, [this](const std::string& line) { s_.deviceLog.Append(line); });
    // RunStep picks the path the archive is built at and calls back with it, always asking for one
    // file with no setup step.
    const auto sent = ftp.RunStep(run.catalogText, run.archiveName, run.temp,
                                  [&](const std::string& path) { run.build(path, 0, 0, false); });
    if (sent.uploaded) return DeliveryResult::Delivered();
    const std::string server = s_.ini.Read(settings::keys::ftp::Server);
    // The result is marked kept only when the step kept a local copy, and builtAt comes from the
    // step's path. The message depends on whether the server was reached at all.
    return {sent.keptLocally,
            sent.connected ? "The archive could not be uploaded to the FTP server " + server + "."
                           : "There was no connection to the FTP server " + server + ", so the archive was not uploaded.",
            sent.path};
  }

 private:
  DeliveryServices s_;
};

}  // namespace

std::unique_ptr<Delivery> MakeFtpDelivery(const DeliveryServices& services) {
  return std::make_unique<FtpDelivery>(services);
}

}  // namespace engine
