/*
 * Reads data files through a small buffer, writes them directly, and in text mode joins a carriage
 * return and line feed into one line feed. Character reads go from GetChar through RawChar to
 * Fill, while binary block reads empty the buffer and then use the file itself. The buffer, its
 * position and one pending character tell how far the reader has got, so Write and Rewind settle
 * them before they move the file position. The free functions add item counts, line reading,
 * retries and the shutdown after repeated failure.
 */
#include "wargame/battle_data/game_files.h"

#include <algorithm>
#include <cstring>

#include "wargame/battle_data/shell_links.h"

namespace hf4 {

namespace {
constexpr size_t kBufferSize = 4096;
constexpr int kAttempts = 3;
}  // namespace

bool GameFile::Open(std::string_view path, std::string_view mode) {
  Close();
  if (mode.empty()) return false;
  plat::File::Mode how;
  // The plus matters only for 'r'; 'w' uses Create with or without it.
  const bool plus = mode.find('+') != std::string_view::npos;
  switch (mode[0]) {
    case 'r': how = plus ? plat::File::Mode::ReadWrite : plat::File::Mode::Read; break;
    case 'w': how = plat::File::Mode::Create; break;
    case 'a': how = plat::File::Mode::Append; break;
    default: return false;
  }
  if (!file_.Open(path, how)) return false;
  path_ = std::string(path);
  text_ = mode.find('b') == std::string_view::npos;
  eof_ = false;
  buffer_.clear();
  bufferPos_ = 0;
  pending_ = -1;
  return true;
}

void GameFile::Close() {
  file_.Close();
  buffer_.clear();
  bufferPos_ = 0;
  pending_ = -1;
  eof_ = false;
}

// An error and the end of the file are treated alike: both set eof_ and leave the buffer empty.
bool GameFile::Fill() {
  buffer_.resize(kBufferSize);
  const int64_t got = file_.Read(buffer_.data(), buffer_.size());
  if (got <= 0) {
    buffer_.clear();
    bufferPos_ = 0;
    eof_ = true;
    return false;
  }
  buffer_.resize(static_cast<size_t>(got));
  bufferPos_ = 0;
  return true;
}

int GameFile::RawChar() {
  if (bufferPos_ >= buffer_.size() && !Fill()) return -1;
  return buffer_[bufferPos_++];
}

int GameFile::GetChar() {
  if (!file_.IsOpen()) return -1;
  int c;
  if (pending_ >= 0) {
    c = pending_;
    pending_ = -1;
  } else {
    c = RawChar();
  }
  if (text_ && c == '\r') {
    const int next = RawChar();
    if (next == '\n') return '\n';
    // At the end of the file next is -1, which also means nothing pending, so the return is
    // delivered and the following call reports the end.
    pending_ = next;  // a lone carriage return stays a character
  }
  return c;
}

size_t GameFile::Read(void* buffer, size_t bytes) {
  if (!file_.IsOpen()) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    if (text_ || pending_ >= 0) {
      const int c = GetChar();
      if (c < 0) break;
      out[done++] = static_cast<unsigned char>(c);
      continue;
    }
    // Buffered bytes must go out first, because the file position already lies behind them.
    if (bufferPos_ < buffer_.size()) {
      const size_t n = std::min(bytes - done, buffer_.size() - bufferPos_);
      std::memcpy(out + done, buffer_.data() + bufferPos_, n);
      bufferPos_ += n;
      done += n;
      continue;
    }
    // Large binary reads go straight to the file.
    const int64_t got = file_.Read(out + done, bytes - done);
    if (got <= 0) {
      eof_ = true;
      break;
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t GameFile::Write(const void* buffer, size_t bytes) {
  if (!file_.IsOpen()) return 0;
  if (!buffer_.empty() || pending_ >= 0) {
    // Writing after reading continues where the reader stood.
    const int64_t unread = static_cast<int64_t>(buffer_.size() - bufferPos_) + (pending_ >= 0 ? 1 : 0);
    // With 4096 bytes buffered and 100 used, the file stands 3996 bytes past the reader; a pending
    // character adds one more.
    file_.Seek(-unread, plat::File::Origin::Current);
    buffer_.clear();
    bufferPos_ = 0;
    pending_ = -1;
  }
  const int64_t wrote = file_.Write(buffer, bytes);
  return wrote > 0 ? static_cast<size_t>(wrote) : 0;
}

// Write passes its bytes straight on, so this class holds no output, and the result only tells
// whether the file is open.
bool GameFile::Flush() { return file_.IsOpen(); }

bool GameFile::Rewind() {
  if (!file_.IsOpen()) return false;
  buffer_.clear();
  bufferPos_ = 0;
  pending_ = -1;
  eof_ = false;
  return file_.Seek(0, plat::File::Origin::Begin) == 0;
}

GameFilePtr OpenGameFile(std::string_view path, std::string_view mode) {
  auto file = std::make_unique<GameFile>();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (file->Open(path, mode)) return file;
  }
  MarkRunFailed();
  ReportFileOpenFailure(path, 1);
  ShutdownProgram();
  return nullptr;  // not reached: the shutdown ends the program
}

void CloseGameFile(GameFilePtr& file) { file.reset(); }

size_t ReadGameFile(void* buffer, size_t size, size_t count, GameFile& file) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  const size_t got = file.Read(buffer, size * count);
  // Only whole items count: 10 bytes with size 4 give 2, though the file has moved past all 10.
  return got / size;
}

size_t WriteGameFile(const void* buffer, size_t size, size_t count, GameFile& file) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  const size_t bytes = size * count;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const size_t wrote = file.Write(buffer, bytes);
    // One whole item is enough to end the retries, so callers must compare the count: 10 of 16
    // bytes with size 4 return 2.
    if (wrote >= size) return wrote / size;
    ShowWarning(GetResString(kMsgWriteFailed));
  }
  MarkRunFailed();
  ShutdownProgram();
  return 0;  // not reached
}

// A line that does not fit continues in the next call: with n = 5, "abcdef" comes as "abcd" and
// then "ef" with its line feed.
int ReadTextLine(char* buffer, int n, GameFile& file) {
  if (n <= 0) return 0;
  int len = 0;
  while (len < n - 1) {
    const int c = file.GetChar();
    if (c < 0) break;
    buffer[len++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (len == 0) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[len] = '\0';
  return len;
}

int ReadTextLineRaw(char* buffer, int n, GameFile& file) {
  if (n <= 0) return 0;
  int len = 0;
  for (;;) {
    const int c = file.GetChar();
    // In binary mode a carriage return and line feed end two lines, the second one empty.
    if (c < 0 || c == '\n' || c == '\r') break;
    // The rest of a long line is read and dropped, so the next call starts on a new line.
    if (len < n - 1) buffer[len++] = static_cast<char>(c);
  }
  buffer[len] = '\0';
  return len;
}

}  // namespace hf4
