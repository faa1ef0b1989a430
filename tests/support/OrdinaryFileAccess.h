#pragma once

// Lets the calling thread meet file modes and owners as an ordinary user does, also when the
// tests run as root: while the object lives, the capabilities that let root read, write and
// search any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are out of the thread's effective set.
// They stay permitted and come back with the destructor. A process without them (an ordinary
// user's) is left as it is.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class OrdinaryFileAccess {
public:
    OrdinaryFileAccess()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~OrdinaryFileAccess()
    {
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};
