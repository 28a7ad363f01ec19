// Entries a save could not be sure of, kept in a small file of the player's own data folder
// until a later save can put them into the shared table. Never a HIGHSCORE.DAT: its own name,
// its own tag and checksum, so neither file is ever read as the other.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/FileOutcome.h"
#include "files/FolderWalk.h"
#include "scores/HighScoreFile.h"

inline constexpr const char* kKeptScoresFile = "kept-scores";
inline constexpr const char* kDamagedKept = "damaged";

// The walk to the record: as to a score file of the player's own, but a link at its name is
// never followed (reading it refuses it).
FileOutcome walkToKeptScores(const std::string& path, const std::string& ownBelow, bool makeFolders,
                             FileInFolder& at);

// Only the best kRanks of each mode can ever rank in a table, so no more are kept.
std::vector<PlacedScore> bestPerMode(std::span<const PlacedScore> entries);
std::vector<uint8_t> encodeKeptScores(std::span<const PlacedScore> entries);
// False for anything but a whole, untouched record; entries is then left alone.
bool decodeKeptScores(std::span<const uint8_t> bytes, std::vector<PlacedScore>& entries);

// Places those of entries the table lacks, by its own ranking.
void placeMissing(HighScoreTable& table, std::span<const PlacedScore> entries);

// The kept entries at the name in its folder; a missing file holds none. Only the player's own
// record, a plain file (not a link) in a folder no one else may write, is read: anything else
// may be anyone's, and is refused, never written nor removed.
FileOutcome readKeptScores(const FileInFolder& at, std::vector<PlacedScore>& entries);
// Adds entries to those kept there (a second copy of the game may have kept its own).
FileOutcome keepScores(const FileInFolder& at, std::span<const PlacedScore> entries);
// Drops the kept entries the table, now surely on disk, holds or outranks; the file goes with
// the last of them.
FileOutcome releaseKeptScores(const FileInFolder& at, const HighScoreTable& table);
