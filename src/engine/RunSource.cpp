#include "engine/RunSource.h"

#include "engine/NetworkStep.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace engine {
namespace {

// The network server folder: its files, and their removal after a kept
// archive holds them when the server is set to.
class NetworkServerSource : public RunSource {
 public:
  explicit NetworkServerSource(settings::TSECURITYINI& ini) : ini_(ini) {}
  RunContribution Collect(std::optional<std::time_t> changedAfter, std::vector<std::string>& catalogText,
                          std::stop_token stop) override {
    step_ = RunNetworkStep(ini_, changedAfter, catalogText, std::move(stop));
    return {step_.files, step_.bytes, step_.ran};
  }
  void AfterCatalogued(bool archiveKept, const std::vector<std::string>& archived) override {
    if (step_.deleteAfterBackup && archiveKept) DeleteBackedUpServerFiles(step_, archived);
  }

 private:
  settings::TSECURITYINI& ini_;
  NetworkStepResult step_;
};

// Where the snapshot would be taken: said, never passed over in silence.
class NoSnapshotSource : public RunSource {
 public:
  RunContribution Collect(std::optional<std::time_t>, std::vector<std::string>& catalogText, std::stop_token) override {
    catalogText.push_back(NoSnapshotTool);
    return {};
  }
};

}  // namespace

std::vector<std::unique_ptr<RunSource>> RunSourcesFor(settings::TSECURITYINI& ini,
                                                      const SnapshotSourceFactory& snapshot) {
  std::vector<std::unique_ptr<RunSource>> sources;
  if (ini.Read(settings::keys::systemstate::BackupSystemState)) {
    std::unique_ptr<RunSource> source = snapshot ? snapshot(ini) : nullptr;
    sources.push_back(source ? std::move(source) : std::make_unique<NoSnapshotSource>());
  }
  // The network step reads Enabled itself and writes nothing when it is off.
  sources.push_back(std::make_unique<NetworkServerSource>(ini));
  return sources;
}

}  // namespace engine
