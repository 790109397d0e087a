// refuse_memfd PROGRAM [ARGUMENT...]: runs PROGRAM on a system that refuses
// anonymous memory files. A seccomp filter makes memfd_create fail with
// EPERM, as a security policy can, for this process and everything it
// starts; every other system call goes through. The book's tests run a book
// through it to see the reader load its parts from private files instead.
#include "tests/common/RefuseSyscalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: refuse_memfd PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!testing_support::refuseSyscalls({__NR_memfd_create}, EPERM)) {
        std::fprintf(stderr, "refuse_memfd: installing the filter: %s\n", std::strerror(errno));
        return 126;
    }
    // The filter must hold before the program runs: a memory file made now
    // must fail with EPERM.
    const long fd = syscall(__NR_memfd_create, "refuse-memfd-check", 0);
    if (fd >= 0 || errno != EPERM) {
        std::fprintf(stderr, "refuse_memfd: memfd_create still %s\n", fd >= 0 ? "succeeds" : std::strerror(errno));
        return 126;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "refuse_memfd: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
