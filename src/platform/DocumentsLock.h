#pragma once
// One running copy of the game per documents folder: an advisory lock on the folder's ".lock"
// file, held while the object lives. The kernel lets it go when the process ends, killed or not.
// Locks are per folder and per object, so other folders (and other processes' folders) are free.

#include <optional>
#include <string>

namespace platform {

class DocumentsLock {
  public:
    // Makes the folder when it is missing and takes its lock, without waiting.
    explicit DocumentsLock(const std::string& dir);
    ~DocumentsLock();
    DocumentsLock(const DocumentsLock&) = delete;
    DocumentsLock& operator=(const DocumentsLock&) = delete;

    // Why the folder is not this copy's to use (another copy holds it, or it cannot be made or
    // locked), as a sentence; none when it is. A folder that cannot be written and has no lock
    // file is used without one: no running copy holds it and nothing can be saved in it.
    const std::optional<std::string>& problem() const { return m_problem; }

  private:
    int m_fd = -1;
    std::optional<std::string> m_problem;
};

}  // namespace platform
