// A stand-in of the gas-station service for the tests (installed and signed only in test roots at
// {card}\TARVO\RES\FuelLocator.exe). Each start appends its command line as one line to
// <name>.cmdline beside itself (<name> its own file name without ".exe"), then sends the answer
// of <name>.answer beside itself (a u32 dwData, then the record's bytes, any size) by WM_COPYDATA to
// "OdolinePlus_Deamon", and ends. Installed under another program's path it records that
// program's starts (the vehicle log's command lines).
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"

namespace {

// <own folder>\<own name without ".exe"><suffix>.
std::u16string Beside(const char16_t* suffix) {
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string path = self;
    std::size_t dot = path.find_last_of(u'.');
    if (dot != std::u16string::npos && path.find(u'\\', dot) == std::u16string::npos) path.resize(dot);
    return path + suffix;
}

void AppendLine(const std::u16string& path, const std::string& line) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    SetFilePointer(f, 0, nullptr, FILE_END);
    DWORD written = 0;
    std::string text = line + "\n";
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

std::vector<unsigned char> ReadAll(const std::u16string& path) {
    std::vector<unsigned char> out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    unsigned char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.insert(out.end(), buf, buf + got);
    CloseHandle(f);
    return out;
}

}  // namespace

int main() {
    wce::ProcessStartup();
    const WCHAR* line = GetCommandLineW();
    AppendLine(Beside(u".cmdline"), wce::ToUtf8(line ? line : u""));
    std::vector<unsigned char> answer = ReadAll(Beside(u".answer"));
    HWND deamon = FindWindowW(nullptr, u"OdolinePlus_Deamon");
    if (deamon && answer.size() >= 4) {
        std::uint32_t dwData = 0;
        std::memcpy(&dwData, answer.data(), 4);
        COPYDATASTRUCT cds{};
        cds.dwData = dwData;
        cds.cbData = static_cast<DWORD>(answer.size() - 4);
        cds.lpData = cds.cbData ? answer.data() + 4 : nullptr;
        SendMessageW(deamon, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    wce::ProcessShutdown();
    return 0;
}
