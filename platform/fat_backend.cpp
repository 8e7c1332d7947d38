// FAT12/FAT16 images and block devices as drives.
#include "platform/drive_backend.h"

namespace platform {

// Until the FAT reader exists every image drive reports "not ready".
std::unique_ptr<DriveBackend> make_image_backend(const std::string&) { return nullptr; }

}  // namespace platform
