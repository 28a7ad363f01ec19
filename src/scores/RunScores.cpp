// The run's unsaved entries and what becomes of them at each save and keep.
#include "scores/RunScores.h"

#include <algorithm>

void RunScores::placed(const PlacedScore& entry) {
  entries.push_back(entry);
  entries.back().mayBeInFile = false;
  inKeptRecord.push_back(false);
}

void RunScores::tookKept(std::span<const PlacedScore> kept) {
  // A kept entry may be in the file already: another copy of the player's game may have taken
  // the same record at its start and saved it.
  for (PlacedScore entry : kept) {
    entry.mayBeInFile = true;
    entries.push_back(entry);
  }
  inKeptRecord.resize(entries.size(), true);
}

std::vector<PlacedScore> RunScores::mayBeIn() const {
  std::vector<PlacedScore> some;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(some),
               [](const PlacedScore& entry) { return entry.mayBeInFile; });
  return some;
}

std::vector<PlacedScore> RunScores::fresh() const {
  std::vector<PlacedScore> some;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(some),
               [](const PlacedScore& entry) { return !entry.mayBeInFile; });
  return some;
}

void RunScores::carried(bool wrote) {
  if (!wrote) return;
  for (PlacedScore& entry : entries) entry.mayBeInFile = true;
}

void RunScores::allSaved() {
  entries.clear();
  inKeptRecord.clear();
}

std::size_t RunScores::kept() {
  const std::size_t added = newSinceKept();
  std::fill(inKeptRecord.begin(), inKeptRecord.end(), true);
  return added;
}

std::size_t RunScores::newSinceKept() const {
  return std::size_t(std::count(inKeptRecord.begin(), inKeptRecord.end(), false));
}
