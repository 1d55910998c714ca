/*
 * Chooses the delivery for the Backupto setting; a value outside its three cases falls past the
 * switch to nullptr.
 */
#include "engine/Delivery.h"

namespace engine {

std::unique_ptr<Delivery> MakeDelivery(Destination backupTo, const DeliveryServices& services) {
  switch (backupTo) {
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
