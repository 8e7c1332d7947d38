// Rendered print jobs of LPT1 (ZELNOR_LPT1=pdf:PATH or pdf|COMMAND): the
// renderer the program registers, the numbered file of a job, and the
// document written out at the job's end.
#include "platform/lpt_pdf.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the document may wait for a pipe's command to take more of it.
constexpr int kStallMs = 5000;
constexpr int kMaxNumber = 9999;  // PATH-1 .. PATH-9999

LptRenderer renderer = nullptr;
std::string last_error;

// PATH with "-n" before its extension (the extension of the last name only).
std::string numbered(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0 &&
                         (slash == std::string::npos || dot > slash + 1);
    const size_t at = has_ext ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t r = ::write(fd, data.data() + done, data.size() - done);
        if (r > 0) {
            done += size_t(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kStallMs) <= 0 || !(p.revents & POLLOUT)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void lpt_set_renderer(LptRenderer r) { renderer = r; }

const std::string& lpt_render_error() { return last_error; }

namespace platform {

bool lpt_pdf_dest(const char* dest, bool& to_pipe, const char*& rest) {
    if (!dest || std::strncmp(dest, "pdf", 3) != 0 || (dest[3] != ':' && dest[3] != '|'))
        return false;
    to_pipe = dest[3] == '|';
    rest = dest + 4;
    return true;
}

int lpt_pdf_create(const std::string& path, std::string& used) {
    for (int n = 0; n <= kMaxNumber; ++n) {
        used = n == 0 ? path : numbered(path, n);
        const int fd = ::open(used.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void lpt_pdf_deliver(int fd, const std::string& path, const std::string& job) {
    last_error.clear();
    std::string document;
    bool ok = job.empty();
    if (!ok && !renderer) {
        last_error = "no renderer for printed jobs";
    } else if (!ok) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(job.data());
        ok = renderer(bytes, job.size(), document, last_error);
        if (ok && !write_all(fd, document)) {
            last_error = std::string("cannot write the document: ") + std::strerror(errno);
            ok = false;
        }
        if (ok && !path.empty() && ::fsync(fd) != 0 && errno != EINVAL) {
            last_error = std::string("cannot write the document: ") + std::strerror(errno);
            ok = false;
        }
    }
    // A file of an empty or failed job is not left behind as an empty or
    // broken document.
    if (!path.empty() && (job.empty() || document.empty() || !ok)) ::unlink(path.c_str());
}

}  // namespace platform
