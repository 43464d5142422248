// A stand-in of the navigation program for the tests: "Navigation.exe FEE [SIZE] [--no-window]"
// makes a window of class "WCE_Solution_Tarvo" titled "Tarvo" (unless --no-window), sends a toll
// record of SIZE bytes (44 when not given) whose first 32-bit field is FEE by WM_COPYDATA (1492)
// to "OdolinePlus_Deamon", and ends.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"
#include "vehiclelog/services/station.h"

int main() {
    wce::ProcessStartup();
    const WCHAR* raw = GetCommandLineW();
    std::vector<std::string> words;
    std::string line = wce::ToUtf8(raw ? raw : u""), w;
    for (char c : line + " ") {
        if (c != ' ') {
            w += c;
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    bool window = true;
    std::vector<long long> numbers;
    for (const auto& x : words) {
        if (x == "--no-window") window = false;
        else numbers.push_back(std::strtoll(x.c_str(), nullptr, 10));
    }
    const std::int32_t fee = numbers.empty() ? 0 : static_cast<std::int32_t>(numbers[0]);
    const std::size_t size = numbers.size() > 1 ? static_cast<std::size_t>(numbers[1]) : sizeof(TollFeeRecord);
    HWND own = nullptr;
    if (window) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"WCE_Solution_Tarvo";
        RegisterClassW(&wc);
        own = CreateWindowExW(0, wc.lpszClassName, u"Tarvo", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    std::vector<unsigned char> record(size, 0);
    std::memcpy(record.data(), &fee, size < 4 ? size : 4);
    HWND deamon = FindWindowW(nullptr, u"OdolinePlus_Deamon");
    int rc = deamon ? 0 : 2;
    if (deamon) {
        COPYDATASTRUCT cds{};
        cds.dwData = TOLL_FEE_COPY;
        cds.cbData = static_cast<DWORD>(size);
        cds.lpData = size ? record.data() : nullptr;
        SendMessageW(deamon, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    if (own) DestroyWindow(own);
    wce::ProcessShutdown();
    return rc;
}
