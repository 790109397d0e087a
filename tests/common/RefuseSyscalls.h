#pragma once
// refuseSyscalls(calls, error): from here on the given system calls (this
// architecture's numbers, __NR_...) fail with error, as under a security
// policy that forbids them; every other call goes through. A seccomp filter
// does it, for the calling process and everything it starts afterwards, and
// it cannot be undone: for a child process or a program about to exec.
// Returns false, with errno set, when the filter cannot be installed (the
// kernel refuses it, or this architecture is not one known here), so that a
// test can skip.
#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <vector>

namespace testing_support {

#if defined(__x86_64__)
#define PAGORA_NATIVE_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define PAGORA_NATIVE_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__riscv) && __riscv_xlen == 64
#define PAGORA_NATIVE_AUDIT_ARCH AUDIT_ARCH_RISCV64
#endif

inline bool refuseSyscalls(std::initializer_list<long> calls, int error)
{
#ifndef PAGORA_NATIVE_AUDIT_ARCH
    (void)calls;
    (void)error;
    errno = ENOSYS;
    return false;
#else
    // The numbers compared: each call's, and on x86-64 its x32 number too
    // (the x32 calls share the architecture, with a bit of their own).
    std::vector<unsigned> numbers;
    for (long call : calls) {
        numbers.push_back(static_cast<unsigned>(call));
#if defined(__x86_64__)
        numbers.push_back(0x40000000u | static_cast<unsigned>(call));
#endif
    }
    if (numbers.size() > 255) {
        errno = E2BIG; // a jump over them would not fit its 8 bits
        return false;
    }
    // Calls made under another architecture (a 32-bit program started from
    // here) pass unchecked, since their numbers mean other calls.
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PAGORA_NATIVE_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // A match jumps over the comparisons after it and the allowing return,
    // to the refusal.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        filter.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, numbers[i], static_cast<unsigned char>(numbers.size() - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
    sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    // Without new privileges an unprivileged process may install a filter,
    // and a set-user-ID program started later cannot escape it.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#endif
}

#undef PAGORA_NATIVE_AUDIT_ARCH

} // namespace testing_support
