#include "engine/Delivery.h"

namespace engine {

std::unique_ptr<Delivery> MakeDelivery(int backupTo, const DeliveryServices& services) {
  switch (Destination(backupTo)) {
    case Destination::Folder:
      return MakeFolderDelivery(services);
    case Destination::Ftp:
      return MakeFtpDelivery(services);
    case Destination::Disc:
      return MakeDiscDelivery(services);
  }
  return nullptr;
}

}  // namespace engine
