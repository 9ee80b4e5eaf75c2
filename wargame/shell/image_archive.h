// The image archive "HFImages.pix" of the Graphics folder: numbered
// pictures of 5-5-5 pixels, each loaded on request into its own off-screen
// surface and handed out as a Picture handle.
//
// File layout (little-endian): a 12-byte header (two unused words, the
// picture count), then count entries of 48 bytes (32 unused, width, height,
// 4 unused, byte offset of the pixels), the pixels anywhere after: height
// rows of width uint16, top row first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_glue.h"

namespace hf4 {

constexpr uint32_t kPictureKind = 0x50494354;  // 'PICT'
constexpr size_t kImageArchiveHeaderSize = 12;
constexpr size_t kImageArchiveEntrySize = 48;
constexpr int kPictureTableSlots = 300;
constexpr int kTrackedPictureSlots = 16;

struct ImageArchiveEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t offset = 0;
};

// The picture count of a header; the index itself is checked separately.
uint32_t ReadImageArchiveCount(std::span<const uint8_t, kImageArchiveHeaderSize> header);
// Decodes an index of `count` entries; nullopt when the bytes do not hold it.
std::optional<std::vector<ImageArchiveEntry>> DecodeImageArchiveIndex(std::span<const uint8_t> bytes,
                                                                      uint32_t count);
// Whether an entry's pixels lie inside a file of `fileSize` bytes.
bool EntryFitsFile(const ImageArchiveEntry& entry, uint64_t fileSize);

// Opens the archive of the Graphics folder (after setting up the data
// folders); a missing, unreadable or damaged archive ends the program with
// text 7. 1 when open.
int OpenImageArchive();
// The same on a given file (tests, tools).
int OpenImageArchiveFile(std::unique_ptr<GraphicsFile> file, uint64_t fileSize);
bool IsImageArchiveOpen();
uint32_t ImageArchiveCount();

PicHandle GetPicture(uint32_t kind, int16_t number);
// Never null: a missing picture ends the program.
PicHandle RequirePicture(int16_t number);
// 1, or 0 when the number is not in the archive or its pixels cannot be read.
int LoadImageToSurface(int16_t number, SurfaceWrapper& wrapper);
void RestorePictureSurfaces();
// Pictures whose surfaces are restored after a loss and freed at shutdown.
int TrackedPictureCount();
bool IsPictureTracked(PicHandle handle);
// True for a picture handle: releases the picture. False for other handles.
bool ReleasePicture(Handle handle);
int FreeImageArchive();
void ReleaseDataFolders();

}  // namespace hf4
