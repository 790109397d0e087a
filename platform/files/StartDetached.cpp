#include "platform/files/StartDetached.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace files {

bool startDetached(const std::string& path, const std::string& workingFolder)
{
    // Prepared before fork: between fork and exec only async-signal-safe
    // calls are made, since the caller may have other threads.
    const char* program = path.c_str();
    char* const argv[] = {const_cast<char*>(program), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        // The middle process ends at once, so the program is adopted by init
        // and never waited for here.
        close(report[0]);
        setsid();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(workingFolder.c_str()) == 0)
                execv(program, argv);
            const char failed = 1;
            [[maybe_unused]] const ssize_t n = write(report[1], &failed, 1);
            _exit(127);
        }
        _exit(child < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; a byte means it failed.
    char failed = 0;
    ssize_t n;
    while ((n = read(report[0], &failed, 1)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

} // namespace files
