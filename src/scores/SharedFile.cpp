// Why: every score file the game writes shares these rules: each step after the walk is taken
// relative to the folder's descriptor, never by path again, and a file is replaced whole.
#include "scores/SharedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/ReadFile.h"
#include "scores/FileAtName.h"
#include "scores/Temporaries.h"

namespace {
// In a folder its group may write, a new file is the group's to write too, whatever the umask.
constexpr mode_t kGroupFileMode = 0664;
// Only read and write bits travel to a replacement: the content is a table anyone sharing the
// folder may have written, never something to run.
constexpr mode_t kKeptModeBits = 0666;
constexpr mode_t kAnyWriteBit = 0222;

constexpr const char* kFrozenByOtherReason = "the file is read-only (its owner froze it)";

constexpr const char* kStickyReason =
    "in this folder (sticky) only the file's owner may replace it, and the player may not write it";

// No temporary could be made: EEXIST says others' files stand under every name of the player's.
FileOutcome noTemporary(const std::string& name, int error) {
  if (error != EEXIST) return FileOutcome::failed(error);
  return FileOutcome::refused(
      "another user's files stand under every name the player's saves "
      "write a new file to (" +
      name + ".*.tmp), and only they may remove them");
}

// No room for a new file's bytes, where a rewrite of the old one's needs none.
bool diskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// No write bit at all: its owner froze the file, and that holds even for root. Anyone else
// hears of it: their entries would otherwise vanish without a word.
FileOutcome frozenBy(const struct stat& info) {
  return info.st_uid == ::geteuid() ? FileOutcome::frozen()
                                    : FileOutcome::refused(kFrozenByOtherReason);
}

// The file as it stands, opened for writing without waiting for anything: exists says whether
// there is one, and file is valid only when the player may write it in place.
FileOutcome openExisting(const FileInFolder& at, FileDescriptor& file, struct stat& info,
                         bool& exists) {
  FileDescriptor seen;
  exists = false;
  if (FileOutcome looked = lookAt(at, seen, info); !looked || !seen.valid()) return looked;
  if (!(info.st_mode & kAnyWriteBit)) return frozenBy(info);
  FileDescriptor opened = reopen(at, seen, O_WRONLY);
  if (!opened.valid()) {
    const int error = errno;
    exists = error == EACCES || error == EPERM;  // the folder may still take a new file
    return exists ? FileOutcome::ok() : notOpened(error);
  }
  if (::fstat(opened.get(), &info) != 0) return FileOutcome::failed(errno);
  if (!(info.st_mode & kAnyWriteBit)) return frozenBy(info);
  file = std::move(opened);
  exists = true;
  return FileOutcome::ok();
}

// Used only where no temporary file can take the file's place (a shared folder where only
// the file is writable, a group the player cannot give, a sticky folder): a failure in the
// middle may leave it torn, as any rewrite would. Never through a file with other names: a
// member who may link it elsewhere would have the save cut any file, root's too, to a table.
FileOutcome writeInPlace(const FileDescriptor& file, const struct stat& info,
                         std::span<const uint8_t> bytes, const StillCurrent& stillCurrent) {
  if (info.st_nlink > 1) return FileOutcome::refused(kHardLinkedReason);
  if (stillCurrent && !stillCurrent()) return FileOutcome::refused(kChangedMeanwhile);
  if (!writeAll(file.get(), bytes) || ::ftruncate(file.get(), off_t(bytes.size())) != 0)
    return FileOutcome::failed(errno);
  FileOutcome outcome = flushed(file.get()) ? FileOutcome::ok() : FileOutcome::failed(errno);
  outcome.replaced = true;
  return outcome;
}

// Gives the new file the old one's group (and, for root, its owner) and read/write bits.
// False when the group cannot be given: the player is no member of it.
bool takeOverAttributes(int fd, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  const uid_t owner = ::geteuid() == 0 ? old.st_uid : uid_t(-1);
  if ((made.st_gid != old.st_gid || owner != uid_t(-1)) && ::fchown(fd, owner, old.st_gid) != 0)
    return false;
  return ::fchmod(fd, old.st_mode & kKeptModeBits) == 0;
}

// A first file in a folder its group may write belongs to that group, as a setgid folder
// means, so every member's later save may replace it.
void shareWithFoldersGroup(int fd, const struct stat& folder) {
  if (!(folder.st_mode & S_IWGRP)) return;
  struct stat made {};
  if (::fstat(fd, &made) != 0) return;
  if (made.st_gid != folder.st_gid && ::fchown(fd, uid_t(-1), folder.st_gid) != 0) return;
  ::fchmod(fd, kGroupFileMode);
}
}  // namespace

bool playerMayWrite(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) &&
         ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

FileOutcome walkToSharedFile(const std::string& path, const std::string& ownBelow, bool makeFolders,
                             FileInFolder& at, bool followLastLink) {
  if (ownBelow.empty()) return walkToFile(AT_FDCWD, path, at, {false, false, followLastLink});
  const std::string base = ownBelow.ends_with('/') ? ownBelow : ownBelow + "/";
  if (!path.starts_with(base)) return FileOutcome::refused(path + " is not in " + ownBelow);
  FileDescriptor start;
  if (FileOutcome opened = openFolder(AT_FDCWD, ownBelow, start); !opened) return opened;
  struct stat info {};
  if (::fstat(start.get(), &info) != 0) return FileOutcome::failed(errno);
  const bool own = info.st_uid == ::geteuid();
  const WalkRules rules{true, makeFolders && own, followLastLink};
  FileOutcome walked = walkToFile(start.get(), path.substr(base.size()), at, rules, ownBelow);
  if (!walked && walked.error == ENOENT && makeFolders && !own)
    return FileOutcome::refused(ownBelow + " belongs to another user: no folder is made in it");
  return walked;
}

FileOutcome readSharedFile(const FileInFolder& at, std::span<uint8_t> into, std::size_t& got) {
  FileOutcome read = readFileStart(at, into, got);
  if (read) return read;
  got = 0;
  if (read.reason == kMissingReason) return FileOutcome::ok();
  if (read.error == EWOULDBLOCK) return FileOutcome::refused(kLeaseReason);
  return read;
}

namespace {
// The folder's own flush, once a name in it changed.
FileOutcome flushedFolder(const FileInFolder& at) {
  const FileDescriptor listing = listable(at.folder);
  FileOutcome outcome =
      !listing.valid() || flushed(listing.get()) ? FileOutcome::ok() : FileOutcome::failed(errno);
  outcome.replaced = true;
  return outcome;
}

// A file the player may not write, replaced by one of the player's own: its group and bits where
// the player can give them, else a group folder's rule for a new file, else its bits alone.
void giveWhatCanBeGiven(int fd, const struct stat& old, const struct stat& place) {
  if (takeOverAttributes(fd, old)) return;
  if (place.st_mode & S_IWGRP)
    shareWithFoldersGroup(fd, place);
  else
    ::fchmod(fd, old.st_mode & kKeptModeBits);
}
}  // namespace

FileOutcome replaceSharedFile(const FileInFolder& at, std::span<const uint8_t> bytes,
                              const StillCurrent& stillCurrent) {
  const int folder = at.folder.get();
  struct stat place {};
  if (::fstat(folder, &place) != 0) return FileOutcome::failed(errno);
  removeStaleTemporaries(at, place);

  FileDescriptor old;
  struct stat oldInfo {};
  bool exists = false;
  if (FileOutcome opened = openExisting(at, old, oldInfo, exists); !opened) return opened;
  auto inPlaceOr = [&](const FileOutcome& otherwise) {
    return old.valid() ? writeInPlace(old, oldInfo, bytes, stillCurrent) : otherwise;
  };

  std::string temporary;
  FileDescriptor fresh = createTemporary(folder, at.name, temporary);
  if (!fresh.valid()) return inPlaceOr(noTemporary(at.name, errno));
  if (!exists) {
    shareWithFoldersGroup(fresh.get(), place);
  } else if (!old.valid()) {
    giveWhatCanBeGiven(fresh.get(), oldInfo, place);
  } else if (!takeOverAttributes(fresh.get(), oldInfo)) {
    fresh.reset();
    ::unlinkat(folder, temporary.c_str(), 0);
    return writeInPlace(old, oldInfo, bytes, stillCurrent);
  }

  if (!fillTemporary(fresh, bytes)) {
    const int error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    // 94 bytes more do not fit, but the old file's own room does.
    return diskFull(error) ? inPlaceOr(FileOutcome::failed(error)) : FileOutcome::failed(error);
  }
  if (stillCurrent && !stillCurrent()) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return FileOutcome::refused(kChangedMeanwhile);
  }
  if (::renameat(folder, temporary.c_str(), folder, at.name.c_str()) == 0) return flushedFolder(at);
  const int error = errno;
  ::unlinkat(folder, temporary.c_str(), 0);
  // A sticky folder lets no one rename over another's file; the file itself may be open.
  if (exists && error == EPERM && (place.st_mode & S_ISVTX))
    return inPlaceOr(FileOutcome::refused(kStickyReason));
  if (exists && (error == EPERM || error == EACCES)) return inPlaceOr(FileOutcome::failed(error));
  return FileOutcome::failed(error);
}

FileOutcome makeSharedFile(const FileInFolder& at, std::span<const uint8_t> bytes) {
  const int folder = at.folder.get();
  struct stat place {};
  if (::fstat(folder, &place) != 0) return FileOutcome::failed(errno);
  removeStaleTemporaries(at, place);
  std::string temporary;
  FileDescriptor fresh = createTemporary(folder, at.name, temporary);
  if (!fresh.valid()) return noTemporary(at.name, errno);
  shareWithFoldersGroup(fresh.get(), place);
  if (!fillTemporary(fresh, bytes)) {
    const int error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    return FileOutcome::failed(error);
  }
  // Only where no file stands yet; a file system without that rename takes a second link,
  // which is as sure.
  bool made =
      ::renameat2(folder, temporary.c_str(), folder, at.name.c_str(), RENAME_NOREPLACE) == 0;
  int error = errno;
  if (!made && (error == EINVAL || error == ENOSYS || error == ENOTSUP)) {
    made = ::linkat(folder, temporary.c_str(), folder, at.name.c_str(), 0) == 0;
    error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
  } else if (!made) {
    ::unlinkat(folder, temporary.c_str(), 0);
  }
  if (made) return flushedFolder(at);
  return error == EEXIST ? FileOutcome::refused(kChangedMeanwhile) : FileOutcome::failed(error);
}
