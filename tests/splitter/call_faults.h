#pragma once

// A fault at one single system call, for the programs that split under faults (the fault
// injection test, the split_run fuzz target). The program's own definitions of the file calls
// below come before the C library's; while a plan is armed, the calls of each kind are
// counted, and the one numbered `nth` of the kind `call` fails with EIO, as a disk or a network
// file system fails, or with the plan's own error (ENOSPC for a full disk). With `takesEffect`,
// it does its work first and reports the error all the same, as a network file system does that
// retried a call whose first answer got lost. Unarmed, every call is the plain system call.
// Defines those calls: include it in one file of a program.
// Each call on a name counts with its kind whether it names the file from the current
// directory or from a directory's descriptor (open and openat, stat, lstat and fstatat); the
// open of a directory only to find names from (O_PATH) is no step of a run's files and is not
// counted. unlink, unlinkat, link, linkat and renameat2 are for the program to define, with faultDue() and
// withFault(), beside what else it does at those calls.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum class Call { open, write, close, status, link, unlink, rename, readBack, truncate };
constexpr int callKinds = 9;

// A run makes its calls from threads of its own too (files created ahead, fragments named
// behind), so each kind is counted atomically: every call gets a number of its own, and exactly
// one of them is the `nth`. Copied only while no run goes on.
class CallCount {
public:
    CallCount() = default;
    CallCount(const CallCount& other) noexcept : m_value(other.m_value.load()) {}
    CallCount& operator=(const CallCount& other) noexcept
    {
        m_value = other.m_value.load();
        return *this;
    }
    int operator++() noexcept { return ++m_value; }
    operator int() const noexcept { return m_value.load(); }

private:
    std::atomic<int> m_value{0};
};

struct FaultPlan {
    bool armed = false;
    Call call = Call::open;
    int nth = 0;
    bool takesEffect = false;
    int error = EIO; // what the failing call reports
    CallCount counts[callKinds] = {};
    // The descriptor whose close fails, besides the plan: a test's own choice.
    std::function<bool(int fd)> failClose;
};

FaultPlan faultPlan;

enum class Fault { none, fails, failsAfterItsWork };

Fault faultDue(Call call)
{
    if (!faultPlan.armed) {
        return Fault::none;
    }
    const int n = ++faultPlan.counts[static_cast<int>(call)];
    if (faultPlan.call != call || n != faultPlan.nth) {
        return Fault::none;
    }
    return faultPlan.takesEffect ? Fault::failsAfterItsWork : Fault::fails;
}

// The call's own result, or the injected error.
long withFault(Fault fault, const std::function<long()>& call)
{
    if (fault == Fault::fails) {
        errno = faultPlan.error;
        return -1;
    }
    const long result = call();
    if (fault == Fault::failsAfterItsWork) {
        errno = faultPlan.error;
        return -1;
    }
    return result;
}

int systemCallResult(long result)
{
    return static_cast<int>(result);
}

// Built with DOCSPLITTER_TEST_WITHOUT_TMPFILE, a program stands on a file system without
// unnamed files (O_TMPFILE refused as such a file system refuses it), so that its runs pass
// through the way that names each fragment from its creation on.
#ifdef DOCSPLITTER_TEST_WITHOUT_TMPFILE
constexpr bool unnamedFragments = false;
#else
constexpr bool unnamedFragments = true;
#endif

// Either way of opening, from the current directory or from a directory's descriptor.
int openCounted(int directory, const char* name, int flags, int mode)
{
    if (!unnamedFragments && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const Fault fault = (flags & O_PATH) != 0 ? Fault::none : faultDue(Call::open);
    return systemCallResult(withFault(fault, [&] { return ::syscall(SYS_openat, directory, name, flags, mode); }));
}

} // namespace

// The mode is passed only where the flags create a file.
extern "C" int open(const char* name, int flags, ...)
{
    int mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    return openCounted(AT_FDCWD, name, flags, mode);
}

extern "C" int openat(int directory, const char* name, int flags, ...)
{
    int mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    return openCounted(directory, name, flags, mode);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    return withFault(faultDue(Call::write), [&] { return ::syscall(SYS_write, fd, data, size); });
}

extern "C" ssize_t pread(int fd, void* data, size_t size, off_t offset)
{
    return withFault(faultDue(Call::readBack), [&] { return ::syscall(SYS_pread64, fd, data, size, offset); });
}

extern "C" int ftruncate(int fd, off_t size) noexcept
{
    return systemCallResult(withFault(faultDue(Call::truncate), [&] { return ::syscall(SYS_ftruncate, fd, size); }));
}

// Linux releases the descriptor whatever close reports, so a failed close closes it too.
extern "C" int close(int fd)
{
    Fault fault = faultDue(Call::close);
    if (fault == Fault::none && faultPlan.failClose && faultPlan.failClose(fd)) {
        fault = Fault::failsAfterItsWork;
    }
    return systemCallResult(withFault(fault == Fault::fails ? Fault::failsAfterItsWork : fault,
        [&] { return ::syscall(SYS_close, fd); }));
}

extern "C" int lstat(const char* name, struct stat* status) noexcept
{
    return systemCallResult(withFault(faultDue(Call::status),
        [&] { return ::syscall(SYS_newfstatat, AT_FDCWD, name, status, AT_SYMLINK_NOFOLLOW); }));
}

extern "C" int stat(const char* name, struct stat* status) noexcept
{
    return systemCallResult(
        withFault(faultDue(Call::status), [&] { return ::syscall(SYS_newfstatat, AT_FDCWD, name, status, 0); }));
}

extern "C" int fstatat(int directory, const char* name, struct stat* status, int flags) noexcept
{
    return systemCallResult(withFault(
        faultDue(Call::status), [&] { return ::syscall(SYS_newfstatat, directory, name, status, flags); }));
}
