// The program box's record readers over any 976 bytes: names, paths, residency and program codes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "programbox/BoxEntry.h"
#include "programbox/ProgramCodes.h"

// Copies at most one record's worth of input over a zeroed entry, then runs the readers under both
// layouts and looks up the program code from the text at offset 560. Results are dropped, so only
// a crash or a sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BOXENTRY e = box::ZeroEntry();
    std::memcpy(e.raw, data, size < sizeof e.raw ? size : sizeof e.raw);
    for (box::Layout l : {box::Layout::Program, box::Layout::Game}) {
        box::DisplayName(e, l);
        box::RowIsResident(e, l);
        box::CanDelete(e, l);
        for (std::size_t off : {box::NameOffset(l), box::FileOffset(l), box::DescOffset(l), box::PictureOffset(l)})
            box::WideAt(e, off);
    }
    box::ProgramCodeFor(box::TextAt(e, 560));
    return 0;
}
