// The temporary files a save writes its new bytes into beside the file, named after the player so
// that no one else's names matter, and cleared once a killed save left them.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "files/FileDescriptor.h"
#include "files/FolderWalk.h"

// The names of a player's temporary files beside the file name: the player's uid and one of a
// few slots, so a save needs to look at no name but its own (a sticky folder may hold any number
// of names planted by others, which no one but their owner may remove).
inline constexpr int kTemporarySlots = 8;
std::string temporaryNameOf(const std::string& name, uid_t player, int slot);

// A new temporary of the player's own beside name in folder, its name in temporary; invalid
// with errno set when none can be made (EEXIST: every name of the player's is taken).
FileDescriptor createTemporary(int folder, const std::string& name, std::string& temporary);
// Clears what killed saves left beside the file (place: the folder's own stat).
void removeStaleTemporaries(const FileInFolder& at, const struct stat& place);
// Writes, flushes and closes the temporary; false with errno set when any of it failed.
bool fillTemporary(FileDescriptor& fresh, std::span<const uint8_t> bytes);
