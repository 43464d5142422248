// Build tool: writes a pack's 456-byte information block (infocask.tgc) with its texts in the
// device's code page. Usage: MakeTgc OUT NAME FILE SIZE DATE DESCRIPTION (UTF-8 arguments).
#include <cstdio>
#include <cstring>

#include "platform/core/utf.h"
#include "programbox/BoxEntry.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: MakeTgc OUT NAME FILE SIZE DATE DESCRIPTION\n");
        return 2;
    }
    BOXINFO info;
    std::memset(&info, 0, sizeof info);
    box::StoreText(info.szName, sizeof info.szName, wce::FromUtf8(argv[2]));
    box::StoreText(info.szFile, sizeof info.szFile, wce::FromUtf8(argv[3]));
    box::StoreText(info.szSize, sizeof info.szSize, wce::FromUtf8(argv[4]));
    box::StoreText(info.szDate, sizeof info.szDate, wce::FromUtf8(argv[5]));
    box::StoreText(info.szDesc, sizeof info.szDesc, wce::FromUtf8(argv[6]));
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(&info, sizeof info, 1, f) == 1;
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
