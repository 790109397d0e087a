#pragma once
// The system error messages of the cabinet component: what the callbacks
// and TCABFile::ShowSystemError report goes through the program's hook
// (systemErrorHook in cabfiles.h).

namespace cabfiles::detail {

// Reports a system error code (errno) through the hook, or on standard error
// when no hook is set; nothing for 0.
void showSystemError(int code);

} // namespace cabfiles::detail
