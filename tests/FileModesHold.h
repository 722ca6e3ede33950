#pragma once
// While it lives, file modes hold for this thread even when it runs as root: the capabilities
// that let root ignore them leave the thread's effective set (they stay permitted, and come back
// at the end). For a normal user it changes nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FileModesHold {
  public:
    FileModesHold() {
        if (::geteuid() != 0 || !get(m_saved)) {
            return;
        }
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) lowered[i] = m_saved[i];
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        }
        m_lowered = set(lowered);
    }
    ~FileModesHold() {
        if (m_lowered) set(m_saved);
    }
    FileModesHold(const FileModesHold&) = delete;
    FileModesHold& operator=(const FileModesHold&) = delete;

    // False when root's capabilities could not be lowered.
    bool holds() const { return ::geteuid() != 0 || m_lowered; }

  private:
    static bool get(__user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool set(__user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3]{};
    bool m_lowered = false;
};
