// The file helpers every loader and saver of the battle and operation data
// uses: C-library style modes ("r", "rb", "wb", "w+"), item counts, whole
// lines, and the retries, warnings and shutdown the game puts around them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file.h"

namespace hf4 {

// One open data file. Text mode ("r", "w+" without "b") reads a carriage
// return before a line feed as nothing, as the data files were written with
// both; binary mode passes every byte through.
class GameFile {
 public:
  GameFile() = default;
  GameFile(const GameFile&) = delete;
  GameFile& operator=(const GameFile&) = delete;

  // Opens with a C-library mode: "r"/"rb" read an existing file, "w"/"wb"
  // create or empty one for writing, "w+" likewise for reading and writing,
  // "a"/"ab" append. False when it cannot be opened or the mode is unknown.
  bool Open(std::string_view path, std::string_view mode);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& path() const { return path_; }

  // Bytes read into `buffer` (short at the end of the file or on an error).
  size_t Read(void* buffer, size_t bytes);
  // Bytes written (0 when the write stored nothing).
  size_t Write(const void* buffer, size_t bytes);
  // The next character, or -1 at the end of the file or on an error.
  int GetChar();
  bool Flush();
  // Back to the start of the file, forgetting what was buffered.
  bool Rewind();
  bool AtEnd() const { return eof_; }

 private:
  int RawChar();
  bool Fill();

  plat::File file_;
  std::string path_;
  bool text_ = false;
  bool eof_ = false;
  std::vector<unsigned char> buffer_;
  size_t bufferPos_ = 0;
  int pending_ = -1;  // one character read ahead in text mode
};

using GameFilePtr = std::unique_ptr<GameFile>;

// Opens `path`, trying three times; after the third failure it shows the
// file-open warning with the path and shuts the program down, so it never
// hands back a file that is not open.
GameFilePtr OpenGameFile(std::string_view path, std::string_view mode);
void CloseGameFile(GameFilePtr& file);
// Items of `size` bytes read (fewer means failure to the callers).
size_t ReadGameFile(void* buffer, size_t size, size_t count, GameFile& file);
// Items written. A write that stores nothing is warned about (28804) and
// tried again; after the third failure the program shuts down.
size_t WriteGameFile(const void* buffer, size_t size, size_t count, GameFile& file);
// One line of at most n - 1 characters with its line feed, terminated; the
// buffer is empty at the end of the file or on an error. Returns the length.
int ReadTextLine(char* buffer, int n, GameFile& file);
// Characters up to a line feed or carriage return (neither stored) or the
// end of the file; at most n - 1 kept, terminated. Returns the length kept.
int ReadTextLineRaw(char* buffer, int n, GameFile& file);

// Message ids of the file helpers.
inline constexpr int kMsgWriteFailed = 28804;

}  // namespace hf4
