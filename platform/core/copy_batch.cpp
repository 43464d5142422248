// Copies made durable together: the temporaries of a batch are synced at its end, then renamed.
#include "platform/core/copy_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/files.h"

namespace wce {
namespace {

struct PendingCopies {
    std::vector<std::pair<std::string, std::string>> copies;  // temporary, destination
};

thread_local std::unique_ptr<PendingCopies> t_batch;

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One open folder on each file system the batch wrote to.
class FileSystems {
public:
    explicit FileSystems(const PendingCopies& batch) {
        std::set<std::string> folders;
        for (const auto& c : batch.copies) folders.insert(FolderOf(c.second));
        for (const auto& folder : folders) {
            int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0) {
                if (!error_) error_ = errno;
                if (fd >= 0) close(fd);
                continue;
            }
            if (!fds_.emplace(st.st_dev, fd).second) close(fd);
        }
    }
    ~FileSystems() {
        for (const auto& [dev, fd] : fds_) close(fd);
    }
    // Writes out and flushes everything of each file system (one cache flush each, where a sync per
    // file pays one per file); 0 or the first errno value.
    int Sync() {
        for (const auto& [dev, fd] : fds_)
            if (syncfs(fd) != 0 && !error_) error_ = errno;
        return error_;
    }

private:
    std::map<dev_t, int> fds_;
    int error_ = 0;
};

// The data of every temporary is made durable before any of them takes its destination's name, and
// the new names are made durable before the batch reports success.
DWORD Land(PendingCopies& batch) {
    if (batch.copies.empty()) return ERROR_SUCCESS;
    FileSystems fileSystems(batch);
    int err = fileSystems.Sync();
    if (err) {
        for (const auto& c : batch.copies) unlink(c.first.c_str());
        return ErrorFromErrno(err);
    }
    for (const auto& [tmp, dst] : batch.copies) {
        if (rename(tmp.c_str(), dst.c_str()) != 0) {
            if (!err) err = errno;
            unlink(tmp.c_str());
        }
    }
    int e = fileSystems.Sync();
    return ErrorFromErrno(err ? err : e);
}

}  // namespace

CopyBatch::CopyBatch() : outermost_(t_batch == nullptr) {
    if (outermost_) t_batch = std::make_unique<PendingCopies>();
}

CopyBatch::~CopyBatch() {
    if (!done_) Commit();
}

DWORD CopyBatch::Commit() {
    if (done_ || !outermost_) {
        done_ = true;
        return ERROR_SUCCESS;
    }
    done_ = true;
    std::unique_ptr<PendingCopies> batch = std::move(t_batch);
    return Land(*batch);
}

bool CopyBatchOpen() { return t_batch != nullptr; }

void DeferCopyToBatch(const std::string& tmp, const std::string& dst) {
    if (t_batch) t_batch->copies.emplace_back(tmp, dst);
}

}  // namespace wce
