// HIGHSCORE.DAT: the 94-byte little-endian file image, its load, its save and the merge of
// a run's new entries into what other copies of the game saved meanwhile.
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scores/HighScoreFile.h"

#include "files/ReadFile.h"
#include "scores/RewriteSharedFile.h"

namespace {
// Bytes are put together by hand so the file is the same on any machine.
void putLittle16(uint8_t* at, int16_t value) {
  // The value's bits are taken as unsigned so a negative letter keeps its two's-complement
  // pattern: -2 becomes 0xFFFE and is stored as FE then FF.
  auto bits = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(bits & 0xFF);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

void putLittle32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The reverse of putLittle16: the bytes FE FF make 0xFFFE, which reads back as -2.
int16_t getLittle16(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

uint32_t getLittle32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{at[i]} << (8 * i);
  return value;
}

// The checksum fills the last four bytes. With 94 bytes it starts at offset 90, just after nine
// entries of ten bytes each.
constexpr std::size_t kChecksumOffset = kHighScoreFileBytes - 4;
}  // namespace

// Entries are laid out mode by mode and rank by rank. In each one the three letters sit at offsets
// 0, 2 and 4 and the score at 6. The checksum goes where the last entry ends.
HighScoreBytes encodeHighScores(const HighScoreTable& table) {
  HighScoreBytes bytes{};
  uint8_t* at = bytes.data();
  for (const auto& mode : table.entries) {
    for (const HighScoreEntry& entry : mode) {
      for (int k = 0; k < kLetters; ++k) putLittle16(at + 2 * k, entry.letters[k]);
      putLittle32(at + 6, entry.score);
      at += kHighScoreEntryBytes;
    }
  }
  putLittle32(at, highScoreChecksum(table));
  return bytes;
}

// The bytes are read into a scratch table, so a short buffer or a wrong checksum leaves the
// caller's table untouched.
bool decodeHighScores(const uint8_t* bytes, std::size_t size, HighScoreTable& table) {
  if (bytes == nullptr || size < kHighScoreFileBytes) return false;
  HighScoreTable read{};
  const uint8_t* at = bytes;
  for (auto& mode : read.entries) {
    for (HighScoreEntry& entry : mode) {
      for (int k = 0; k < kLetters; ++k) entry.letters[k] = getLittle16(at + 2 * k);
      entry.score = getLittle32(at + 6);
      at += kHighScoreEntryBytes;
    }
  }
  if (getLittle32(bytes + kChecksumOffset) != highScoreChecksum(read)) return false;
  table = read;
  return true;
}

// The walk, the read or the decode can each fail, and each gives false. A file shorter than 94
// bytes leaves got below the image size, and the decode refuses it.
bool loadHighScoresFrom(const char* path, HighScoreTable& table) {
  FileInFolder at;
  if (!walkToFile(AT_FDCWD, path, at)) return false;
  HighScoreBytes bytes{};
  std::size_t got = 0;
  return readFileStart(at, bytes, got) && decodeHighScores(bytes.data(), got, table);
}

// Nothing is read or merged here: whatever the file held is replaced by this table.
FileOutcome saveHighScoresTo(const char* path, const HighScoreTable& table) {
  FileInFolder at;
  if (FileOutcome walked = walkToFile(AT_FDCWD, path, at); !walked) return walked;
  return replaceSharedFile(at, encodeHighScores(table));
}

MergeOutcome mergeHighScoresInto(const char* path, HighScoreTable& table,
                                 std::span<const PlacedScore> placed) {
  FileInFolder at;
  if (FileOutcome walked = walkToFile(AT_FDCWD, path, at); !walked) return {walked};
  return mergeHighScoresAt(at, table, placed);
}

namespace {
// Mode is not compared: callers only match an entry against the row of its own mode.
bool sameEntry(const HighScoreEntry& entry, const PlacedScore& placed) {
  return entry.score == placed.score && entry.letters[0] == placed.letters[0] &&
         entry.letters[1] == placed.letters[1] && entry.letters[2] == placed.letters[2];
}

// The table with the entries put in by its ranking.
HighScoreTable withPlaced(HighScoreTable table, std::span<const PlacedScore> placed) {
  // Each placement can push lower entries down, so the order of placed matters. An entry that no
  // longer ranks gets rank -1 and is dropped.
  for (const PlacedScore& entry : placed) {
    const int rank = highScoreRank(table, entry.mode, entry.score);
    if (rank >= 0) placeHighScore(table, entry.mode, rank, entry.score, entry.letters);
  }
  return table;
}

std::string entries(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " new entry is" : " new entries are");
}
}  // namespace

std::vector<PlacedScore> missingEntries(const HighScoreTable& table,
                                        std::span<const PlacedScore> placed) {
  std::vector<PlacedScore> missing;
  // Each slot of the table may answer for only one placed entry. If 500 "ABC" is placed twice and
  // the table holds it once, the second one is missing, as long as it still ranks.
  bool matched[kModes][kRanks] = {};
  for (const PlacedScore& entry : placed) {
    if (entry.mode < 0 || entry.mode >= kModes) continue;
    bool found = false;
    for (int rank = 0; rank < kRanks && !found; ++rank) {
      if (!matched[entry.mode][rank] && sameEntry(table.entries[entry.mode][rank], entry))
        found = matched[entry.mode][rank] = true;
    }
    // An entry that is absent but outranked by better scores is rightly gone, so it is not counted
    // as missing.
    if (!found && highScoreRank(table, entry.mode, entry.score) >= 0) missing.push_back(entry);
  }
  return missing;
}

HighScoreTable mergedTable(std::span<const uint8_t> now, const HighScoreTable& inMemory,
                           std::span<const PlacedScore> earlier,
                           std::span<const PlacedScore> fresh) {
  HighScoreTable onDisk{};
  // A missing or damaged image means nothing on disk is kept: the table in memory, with this run's
  // entries already in it, is written as it stands.
  if (!decodeHighScores(now.data(), now.size(), onDisk)) return inMemory;
  // Entries of earlier are placed only where the file lacks them, while every fresh one is placed.
  // This keeps an earlier save that already wrote them from doubling them.
  std::vector<PlacedScore> toPlace = missingEntries(onDisk, earlier);
  toPlace.insert(toPlace.end(), fresh.begin(), fresh.end());
  return withPlaced(onDisk, toPlace);
}

FileOutcome checkedAfterSave(std::span<const uint8_t> after, bool exists,
                             std::span<const PlacedScore> placed) {
  HighScoreTable onDisk{};
  // The checks run in order: a removed file, then bytes that are no table, then the count of
  // entries the file lacks.
  if (!exists) return FileOutcome::refused("another program removed the file right after the save");
  if (!decodeHighScores(after.data(), after.size(), onDisk))
    return FileOutcome::refused(
        "another program wrote into the file at the same moment: it holds no score table now");
  if (std::size_t lost = missingEntries(onDisk, placed).size(); lost > 0)
    return FileOutcome::refused("another save replaced the file at the same moment; " +
                                entries(lost) + " not in it yet");
  return FileOutcome::ok();
}

MergeOutcome mergeHighScoresAt(const FileInFolder& at, HighScoreTable& table,
                               std::span<const PlacedScore> placed) {
  return mergeHighScoresAt(at, table, {}, placed);
}

// The table and its entries give the save only their pure parts: the merge of what the file
// holds, and the check of what it held right after.
MergeOutcome mergeHighScoresAt(const FileInFolder& at, HighScoreTable& table,
                               std::span<const PlacedScore> earlier,
                               std::span<const PlacedScore> fresh) {
  // The check after the save looks for both kinds of entry, so both lists are joined.
  std::vector<PlacedScore> placed(earlier.begin(), earlier.end());
  placed.insert(placed.end(), fresh.begin(), fresh.end());
  const HighScoreTable inMemory = table;
  // The file is read up to 95 bytes, and the merge lambda rebuilds the image from what was read.
  // The check lambda then judges the bytes found after the write.
  const Rewrite merge{
      kHighScoreFileBytes + 1,  // enough to see a longer file, which the save shortens
      [&](std::span<const uint8_t> now, bool) {
        const HighScoreBytes image = encodeHighScores(mergedTable(now, inMemory, earlier, fresh));
        return FileBytes(image.begin(), image.end());
      },
      [&](std::span<const uint8_t> after, bool exists) {
        return checkedAfterSave(after, exists, placed);
      }};
  const RewriteOutcome saved = rewriteSharedFile(at, merge);
  // When these bytes hold no table, the decode leaves the caller's table as it was.
  decodeHighScores(saved.bytes.data(), saved.bytes.size(), table);
  MergeOutcome outcome;
  // Only the FileOutcome part of the result is copied in; entriesSure is taken from the rewrite's
  // sure flag.
  static_cast<FileOutcome&>(outcome) = saved;
  outcome.entriesSure = saved.sure;
  return outcome;
}
