// COSUpdate: each call looks its export up in the loaded VxUpdate.dll; a missing library or export
// gives the call's failure value.
#include "update/app/OSUpdate.h"

#include <atomic>

#include "platform/core/process.h"
#include "update/app/UpdateFiles.h"
#include "update/lib/VxUpdate.h"

namespace {
// Forwards calls to the update library through one shared module handle, so the program can start
// without the library. SetUpdateLibrary must run before the first call and again with null before
// the module is freed. The handle is atomic because one thread may set it while another makes a
// call.
std::atomic<HMODULE> gUpdateDll{nullptr};

// Fn must match the export's real signature, since the cast checks nothing. The handle is read
// once into a local, so the test and the lookup use the same module even if it is replaced in
// between.
template <class Fn>
Fn Export(const char16_t* name) {
    HMODULE dll = gUpdateDll;
    if (!dll) {
        hu::update::UpdTrace("VxUpdate.dll File Not found");
        return nullptr;
    }
    auto fn = reinterpret_cast<Fn>(GetProcAddressW(dll, name));
    if (!fn) hu::update::UpdTrace("Get Proc Failed");
    return fn;
}

// Hands the value back unchanged, so a wrapper can log and return in one expression.
DWORD Logged(const char* what, DWORD ret) {
    hu::update::UpdTrace("COSUpdate::%s\t dwRet = 0x%X", what, ret);
    return ret;
}
}  // namespace

void SetUpdateLibrary(HMODULE module) { gUpdateDll = module; }
HMODULE GetUpdateLibrary() { return gUpdateDll; }

DWORD COSUpdate::OSBackUp(int headerSize) {
    auto fn = Export<PFN_BackupOS>(u"BackupOS");
    return Logged("OSBackUp", fn ? fn(headerSize) : 1);
}

DWORD COSUpdate::FormatPartition() {
    auto fn = Export<PFN_FormatFAT>(u"FormatFAT");
    return Logged("FormatPartition", fn ? fn() : 1);
}

// The library receives the progress pointer itself, so it must stay valid for the whole call.
DWORD COSUpdate::Updateos(int* progress, LPCWSTR package) {
    auto fn = Export<PFN_UpdateOS>(u"UpdateOS");
    return Logged("Updateos", fn ? fn(progress, package) : 1);
}

DWORD COSUpdate::Checkcrc(LPCWSTR package) {
    auto fn = Export<PFN_CheckOSCRC>(u"CheckOSCRC");
    return Logged("Checkcrc", fn ? fn(package) : 1);
}

DWORD COSUpdate::UpdateLockSystem(int lock) {
    auto fn = Export<PFN_UpdateLockSystem>(u"UpdateLockSystem");
    return Logged("UpdateLockSystem", fn ? fn(lock) : 1);
}

DWORD COSUpdate::UpdateWriteVersion(const char* version) {
    auto fn = Export<PFN_WriteVersion>(u"WriteVersion");
    return Logged("UpdateWriteVersion", fn ? fn(version) : 1);
}

DWORD COSUpdate::UpdateResetDevice() {
    auto fn = Export<PFN_ResetDevice>(u"ResetDevice");
    return Logged("UpdateResetDevice", fn ? fn() : 1);
}

DWORD COSUpdate::UpdateModule(int* progress, unsigned module, LPCWSTR file) {
    auto fn = Export<PFN_ModuleUpdate>(u"ModuleUpdate");
    return Logged("UpdateModule", fn ? fn(progress, module, file) : 1);
}

// Uses the same export as UpdateModule, with the module fixed to the micro-controller.
DWORD COSUpdate::UpdateMicom(int* progress, LPCWSTR file) {
    auto fn = Export<PFN_ModuleUpdate>(u"ModuleUpdate");
    return Logged("UpdateMicom", fn ? fn(progress, UPDATE_MODULE_MICOM, file) : 1);
}

// Fails with FALSE, not with the 1 of the other calls, which would read as a yes here.
BOOL COSUpdate::IsMicomUpdate(LPCWSTR file) {
    auto fn = Export<PFN_IsUpdateModule>(u"IsUpdateModule");
    return fn ? fn(UPDATE_MODULE_MICOM, file) : FALSE;
}
