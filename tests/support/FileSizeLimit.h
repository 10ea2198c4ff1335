#pragma once
// Lowers the largest file this process may write while the object lives, so a
// write fails part-way (EFBIG) just as it would on a full disk, instead of the
// process being killed by SIGXFSZ. Works for root too, unlike permissions.

#include <signal.h>
#include <sys/resource.h>

namespace keymill::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
};

}  // namespace keymill::test
