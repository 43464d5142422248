// Copies made durable together: one sync of all their data instead of one per file.
#pragma once

#include <string>

#include "platform/core/types.h"

namespace wce {

// While a batch is open on a thread, CopyFileW on that thread writes each copy to a temporary beside
// its destination and reports success; the copy takes its destination's name when the batch ends,
// after the data of every copy in the batch has been synced once. Until then the destination keeps
// what it held before, so a power cut never leaves a half-written file under its name. A batch
// opened while another is open on the same thread joins it: the outermost one does the work.
class CopyBatch {
public:
    CopyBatch();
    // Ends the batch as Commit does if Commit was not called (its outcome is then lost).
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Syncs every copy's data, renames each over its destination, then syncs each folder that got a
    // copy. When a data sync fails no copy of the batch lands and the temporaries are removed; the
    // first error is returned. A joined batch returns ERROR_SUCCESS and leaves this to the outermost.
    DWORD Commit();

private:
    bool outermost_;
    bool done_ = false;
};

// For the file calls: whether a batch is open on this thread, and handing it a finished temporary
// `tmp` (its data written, not yet synced) to be renamed over `dst` when the batch ends.
bool CopyBatchOpen();
void DeferCopyToBatch(const std::string& tmp, const std::string& dst);

}  // namespace wce
