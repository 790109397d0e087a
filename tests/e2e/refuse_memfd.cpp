// refuse_memfd PROGRAM [ARGUMENT...]: runs PROGRAM on a system that refuses
// anonymous memory files. A seccomp filter makes memfd_create fail with
// EPERM, as a security policy can, for this process and everything it
// starts; every other system call goes through. The book's tests run a book
// through it to see the reader load its parts from private files instead.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define NATIVE_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__riscv) && __riscv_xlen == 64
#define NATIVE_AUDIT_ARCH AUDIT_ARCH_RISCV64
#else
#error "refuse_memfd knows the system call numbers of x86-64, AArch64 and RISC-V 64 only"
#endif

namespace {

bool refuseMemoryFiles()
{
    // The numbers below are this architecture's: calls made under another
    // one (a 32-bit program started from here) pass unchecked, since their
    // numbers mean other calls.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 2, 0),
#if defined(__x86_64__)
        // The x32 calls share the architecture, with a bit of their own.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x40000000u | __NR_memfd_create, 1, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without new privileges an unprivileged process may install a filter,
    // and a set-user-ID program started later cannot escape it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        std::fprintf(stderr, "refuse_memfd: PR_SET_NO_NEW_PRIVS: %s\n", std::strerror(errno));
        return false;
    }
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) {
        std::fprintf(stderr, "refuse_memfd: installing the filter: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: refuse_memfd PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!refuseMemoryFiles())
        return 126;
    // The filter must hold before the program runs: a memory file made now
    // must fail with EPERM.
    const long fd = syscall(__NR_memfd_create, "refuse-memfd-check", 0);
    if (fd >= 0 || errno != EPERM) {
        std::fprintf(stderr, "refuse_memfd: memfd_create still %s\n",
                     fd >= 0 ? "succeeds" : std::strerror(errno));
        return 126;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "refuse_memfd: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
