// COilPopup: its three options and its key ring.
#include "vehiclelog/app/OilPopup.h"

#include "vehiclelog/app/OdolineDefs.h"
#include "vehiclelog/app/Resources.h"

// Runs a modal choice in which kind and option id differ by 9201: kind 1 preselects 9202, and
// Finish turns the selection back into 0 to 2.
int ShowOilPopup(HWND owner, int kind) {
    COilPopup p;
    p.m_nInitial = 9201 + kind;
    int r = p.DoModal(0, u"OILPOPUP", nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
    if (owner && IsWindow(owner)) SetFocus(owner);
    return r;
}

std::vector<COptionPopup::Option> COilPopup::Options() const {
    return {{9201, {49, 98, 288, 147}, 52}, {9202, {295, 98, 534, 147}, 53}, {9203, {541, 98, 780, 147}, 54}};
}

int COilPopup::KeyNext(int from, UINT vk) {
    static const int ring[] = {9200, 9201, 9202, 9203};
    if (vk == VK_UP || vk == VK_DOWN) return from == 9200 ? 9203 : 9200;
    int i = 0;
    while (i < 4 && ring[i] != from) ++i;
    if (i == 4) return 9200;
    // Adding 3 modulo 4 steps back one: Left from 9200 gives (0 + 3) % 4, which is 9203.
    return ring[(i + (vk == VK_RIGHT ? 1 : 3)) % 4];
}
