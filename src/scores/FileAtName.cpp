// Why: a name checked and then opened by name again can be swapped in between; what is opened
// here is always what was looked at.
#include "scores/FileAtName.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/ReadFile.h"
#include "scores/SharedFile.h"

SyncFunction sharedFileSync = ::fsync;

// The name as it stands, looked at through a handle that reads nothing (O_PATH): a link, a
// folder, a pipe or a device is refused before anything could open it. A missing file leaves
// seen invalid.
FileOutcome lookAt(const FileInFolder& at, FileDescriptor& seen, struct stat& info) {
  seen.reset(::openat(at.folder.get(), at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!seen.valid()) return errno == ENOENT ? FileOutcome::ok() : FileOutcome::failed(errno);
  if (::fstat(seen.get(), &info) != 0) return FileOutcome::failed(errno);
  if (S_ISLNK(info.st_mode)) return FileOutcome::refused(kBecameLinkReason);
  if (S_ISDIR(info.st_mode)) return FileOutcome::failed(EISDIR);
  if (!S_ISREG(info.st_mode)) return FileOutcome::refused(kNotRegularReason);
  return FileOutcome::ok();
}

// Reopens the file seen through that very handle, so what is opened is what was checked.
// errno tells a failure: EACCES or EPERM when the player may not open it so, ENOENT when it
// went meanwhile, EWOULDBLOCK for a lease.
FileDescriptor reopen(const FileInFolder& at, const FileDescriptor& seen, int access) {
  const std::string handle = "/proc/self/fd/" + std::to_string(seen.get());
  FileDescriptor opened(::open(handle.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Without /proc the name is opened again, and the type checked on the descriptor.
  if (!opened.valid() && errno == ENOENT)
    opened.reset(::openat(at.folder.get(), at.name.c_str(), access | kNoWaiting));
  struct stat info {};
  if (opened.valid() && (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode))) {
    opened.reset();
    errno = ENXIO;
  }
  return opened;
}

// What an open of the name that failed with error means for the save.
FileOutcome notOpened(int error) {
  switch (error) {
    case ENOENT:
      return FileOutcome::ok();  // gone meanwhile: the save makes it anew
    case ELOOP:
      return FileOutcome::refused(kBecameLinkReason);
    case ENXIO:
      return FileOutcome::refused(kNotRegularReason);  // a pipe without a reader
    case EWOULDBLOCK:
      return FileOutcome::refused(kLeaseReason);
    default:
      return FileOutcome::failed(error);
  }
}

// File systems without a flush answer EINVAL or ENOTSUP: there is nothing more to wait for.
bool flushed(int fd) {
  if (sharedFileSync(fd) == 0) return true;
  return errno == EINVAL || errno == ENOTSUP;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      return false;
    }
    done += std::size_t(wrote);
  }
  return true;
}

FileDescriptor listable(const FileDescriptor& folder) {
  return FileDescriptor(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}
