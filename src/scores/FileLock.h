// The lock between copies of the game, taken on the score file itself.
#pragma once
#include <sys/types.h>

#include "files/FileDescriptor.h"
#include "files/FileOutcome.h"
#include "files/FolderWalk.h"

// An exclusive lock between copies of the game, taken on the score file itself: every player
// who may write the file can open it (to read, or only to write), whatever the folder lets them
// list. A save replaces the file by renaming another over it, so the lock stands for the file
// only while that file is still in place: it is checked once taken, and a waiter that wakes on a
// replaced file takes the new one. It goes with the object or with a holder that dies.
class FileLock {
 public:
  enum class State {
    Held,
    Missing,   // no file to lock: the first one is made with makeSharedFile, then locked
    Lockless,  // no one can lock this file (a file system without locks, a file the player
               // may not open): a save may go on, but never knows what it wrote stays
    Busy,      // held by another for longer than any save takes: a stuck or hostile holder
    Failed,    // the name is no file to save (a pipe, a lease, a folder): outcome says why
  };

  // Tries, looking again at the name between tries, for as many pauses as waitsLeft allows;
  // every try after the first takes one of them, here and in each retake.
  FileLock(const FileInFolder& at, int& waitsLeft);
  // Lets go of the file and takes whatever file is in place now.
  void retake();
  State state() const { return now; }
  bool held() const { return now == State::Held; }
  // Why it is not held, for Busy and Failed.
  const FileOutcome& outcome() const { return why; }
  // True while the locked file is the one the name stands for.
  bool stillInPlace() const;

 private:
  const FileInFolder& at;
  int& waitsLeft;
  FileDescriptor file;
  dev_t device = 0;
  ino_t inode = 0;
  State now = State::Missing;
  FileOutcome why;
};
inline constexpr const char* kLockHeldReason =
    "another program holds the file's lock: try again later";
// The pauses of 10 ms a whole save may wait for the lock, however often it is let go and taken
// again: about a second.
inline constexpr int kLockWaits = 100;

// Called between tries while another holds the lock (a short sleep); tests put a stand-in here.
using LockWaitFunction = void (*)();
extern LockWaitFunction sharedFileLockWait;
