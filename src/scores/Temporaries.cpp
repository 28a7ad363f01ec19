// Why: a save's new bytes go into a file of its own first, so a crash leaves the old file or the
// new one, and no name another user planted is ever written through.
#include "scores/Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "scores/FileAtName.h"

namespace {
// A new file is readable by all, like any file the player makes (the umask still applies).
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kOwnerBits = S_IRUSR | S_IWUSR;
constexpr mode_t kReadWriteBits = 0666;
// Older saves named their temporaries with ten random letters; the uid and slot take as many.
constexpr std::size_t kTemporaryTagLength = 10;
// No save takes this long: a temporary file this old was left by a save that was killed.
constexpr time_t kStaleTemporarySeconds = 60;
constexpr const char* kTemporarySuffix = ".tmp";

// A temporary of the player's own that a killed save left: old, a plain file, the player's.
bool removeIfStale(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid() || std::time(nullptr) - info.st_mtime <= kStaleTemporarySeconds)
    return false;
  return ::unlinkat(folder, name.c_str(), 0) == 0;
}

// A file the game made is never one the player froze: a umask without the owner's write bit
// would otherwise drop every later entry unsaid. The umask still says who else may read it.
FileDescriptor ownerMayWrite(FileDescriptor fd) {
  struct stat made {};
  if (::fstat(fd.get(), &made) == 0 && (made.st_mode & kOwnerBits) != kOwnerBits)
    ::fchmod(fd.get(), (made.st_mode & kReadWriteBits) | kOwnerBits);
  return fd;
}

}  // namespace

std::string temporaryNameOf(const std::string& name, uid_t player, int slot) {
  char tag[kTemporaryTagLength + 1];
  std::snprintf(tag, sizeof tag, "%08x%02x", unsigned(player), unsigned(slot) & 0xFFu);
  return name + "." + tag + kTemporarySuffix;
}

// Unique among every save of every copy: the name carries the player's uid, a slot tells the
// player's own saves at the same moment apart, and O_EXCL refuses a name already taken (a link
// planted under it is never followed). Names the player's killed saves left are taken again.
FileDescriptor createTemporary(int folder, const std::string& name, std::string& temporary) {
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    temporary = temporaryNameOf(name, ::geteuid(), slot);
    for (int tries = 0; tries < 2; ++tries) {
      FileDescriptor fd(::openat(folder, temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | kNoWaiting, kNewFileMode));
      if (fd.valid()) return ownerMayWrite(std::move(fd));
      if (errno != EEXIST) return fd;
      if (!removeIfStale(folder, temporary)) break;
    }
  }
  errno = EEXIST;
  return FileDescriptor();
}

// A killed save leaves its temporary file behind. In a folder the player may list and where
// anyone may remove anyone's names, whoever shares the folder clears it once it is old,
// whichever player's save it was (older saves' random names too). In a sticky folder no one
// may remove another's names, so any number of them may stand there: the save looks only at
// its own few names, as it does where it may not list the folder. Removing a name never writes
// through it.
void removeStaleTemporaries(const FileInFolder& at, const struct stat& place) {
  const FileDescriptor listing = (place.st_mode & S_ISVTX) ? FileDescriptor() : listable(at.folder);
  DIR* entries = listing.valid() ? ::fdopendir(::dup(listing.get())) : nullptr;
  if (!entries) {
    for (int slot = 0; slot < kTemporarySlots; ++slot)
      removeIfStale(at.folder.get(), temporaryNameOf(at.name, ::geteuid(), slot));
    return;
  }
  const std::string prefix = at.name + ".";
  const std::size_t length = prefix.size() + kTemporaryTagLength + std::strlen(kTemporarySuffix);
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    const std::string found = entry->d_name;
    if (found.size() != length || !found.starts_with(prefix) || !found.ends_with(kTemporarySuffix))
      continue;
    struct stat info {};
    if (::fstatat(listing.get(), found.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && now - info.st_mtime > kStaleTemporarySeconds)
      ::unlinkat(listing.get(), found.c_str(), 0);
  }
  ::closedir(entries);
}

// Writes, flushes and closes the temporary; false with errno set when any of it failed.
bool fillTemporary(FileDescriptor& fresh, std::span<const uint8_t> bytes) {
  bool written = writeAll(fresh.get(), bytes) && flushed(fresh.get());
  const int error = errno;
  if (::close(fresh.release()) != 0 && written) return false;
  errno = error;
  return written;
}
