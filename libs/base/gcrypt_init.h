#pragma once
// libgcrypt's one-time set-up, shared by every library of ours that uses it. Include only where
// the target links tamberlo_gcrypt.

#include <gcrypt.h>

#include <mutex>

namespace base {

inline void init_gcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Another part of the program may have set the library up already.
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace base
