// One save of a file other users and copies of the game share, from start to end: the lock
// taken or its absence decided, the file read, the caller's change applied to what was read,
// the result written, read back, and retried or given up within one wait of about a second.
// The one place that decides whether a save is sure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "files/FileOutcome.h"
#include "files/FolderWalk.h"

using FileBytes = std::vector<uint8_t>;

// The bytes the file should hold, given what it holds now (exists false for no file). A plain
// function of its arguments: a save that must go round again calls it again.
using FileChange = std::function<FileBytes(std::span<const uint8_t> now, bool exists)>;
// What the file holding after, right after the save, means: ok when the save's work is in it,
// else a refusal saying what another program left.
using ReadBackCheck = std::function<FileOutcome(std::span<const uint8_t> after, bool exists)>;

struct Rewrite {
  std::size_t readLimit;  // bytes read: enough to see a file longer than the change makes it
  FileChange change;
  ReadBackCheck check;
};

// replaced: the new bytes took the file's place (a later read may find them, sure or not).
// sure: and they stay, as far as any saver can tell: the save held the lock every saver takes,
// so no other save can have replaced them unseen, and read them back whole.
// bytes: what the file holds after the save, as this save wrote or found it; empty when it
// neither wrote nor read a file.
struct RewriteOutcome : FileOutcome {
  bool sure = false;
  FileBytes bytes;
};

// The whole save of the file at at (its folder already held by the walk).
RewriteOutcome rewriteSharedFile(const FileInFolder& at, const Rewrite& rewrite);
