// The run's entries no save is sure of yet (its own new ones and those kept by earlier runs),
// and what the start's walk reached: the state the game's load, saves and keeping share.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "scores/HighScoreFile.h"
#include "scores/HighScoreLocation.h"

class RunScores {
 public:
  // A new entry of this run.
  void placed(const PlacedScore& entry);
  // Entries an earlier run (or another copy) kept in the player's folder.
  void tookKept(std::span<const PlacedScore> kept);

  // Every entry no save is sure of, each marked whether a save that wrote may hold it.
  const std::vector<PlacedScore>& unsaved() const { return entries; }
  // Those a save that wrote the file carried: the file may hold them already.
  std::vector<PlacedScore> mayBeIn() const;
  // Those no save has written anywhere: each is placed, even beside an equal one.
  std::vector<PlacedScore> fresh() const;

  // A save carried every entry; wrote: its bytes took the file's place.
  void carried(bool wrote);
  // A sure save holds every entry: none is left to carry.
  void allSaved();
  // Every entry is in the player's kept record now; how many of this run's were not before.
  std::size_t kept();
  // This run's entries not in the kept record yet.
  std::size_t newSinceKept() const;

  std::optional<HighScoreLocation> location;  // taken afresh at each start
  bool keptMayExist = false;  // a kept record may hold entries: a sure save releases them
  // The start's walk reached the save's folder: saves stay in it. A save before any load walks
  // afresh each time, from wherever the program then is.
  bool folderHeld = false;

 private:
  std::vector<PlacedScore> entries;
  std::vector<bool> inKeptRecord;  // beside entries
};
