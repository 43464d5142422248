// Run-time class information: the class list, IsKindOf and dynamic creation.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/afx/afxobj.h"
#include "platform/core/handles.h"

namespace {
std::mutex& ClassMu() {
    // Built on first use, because AFX_CLASSINIT objects in other source files register their
    // classes during static initialisation, in no fixed order between files.
    static std::mutex m;
    return m;
}
std::vector<const CRuntimeClass*>& Classes() {
    static std::vector<const CRuntimeClass*> v;
    return v;
}
}  // namespace

// The null base ends the walk in IsDerivedFrom, and the null creator makes CreateObject fail with
// ERROR_NOT_SUPPORTED.
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};
static const AFX_CLASSINIT gInitCObject(&CObject::classCObject);

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    return cls && GetRuntimeClass()->IsDerivedFrom(cls);
}

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* cls) {
    std::lock_guard lk(ClassMu());
    Classes().push_back(cls);
}

CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return m_pfnCreateObject();
}

// Compares addresses, not names, starting with the class itself, so a class counts as derived from
// itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR name) {
    if (!name) return nullptr;
    std::lock_guard lk(ClassMu());
    for (auto* c : Classes())
        if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
    return nullptr;
}

// FromName has released the class lock before the creator runs, so a constructor may look up
// classes itself without deadlock.
CObject* CRuntimeClass::CreateObject(LPCSTR name) {
    const CRuntimeClass* c = FromName(name);
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return c->CreateObject();
}
