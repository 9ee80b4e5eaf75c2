/*
 * Opens the picture archive, keeps its decoded index in memory, and reads a picture's pixels from
 * the still open file each time one is requested. GetPicture goes through LoadImageToSurface,
 * wraps the surface in a handle and enters that handle in two tables: g_pictureTable, by which
 * ReleasePicture recognises its own handles, and the smaller g_tracked, whose surfaces are
 * restored after a loss and freed by FreeImageArchive. An archive has to be opened before pictures
 * are requested; until then a request fails just as it does for a number out of range.
 */
#include "wargame/shell/image_archive.h"

#include <array>
#include <cstdio>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {

namespace {

constexpr const char* kArchiveName = "HFImages.pix";
constexpr uint32_t kArchiveErrorText = 7;
constexpr uint32_t kPictureErrorText = 30241;
constexpr uint32_t kMissingPictureText = 30012;
constexpr const char* kPictureErrorSource = "Tools\\TBX_Resource";
constexpr int kPictureErrorLine = 704;

// The file stays open beside its index because pixels are read on demand. A default-constructed
// value means closed.
struct ArchiveState {
  std::unique_ptr<GraphicsFile> file;
  uint64_t fileSize = 0;
  std::vector<ImageArchiveEntry> index;
};
ArchiveState g_archive;

// Null marks a free slot in both tables, so entries may have gaps between them.
std::array<Handle, kPictureTableSlots> g_pictureTable{};
std::array<Handle, kTrackedPictureSlots> g_tracked{};
// Equals the number of non-null slots in g_tracked; whatever fills or empties a slot there must
// adjust it too.
int g_trackedCount = 0;

template <size_t N>
bool Remove(std::array<Handle, N>& table, Handle handle) {
  // Clears the first match. A null handle would match a free slot and report success, so callers
  // rule out null beforehand.
  for (Handle& slot : table) {
    if (slot == handle) {
      slot = nullptr;
      return true;
    }
  }
  return false;
}

template <size_t N>
bool Insert(std::array<Handle, N>& table, Handle handle) {
  for (Handle& slot : table) {
    if (!slot) {
      slot = handle;
      return true;
    }
  }
  return false;
}

// A missing or damaged archive ends start-up.
[[noreturn]] void ArchiveFailure() { DisplayFatalErrorExit(DisplayResourceText(kArchiveErrorText)); }

// Text 30012 carries the picture line through its one "%s"; any other text
// is shown with the line after it, so the number is never lost.
std::string MissingPictureText(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "Picture:  %d", number);
  const std::string format = DisplayResourceText(kMissingPictureText);
  if (!IsSingleArgumentFormat(format, "", "s")) return format + " " + line;
  char text[600];
  std::snprintf(text, sizeof text, format.c_str(), line);
  return text;
}

}  // namespace

uint32_t ReadImageArchiveCount(std::span<const uint8_t, kImageArchiveHeaderSize> header) {
  plat::ByteReader r(header);
  r.Skip(8);
  return r.u32();
}

std::optional<std::vector<ImageArchiveEntry>> DecodeImageArchiveIndex(std::span<const uint8_t> bytes,
                                                                      uint32_t count) {
  // Dividing the size, instead of multiplying count by 48, keeps a huge count from wrapping. 100
  // bytes hold 2 entries, so a count of 3 gives nullopt.
  if (bytes.size() / kImageArchiveEntrySize < count) return std::nullopt;
  std::vector<ImageArchiveEntry> index(count);
  plat::ByteReader r(bytes);
  for (ImageArchiveEntry& e : index) {
    r.Skip(32);
    e.width = r.u32();
    e.height = r.u32();
    r.Skip(4);
    e.offset = r.u32();
  }
  if (!r.ok()) return std::nullopt;
  return index;
}

bool EntryFitsFile(const ImageArchiveEntry& e, uint64_t fileSize) {
  // The cast makes the product 64-bit. In 32 bits, 65536 by 32768 pixels of two bytes would wrap
  // to 0 and seem to fit.
  const uint64_t bytes = uint64_t(e.width) * e.height * 2;
  // The offset is compared first so that the subtraction cannot wrap. In a file of 1000 bytes, a
  // 10 by 10 picture needs 200, so offset 800 passes and 801 does not.
  return e.offset <= fileSize && bytes <= fileSize - e.offset;
}

int OpenImageArchiveFile(std::unique_ptr<GraphicsFile> file, uint64_t fileSize) {
  if (!file) ArchiveFailure();
  std::array<uint8_t, kImageArchiveHeaderSize> header{};
  if (!file->Seek(0) || !file->Read(header.data(), header.size())) ArchiveFailure();
  const uint32_t count = ReadImageArchiveCount(header);
  // The index must fit in the file before a byte of it is allocated.
  const uint64_t indexBytes = uint64_t(count) * kImageArchiveEntrySize;
  // The header size is tested first, since the subtraction would wrap for a shorter file. Two
  // entries need 96 bytes, so the file must have at least 108.
  if (fileSize < kImageArchiveHeaderSize || indexBytes > fileSize - kImageArchiveHeaderSize)
    ArchiveFailure();
  std::vector<uint8_t> bytes(indexBytes);
  // An archive of zero pictures skips this read and still counts as open.
  if (indexBytes != 0 && !file->Read(bytes.data(), bytes.size())) ArchiveFailure();
  auto index = DecodeImageArchiveIndex(bytes, count);
  if (!index) ArchiveFailure();
  // The shared state changes once every check has passed. If another archive was open, its file
  // object is destroyed by this assignment.
  g_archive.file = std::move(file);
  g_archive.fileSize = fileSize;
  g_archive.index = std::move(*index);
  return 1;
}

int OpenImageArchive() {
  SetUpDisplayDataFolders();
  uint64_t size = 0;
  std::unique_ptr<GraphicsFile> file = OpenGraphicsFile(kArchiveName, &size);
  return OpenImageArchiveFile(std::move(file), size);
}

bool IsImageArchiveOpen() { return g_archive.file != nullptr; }
uint32_t ImageArchiveCount() { return static_cast<uint32_t>(g_archive.index.size()); }

int LoadImageToSurface(int16_t number, SurfaceWrapper& wrapper) {
  // Only numbers the archive holds, with pixels inside the file, are read.
  if (!g_archive.file || number < 0 || static_cast<size_t>(number) >= g_archive.index.size()) return 0;
  const ImageArchiveEntry& e = g_archive.index[static_cast<size_t>(number)];
  // Both sides are held to kMaxSide before EntryFitsFile multiplies them.
  if (e.width == 0 || e.height == 0 || e.width > plat::Surface::kMaxSide ||
      e.height > plat::Surface::kMaxSide || !EntryFitsFile(e, g_archive.fileSize))
    return 0;
  if (!CreateOffscreenSurface(wrapper, static_cast<int>(e.width), static_cast<int>(e.height))) return 0;
  g_archive.file->Seek(e.offset);
  if (!LockSurface(wrapper)) return 0;
  const bool convert = !IsDisplay555();
  auto* row = reinterpret_cast<uint8_t*>(wrapper.pixels);
  // Rows are packed in the file but lie pitch bytes apart in the surface, so they are read one at
  // a time: a width of 101 reads 202 bytes, while row moves on by pitch.
  for (uint32_t y = 0; y < e.height; ++y, row += wrapper.pitch) {
    if (!g_archive.file->Read(row, size_t(e.width) * 2)) {
      UnlockSurface(wrapper);
      ReleaseSurface(wrapper);
      return 0;
    }
    if (convert) ConvertPixels555To565(reinterpret_cast<uint16_t*>(row), e.width);
  }
  UnlockSurface(wrapper);
  return 1;
}

PicHandle GetPicture(uint32_t kind, int16_t number) {
  if (kind != kPictureKind) return nullptr;
  auto picture = std::make_unique<Picture>();
  if (!LoadImageToSurface(number, picture->surface)) {
    DisplayErrorReport(DisplayResourceText(kPictureErrorText), kPictureErrorSource, kPictureErrorLine, 1);
    return nullptr;
  }
  picture->pictureSize = 0;
  int width = 0, height = 0;
  GetSurfaceSize(picture->surface, &width, &height);
  picture->frame = {0, 0, width, height};
  PicHandle handle = NewHandleFor(std::move(picture));
  // Once all 16 slots are taken a new picture is still handed out, but restoring and
  // FreeImageArchive pass it by, and ReleasePicture is what frees it.
  if (g_trackedCount < kTrackedPictureSlots && Insert(g_tracked, handle)) ++g_trackedCount;
  Insert(g_pictureTable, handle);
  return handle;
}

PicHandle RequirePicture(int16_t number) {
  PicHandle handle = GetPicture(kPictureKind, number);
  if (!handle) DisplayFatalErrorExit(MissingPictureText(number));
  return handle;
}

void RestorePictureSurfaces() {
  for (Handle handle : g_tracked)
    if (Picture* picture = PictureOf(handle)) RestoreSurface(picture->surface);
}

int TrackedPictureCount() { return g_trackedCount; }

bool IsPictureTracked(PicHandle handle) {
  // Testing handle keeps a null argument from matching a free slot.
  for (Handle slot : g_tracked)
    if (handle && slot == handle) return true;
  return false;
}

bool ReleasePicture(Handle handle) {
  // Being in g_pictureTable is what makes a handle a picture here, so any other handle is left
  // untouched.
  if (!handle || !Remove(g_pictureTable, handle)) return false;
  if (Remove(g_tracked, handle)) --g_trackedCount;
  // Untracked pictures are freed too: nothing else would ever free them.
  if (Picture* picture = PictureOf(handle)) ReleaseSurface(picture->surface);
  DisposeHandle(handle);
  return true;
}

int FreeImageArchive() {
  for (Handle& slot : g_tracked) {
    if (!slot) continue;
    // Copied because slot is a reference and is cleared before the handle is last used.
    Handle handle = slot;
    if (Picture* picture = PictureOf(handle)) ReleaseSurface(picture->surface);
    slot = nullptr;
    --g_trackedCount;
    Remove(g_pictureTable, handle);
    DisposeHandle(handle);
  }
  // Destroys the file object and empties the index, so later loads return 0.
  g_archive = ArchiveState{};
  return 1;
}

void ReleaseDataFolders() { FreeDisplayDataFolders(); }

}  // namespace hf4
