// Registration of the terminal's release / reclaim pair with the DOS layer, so
// that a child program gets the terminal and the screen is redrawn afterwards.
#include "platform/dos.h"
#include "platform/vid_backend.h"

void video_console_hooks(void (*release)(), void (*reclaim)()) {
    dos_set_console_hooks(release, reclaim);
}
