// Registration of the terminal's release / reclaim pair with the DOS layer, so
// that a child program gets the terminal and the screen is redrawn afterwards.
// A child starts on a cleared console, as under DOS, where the program's
// blank child screen was the console: never on top of the text that the
// previous child left there.
#include <cstdio>

#include "platform/dos.h"
#include "platform/term_info.h"
#include "platform/vid_backend.h"

// ---- File-local state and functions ---------------------------------------------------

namespace {

void (*backend_release)() = nullptr;

void release_cleared() {
    if (backend_release) backend_release();
    const std::string clear = term_string("clear");
    if (!clear.empty()) {
        std::fputs(clear.c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace

// ---- Internal ---------------------------------------------------------------------------

void video_console_hooks(void (*release)(), void (*reclaim)()) {
    backend_release = release;
    dos_set_console_hooks(release ? release_cleared : nullptr, reclaim);
}
