// Registration of the terminal's release / reclaim pair with the DOS layer, so
// that a child program gets the terminal and the screen is redrawn afterwards.
#include "platform/vid_backend.h"

namespace {
void (*release_hook)() = nullptr;
void (*reclaim_hook)() = nullptr;
}  // namespace

void video_console_hooks(void (*release)(), void (*reclaim)()) {
    release_hook = release;
    reclaim_hook = reclaim;
}
