// The read-modify-write of a shared file: every step of a save in one place, under one wait.
#include "scores/RewriteSharedFile.h"

#include <utility>

#include "scores/SharedFile.h"

namespace {
// Rounds of a save whose file was made or replaced by another meanwhile; each one is another
// save's progress, so a few suffice. All of them share the one wait for the lock.
constexpr int kRounds = 5;
// No save of the game's replaces a file it holds the lock of: another program keeps doing it.
constexpr const char* kReplacedEachTime =
    "another program replaced the file each time this save was about to write it";

RewriteOutcome with(const FileOutcome& outcome, FileBytes bytes = {}, bool sure = false) {
  RewriteOutcome result;
  static_cast<FileOutcome&>(result) = outcome;
  result.bytes = std::move(bytes);
  result.sure = sure && outcome.done;
  return result;
}

// What the file holds now, up to limit bytes; exists false for no file.
FileOutcome readNow(const FileInFolder& at, std::size_t limit, FileBytes& bytes, bool& exists) {
  bytes.assign(limit, 0);
  std::size_t got = 0;
  const FileOutcome read = readSharedFile(at, bytes, got);
  bytes.resize(read ? got : 0);
  exists = read && got > 0;
  return read;
}

// Reads the file right after this save's bytes took its place, and says what it saw.
FileOutcome readBack(const FileInFolder& at, const Rewrite& rewrite) {
  FileBytes after;
  bool exists = false;
  if (FileOutcome read = readNow(at, rewrite.readLimit, after, exists); !read)
    return FileOutcome::refused("another program changed the file right after the save: " +
                                read.reason);
  return rewrite.check(after, exists);
}

// After this save's bytes took the file's place: flushed or not, read back or not.
RewriteOutcome written(const FileInFolder& at, const Rewrite& rewrite, const FileOutcome& saved,
                       FileBytes bytes, bool locked) {
  if (!saved) return with(saved, std::move(bytes));
  FileOutcome checked = readBack(at, rewrite);
  checked.replaced = true;
  return with(checked, std::move(bytes), locked);
}
}  // namespace

// Every save takes the lock on the file in place, so between its read and its replace no other
// save can come; a file made or replaced by someone who did not take it sends the save round
// again. Where the lock stays another's past the one wait, the save writes nothing: its write
// could undo a locked save that was already told its entries were in. Where no one can lock
// the file, the save does its best without, and is never sure.
RewriteOutcome rewriteSharedFile(const FileInFolder& at, const Rewrite& rewrite) {
  int waitsLeft = kLockWaits;
  FileLock lock(at, waitsLeft);
  for (int round = 0; round < kRounds; ++round) {
    if (lock.state() == FileLock::State::Busy || lock.state() == FileLock::State::Failed)
      return with(lock.outcome());
    if (lock.state() == FileLock::State::Missing) {
      // The first file: whoever makes it first, every later save merges into it under the lock.
      FileBytes first = rewrite.change({}, false);
      const FileOutcome made = makeSharedFile(at, first);
      if (made) {
        lock.retake();
        return written(at, rewrite, made, std::move(first), lock.held());
      }
      if (made.reason != kChangedMeanwhile) return with(made);
      lock.retake();
      continue;
    }

    FileBytes before;
    bool exists = false;
    if (FileOutcome read = readNow(at, rewrite.readLimit, before, exists); !read) return with(read);
    FileBytes next = rewrite.change(before, exists);
    // The file already says exactly this: writing it again could only undo another's save.
    if (exists && next == before) return with(FileOutcome::ok(), std::move(next), lock.held());
    auto inPlace = [&] { return lock.stillInPlace(); };
    auto unchanged = [&] {
      FileBytes now;
      bool still = false;
      return readNow(at, rewrite.readLimit, now, still) && still == exists && now == before;
    };
    const FileOutcome saved =
        replaceSharedFile(at, next, lock.held() ? StillCurrent(inPlace) : StillCurrent(unchanged));
    if (!saved.replaced && saved.reason == kChangedMeanwhile) {
      lock.retake();
      continue;
    }
    if (!saved.replaced) return with(saved);
    return written(at, rewrite, saved, std::move(next), lock.held());
  }
  return with(FileOutcome::refused(kReplacedEachTime));
}
