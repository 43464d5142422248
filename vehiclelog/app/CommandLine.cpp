// The command line's reading and the toll entry.
#include "vehiclelog/app/CommandLine.h"

#include <cstring>

#include "vehiclelog/app/Resources.h"

// Turns a start argument into a command and stores a toll as an expense record. ParseCommandLine
// splits off a three-character prefix, has the rest read as a strict number and then applies the
// range for that prefix. AddTollExpense works on the shared g_MDataList and keeps it in step with
// its file, even when saving fails.
bool ParseStrictNumber(const std::u16string& text, int* value) {
    // Ten digits are enough for 2147483647 and keep the long long sum below from overflowing.
    if (text.empty() || text.size() > 10) return false;
    long long v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v > 0x7FFFFFFF) return false;
    *value = static_cast<int>(v);
    return true;
}

bool IsTollFee(long long fee) { return fee >= 1 && fee <= 999999; }

bool IsFuelPrice(long long price) { return price >= 1 && price <= 9999999; }

StartCommand ParseCommandLine(const std::u16string& line) {
    StartCommand cmd;
    if (line.size() < 4) return cmd;
    // From four characters on, the result is Nothing until prefix and range both match: "-M:0"
    // parses, but fails IsTollFee and ends here.
    cmd.kind = StartKind::Nothing;
    const std::u16string head = line.substr(0, 3);
    int n = 0;
    if (!ParseStrictNumber(line.substr(3), &n)) return cmd;
    if (head == u"-M:" && IsTollFee(n)) cmd = {StartKind::Toll, n};
    else if (head == u"-F:" && IsFuelPrice(n)) cmd = {StartKind::Fuel, n};
    return cmd;
}

bool AddTollExpense(int fee, std::uint32_t date) {
    MDataItem m = vlog::EmptyMDataItem();
    m.date = date;
    m.amount = fee;
    const char16_t* toll = u"통행료";
    // The added 1 copies the terminating zero as well: three characters make four units.
    std::memcpy(m.category, toll, (std::char_traits<char16_t>::length(toll) + 1) * sizeof(char16_t));
    g_MDataList.Add(m, 1);
    g_MDataList.Sort();
    if (g_MDataList.Save()) return true;
    // The new record is already in the list, so the list is emptied and reloaded to drop it.
    g_MDataList.Clear();
    g_MDataList.Load();
    return false;
}
