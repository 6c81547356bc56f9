// Split runs on Windows when a single call of the system fails: the program's own imports of
// the file calls are pointed at stand-ins that count the calls, and fail the one a case names,
// as a disk or a network share would. Each case checks the run's promises afterwards.

#include "splitter/error.h"
#include "splitter/platform.h"
#include "splitter/split_run.h"

#include "cp1251_literals.h"
#include "no_loss.h"
#include "scratch_dir.h"
#include "single_fault.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include <windows.h>

namespace splitter {
namespace {

using testing::cp1251;
using testing::crlf;
using testing::dateMarker;
using testing::RunRecord;
using testing::here;
using testing::ScratchDir;
using testing::Snapshot;
using testing::sourceMarker;
using testing::titleMarker;

enum class Call { create, read, write, close, information, rename, move, erase };
// Must equal the number of Call values: faultDue uses the value as an index into counts, so a new
// kind without a larger array would write past its end.
constexpr int callKinds = 8;

struct FaultPlan {
    // While this is false faultDue neither counts nor fails anything, so fixture set-up and the
    // checks after a run can use the same imports undisturbed.
    bool armed = false;
    Call call = Call::create;
    // Counted from 1 within the chosen kind. Since the first call already makes the count 1, a
    // plan with 0 matches no call and only counts.
    int nth = 0;
    bool takesEffect = false; // the call does its work, and then reports the error
    int counts[callKinds] = {};
    // A file system that cannot rename an open file by its handle: the run renames by name.
    bool noRenameByHandle = false;
};

FaultPlan plan;

enum class Fault { none, fails, failsAfterItsWork };

// Decides the fate of one call and must be asked once per call, because asking advances the count.
Fault faultDue(Call call)
{
    if (!plan.armed) {
        return Fault::none;
    }
    // Every kind is counted, also those not chosen. With call read and nth 2, the first read gives
    // n = 1 and passes, the second fails, and the third gives n = 3 and passes again, so exactly
    // one call is hit.
    const int n = ++plan.counts[static_cast<int>(call)];
    if (plan.call != call || n != plan.nth) {
        return Fault::none;
    }
    return plan.takesEffect ? Fault::failsAfterItsWork : Fault::fails;
}

// The call's own result, or the injected error (a device error, as a failing disk or share).
template <typename Result, typename Work> Result withFault(Fault fault, Result failed, Work work)
{
    if (fault == Fault::fails) {
        ::SetLastError(ERROR_IO_DEVICE);
        return failed;
    }
    // The real call comes before SetLastError in the case that fails after its work; the other way
    // round, the real call could overwrite the injected error code.
    const Result result = work();
    if (fault == Fault::failsAfterItsWork) {
        ::SetLastError(ERROR_IO_DEVICE);
        return failed;
    }
    return result;
}

// The program's import of a function now leads to the replacement; returns where it led.
void* redirectImport(const char* function, void* replacement)
{
    // A null name gives the module of the executable itself, so only calls made through its own
    // imports are diverted; calls that other DLLs make among themselves keep their targets. The
    // addresses in the headers are offsets from this base, hence the additions below.
    auto* const base = reinterpret_cast<std::byte*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        const DWORD lookup
            = module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk;
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + lookup);
        // The two arrays run in parallel: entry i of the first names the function whose loaded
        // address is in entry i of the second. They must advance together, or the replacement
        // would land in another function's slot.
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            // An import by ordinal carries a number in place of a name, so its entry must not be
            // followed as an offset to a name.
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                continue;
            }
            const auto* byName
                = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            // Import slots are commonly on read-only pages after loading, so the page is made
            // writable for the one store and then given back the protection it had.
            DWORD protection = 0;
            ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
            void* const previous = reinterpret_cast<void*>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return previous;
        }
    }
    // No import of that name: nothing was changed, and the caller's saved pointer becomes null,
    // which the test checks for CreateFileW.
    return nullptr;
}

// Where the imports led before the redirection. The types come from the system's own declarations,
// so they carry the right calling convention as well as the parameters.
struct RealCalls {
    decltype(&::CreateFileW) createFile;
    decltype(&::ReadFile) readFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::CloseHandle) closeHandle;
    decltype(&::GetFileInformationByHandle) information;
    decltype(&::SetFileInformationByHandle) setInformation;
    decltype(&::MoveFileW) moveFile;
    decltype(&::DeleteFileW) deleteFile;
};

RealCalls real;

HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
    DWORD disposition, DWORD flags, HANDLE model)
{
    return withFault(faultDue(Call::create), INVALID_HANDLE_VALUE,
        [&] { return real.createFile(name, access, share, security, disposition, flags, model); });
}

BOOL WINAPI readFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped)
{
    return withFault(
        faultDue(Call::read), FALSE, [&] { return real.readFile(file, buffer, size, done, overlapped); });
}

BOOL WINAPI writeFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped)
{
    return withFault(
        faultDue(Call::write), FALSE, [&] { return real.writeFile(file, data, size, done, overlapped); });
}

// A handle is released whatever its close reports, as a share that reports a failed write then.
BOOL WINAPI closeHandle(HANDLE handle)
{
    // A plain failure is turned into one after the work, so the real close still happens. That is
    // also why callsUnderFault lists CloseHandle without a separate variant that takes effect.
    const Fault fault = faultDue(Call::close);
    return withFault(fault == Fault::none ? fault : Fault::failsAfterItsWork, FALSE,
        [&] { return real.closeHandle(handle); });
}

BOOL WINAPI information(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info)
{
    return withFault(faultDue(Call::information), FALSE, [&] { return real.information(file, info); });
}

BOOL WINAPI setInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size)
{
    if (plan.noRenameByHandle && kind == FileRenameInfo) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A working name is removed by marking it for deletion through a handle.
    const Call call = kind == FileDispositionInfo ? Call::erase : Call::rename;
    return withFault(faultDue(call), FALSE, [&] { return real.setInformation(file, kind, info, size); });
}

BOOL WINAPI moveFile(LPCWSTR from, LPCWSTR to)
{
    return withFault(faultDue(Call::move), FALSE, [&] { return real.moveFile(from, to); });
}

BOOL WINAPI deleteFile(LPCWSTR name)
{
    return withFault(faultDue(Call::erase), FALSE, [&] { return real.deleteFile(name); });
}

template <typename Function> void redirect(const char* name, Function& previous, Function replacement)
{
    previous = reinterpret_cast<Function>(redirectImport(name, reinterpret_cast<void*>(replacement)));
}

class Redirected : public ::testing::Environment {
public:
    void SetUp() override
    {
        redirect("CreateFileW", real.createFile, &createFile);
        redirect("ReadFile", real.readFile, &readFile);
        redirect("WriteFile", real.writeFile, &writeFile);
        redirect("CloseHandle", real.closeHandle, &closeHandle);
        redirect("GetFileInformationByHandle", real.information, &information);
        redirect("SetFileInformationByHandle", real.setInformation, &setInformation);
        redirect("MoveFileW", real.moveFile, &moveFile);
        redirect("DeleteFileW", real.deleteFile, &deleteFile);
    }
};

// The initialiser registers the environment before main runs; GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto* const redirected = ::testing::AddGlobalTestEnvironment(new Redirected);

// Arms the plan for one run and disarms it whatever the run does.
class Armed {
public:
    Armed(Call call, int nth, bool takesEffect, bool noRenameByHandle)
    {
        // Starting from a fresh plan sets the counts to zero, so nth refers to calls of this run
        // alone.
        plan = FaultPlan {};
        plan.call = call;
        plan.nth = nth;
        plan.takesEffect = takesEffect;
        plan.noRenameByHandle = noRenameByHandle;
        plan.armed = true;
    }
    ~Armed() { plan = FaultPlan {}; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

    // Valid only while the object lives, as the destructor clears the counts with the rest of the
    // plan.
    int count(Call call) const { return plan.counts[static_cast<int>(call)]; }
};

const testing::CallUnderFault<Call> callsUnderFault[] = {
    { Call::create, "CreateFileW", false },
    { Call::read, "ReadFile", false },
    { Call::write, "WriteFile", false },
    { Call::close, "CloseHandle", false },
    { Call::information, "GetFileInformationByHandle", false },
    { Call::rename, "SetFileInformationByHandle (rename)", true },
    { Call::move, "MoveFileW", true },
    { Call::erase, "DeleteFileW, SetFileInformationByHandle (delete)", true },
};

const std::string dateLine = "01.02.2003 " + dateMarker + cp1251("нистерства");

// As on Linux: each single call of a run fails in turn, or does its work and reports an error,
// and every promise must hold (single_fault.h), also where fragments are renamed by name after
// their close.
TEST(SingleFault, AtAnyCallKeepsEveryPromise)
{
    ASSERT_NE(real.createFile, nullptr) << "the program's imports could not be redirected";
    const std::string source = crlf({"pre", dateLine, titleMarker, "A" + sourceMarker, "body", dateLine,
        titleMarker, "B" + sourceMarker, dateLine, titleMarker, "C" + sourceMarker, "last"});
    testing::runSingleFaultCampaign(testing::SingleFaultCampaign<Call> {
        .sources = { { source, "" } },
        .ways = { "", " (by name)" },
        .calls = callsUnderFault,
        .armed =
            [](Call call, int nth, bool takesEffect, std::size_t way, const std::function<void()>& run) {
                const Armed armed(call, nth, takesEffect, way == 1);
                run();
                return armed.count(call);
            },
        .openHandles = {},
        .stoppedBy = {},
    });
}

} // namespace
} // namespace splitter
