#include "engine/device/DesktopOpener.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace engine {

void openWithDesktop(const std::string& url) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("the opener cannot be started: ") + std::strerror(errno));
    if (child == 0) {
        // The child starts the opener in a grandchild and leaves at once, so that the opener
        // belongs to no one here and leaves no process behind to reap.
        ::setsid();
        const pid_t opener = ::fork();
        if (opener == 0) {
            const char* argv[] = {"xdg-open", url.c_str(), nullptr};
            ::execvp(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::_exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the opener could not be started");
}

}  // namespace engine
