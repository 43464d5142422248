// A stand-in for VxUpdate.dll in the update program's tests: each export can be made to fail with a
// set code or to run a hook first; otherwise it calls the real library ("\VxUpdateReal.dll").
#include <map>
#include <mutex>
#include <string>

#include "platform/core/process.h"
#include "update/lib/VxUpdate.h"

namespace {

std::mutex gLock;
std::map<std::string, DWORD> gFaults;
std::map<std::string, void (*)()> gHooks;
std::map<std::string, unsigned> gCalls;

// The set failure of the export, after its hook ran (0: call the real one).
DWORD Before(const char* name) {
    void (*hook)() = nullptr;
    DWORD code = 0;
    {
        std::lock_guard<std::mutex> g(gLock);
        ++gCalls[name];
        if (auto h = gHooks.find(name); h != gHooks.end()) hook = h->second;
        if (auto f = gFaults.find(name); f != gFaults.end()) code = f->second;
    }
    if (hook) hook();
    return code;
}

template <class F>
F Real(const char16_t* name) {
    static HMODULE real = LoadLibraryW(u"\\VxUpdateReal.dll");
    return reinterpret_cast<F>(GetProcAddressW(real, name));
}

}  // namespace

extern "C" {

// code 0 removes the failure.
void VxFaultSet(const char* name, DWORD code) {
    std::lock_guard<std::mutex> g(gLock);
    if (code)
        gFaults[name] = code;
    else
        gFaults.erase(name);
}
void VxFaultHook(const char* name, void (*fn)()) {
    std::lock_guard<std::mutex> g(gLock);
    if (fn)
        gHooks[name] = fn;
    else
        gHooks.erase(name);
}
void VxFaultClear() {
    std::lock_guard<std::mutex> g(gLock);
    gFaults.clear();
    gHooks.clear();
    gCalls.clear();
}
unsigned VxFaultCalls(const char* name) {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gCalls.find(name);
    return it == gCalls.end() ? 0 : it->second;
}

DWORD UpdateLockSystem(int lock) {
    if (DWORD c = Before("UpdateLockSystem")) return c;
    return Real<PFN_UpdateLockSystem>(u"UpdateLockSystem")(lock);
}
DWORD BackupOS(int headerSize) {
    if (DWORD c = Before("BackupOS")) return c;
    return Real<PFN_BackupOS>(u"BackupOS")(headerSize);
}
DWORD CheckOSCRC(const WCHAR* package) {
    if (DWORD c = Before("CheckOSCRC")) return c;
    return Real<PFN_CheckOSCRC>(u"CheckOSCRC")(package);
}
DWORD UpdateOS(int* progress, const WCHAR* package) {
    if (DWORD c = Before("UpdateOS")) return c;
    return Real<PFN_UpdateOS>(u"UpdateOS")(progress, package);
}
DWORD WriteVersion(const char* version) {
    if (DWORD c = Before("WriteVersion")) return c;
    return Real<PFN_WriteVersion>(u"WriteVersion")(version);
}
DWORD FormatFAT(void) {
    if (DWORD c = Before("FormatFAT")) return c;
    return Real<PFN_FormatFAT>(u"FormatFAT")();
}
BOOL IsUpdateModule(unsigned module, const WCHAR* file) {
    if (DWORD c = Before("IsUpdateModule")) return c == 1;
    return Real<PFN_IsUpdateModule>(u"IsUpdateModule")(module, file);
}
DWORD ModuleUpdate(int* progress, unsigned module, const WCHAR* file) {
    if (DWORD c = Before(module == UPDATE_MODULE_TOUCH ? "ModuleUpdate.touch" : "ModuleUpdate")) return c;
    // No micro-controller answers in these tests: a set-up download succeeds without one.
    if (module == UPDATE_MODULE_MICOM) {
        std::lock_guard<std::mutex> g(gLock);
        if (gFaults.count("ModuleUpdate.pass")) {
            if (progress) *progress = 80;
            return 0;
        }
    }
    return Real<PFN_ModuleUpdate>(u"ModuleUpdate")(progress, module, file);
}
DWORD ResetDevice(void) {
    if (DWORD c = Before("ResetDevice")) return c;
    return Real<PFN_ResetDevice>(u"ResetDevice")();
}

}  // extern "C"
