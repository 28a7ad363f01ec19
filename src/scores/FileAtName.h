// The score file's name as it stands: looked at through a handle that opens nothing, reopened
// through that very handle, and the plain writes and flushes every step of a save shares.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <span>

#include "files/FileDescriptor.h"
#include "files/FileOutcome.h"
#include "files/FolderWalk.h"

// Every open of the save: it never waits for a pipe's reader, a lease holder or a terminal.
inline constexpr int kNoWaiting = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
inline constexpr const char* kLeaseReason =
    "another program holds the file (a lease): try again later";
inline constexpr const char* kBecameLinkReason = "the file became a link while it was saved";

// The name as it stands; a missing file leaves seen invalid.
FileOutcome lookAt(const FileInFolder& at, FileDescriptor& seen, struct stat& info);
// Reopens the file seen through that very handle; errno tells a failure.
FileDescriptor reopen(const FileInFolder& at, const FileDescriptor& seen, int access);
// What an open of the name that failed with error means for the save.
FileOutcome notOpened(int error);

// Flushed (through sharedFileSync), or on a file system that has no flush.
bool flushed(int fd);
// All of bytes from the file's start; false with errno set.
bool writeAll(int fd, std::span<const uint8_t> bytes);
// The folder reopened to be listed or flushed; invalid when the player may only pass through
// it (a group's write-only folder), which still takes a new file.
FileDescriptor listable(const FileDescriptor& folder);
