// Writing a file on ground that other users of the machine may share: the walk to its folder,
// held open for the whole save, a lock on the file between copies of the game, and the replace
// through a temporary file of the save's own. Nothing here opens anything that can block.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "files/FileDescriptor.h"
#include "files/FileOutcome.h"
#include "files/FolderWalk.h"
#include "scores/FileLock.h"
#include "scores/Temporaries.h"

// A plain file with a write bit that this user may write. Only for choosing where the scores
// go: the save itself decides on descriptors.
bool playerMayWrite(const std::string& path);

// Walks to the folder holding the file path names (relative paths from the working folder),
// following trusted links only. With ownBelow (an absolute folder path lies in) every folder
// between it and the file must be the player's own; with makeFolders missing ones are made
// 0700, but only when ownBelow itself is the player's: no one makes folders in another's home.
// Without followLastLink, a link at the file's own name is where the walk ends: the caller
// refuses it.
FileOutcome walkToSharedFile(const std::string& path, const std::string& ownBelow, bool makeFolders,
                             FileInFolder& at, bool followLastLink = true);

// What the file holds now, its first into.size() bytes; got is 0 for a missing file. A file
// that is there but cannot be read (not a regular file, no permission, another program's
// lease) fails: it is not damaged, and must not be replaced by what this copy holds.
FileOutcome readSharedFile(const FileInFolder& at, std::span<uint8_t> into, std::size_t& got);

// A rewrite in place would change every other name of the file too.
inline constexpr const char* kHardLinkedReason =
    "the file has other names (hard links), which a save would change too";

// Asked just before the new bytes take the old file's place; false drops the replace, which
// then fails with kChangedMeanwhile.
using StillCurrent = std::function<bool()>;
inline constexpr const char* kChangedMeanwhile = "another save changed the file meanwhile";

// Replaces the file with bytes through a temporary file of its own in the same folder,
// flushed and renamed over it: a crash leaves the old file or the new one. The replaced file's
// group and read/write bits are kept; a new file in a group-writable folder is the group's
// (0664, the folder's group). Where the group cannot be kept, or the folder takes no new file
// (not even 94 bytes more on a full disk) or no rename over another's file (sticky), a writable
// file is rewritten in place; a file the player may not write is replaced by rename where the
// folder allows it, with the group and bits the player can give. A file the player froze (no
// write bit) is left alone silently; frozen by anyone else, it fails.
FileOutcome replaceSharedFile(const FileInFolder& at, std::span<const uint8_t> bytes,
                              const StillCurrent& stillCurrent = {});

// Makes the first file with bytes where there is none: a file another save made first is never
// replaced (that fails with kChangedMeanwhile), so two first saves cannot undo each other.
FileOutcome makeSharedFile(const FileInFolder& at, std::span<const uint8_t> bytes);

// The flush every replace waits for (fsync); tests put a stand-in here.
using SyncFunction = int (*)(int fd);
extern SyncFunction sharedFileSync;
