// Why: a save reads, merges and writes; no other save may come between its read and its write,
// and a file replaced meanwhile is not the one locked.
#include "scores/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "scores/FileAtName.h"

namespace {
constexpr long kLockRetryNanoseconds = 10'000'000;

void pauseForLock() {
  timespec pause{0, kLockRetryNanoseconds};
  ::nanosleep(&pause, nullptr);
}
}  // namespace

FileLock::FileLock(const FileInFolder& at, int& waitsLeft) : at(at), waitsLeft(waitsLeft) {
  retake();
}

// The file is opened to read where the player may, else to write: a member of a group that may
// only write the file still locks it. Each try looks at the name again, so a waiter whose file
// was replaced meanwhile turns to the new one.
void FileLock::retake() {
  file.reset();
  why = FileOutcome::ok();
  for (;; --waitsLeft) {
    FileDescriptor seen;
    struct stat info {};
    if (FileOutcome looked = lookAt(at, seen, info); !looked) {
      why = looked;
      now = State::Failed;
      return;
    }
    if (!seen.valid()) {
      now = State::Missing;
      return;
    }
    FileDescriptor opened = reopen(at, seen, O_RDONLY);
    if (!opened.valid() && errno == EACCES) opened = reopen(at, seen, O_WRONLY);
    if (!opened.valid()) {
      if (errno == EACCES || errno == EPERM) {
        now = State::Lockless;  // nor can it be read or written: the save itself says why
        return;
      }
      why = notOpened(errno);
      now = why ? State::Missing : State::Failed;
      return;
    }
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) == 0) {
      file = std::move(opened);
      device = info.st_dev;
      inode = info.st_ino;
      if (stillInPlace()) {
        now = State::Held;
        return;
      }
      file.reset();  // replaced while this save waited: the new file is tried at once
      if (waitsLeft <= 0) break;
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      now = State::Lockless;
      return;
    }
    if (waitsLeft <= 0) break;
    sharedFileLockWait();
  }
  why = FileOutcome::refused(kLockHeldReason);
  now = State::Busy;
}

bool FileLock::stillInPlace() const {
  struct stat info {};
  return file.valid() &&
         ::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_dev == device && info.st_ino == inode;
}

LockWaitFunction sharedFileLockWait = pauseForLock;
