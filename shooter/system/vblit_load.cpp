// The BMImage loaders over the file layer: each reads the whole file and
// hands the bytes to the decoding of its format.
#include <algorithm>
#include <new>
#include <vector>

#include "shooter/render/image.h"
#include "shooter/system/bmimage.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

// The loaders' messages go to the program's debug trace, which discards them.
void Trace(const char* text, const char* fileName = "") { stub_DoNothing("%s%s", text, fileName); }

// Reads the whole file of `size` bytes into `bytes`; false when it cannot
// be opened or comes short.
bool ReadWhole(const char* fileName, int32_t size, std::vector<uint8_t>& bytes) {
  if (file_OpenEx(fileName) < 0) return false;
  // The file is already open here, so a failed allocation has to close it before giving up; the
  // exception goes no further than this function.
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    file_Close();
    return false;
  }
  const int32_t got = file_Read(bytes.data(), size);
  file_Close();
  return got == size;
}

// Shared body of the two PCX loaders, which differ only in to32, handed on to the decoding. The
// picture is released before the names are checked, so even a call with a null name gives up the
// old picture.
int LoadPcx(const char* name, const char* fileName, BMImage* image, bool to32) {
  VBLIT_FREEIMAGE(image);
  if (!name || !fileName) {
    Trace("VBLIT_LOADPCX: 'name' or 'filename' is bad is NULL");
    return 0;
  }
  void* block = nullptr;
  int32_t size = 0;
  // Only the Read result hands over a block, so the three failing cases return with nothing to
  // free.
  switch (bmimage_ReadWhole(fileName, "{VMS}TempPcx", &block, &size)) {
    case WholeFileRead::NotOpened:
      Trace("VBLIT_LOADPCX: Unable to properly open ", fileName);
      return 0;
    case WholeFileRead::NoMemory:
      Trace("VBLIT_LOADPCX: Unable to alloc memory for pcx ", fileName);
      return 0;
    case WholeFileRead::Short:  // fails without a message
      return 0;
    case WholeFileRead::Read:
      break;
  }
  // The decoding reads straight from the block, so the block is freed only after the result is
  // held.
  const int result =
      bmimage_FromPcx(image, {static_cast<const uint8_t*>(block), static_cast<size_t>(size)}, fileName, to32);
  mem_FreeMem(block);
  return result;
}

}  // namespace

// On Read the caller owns *block and must release it with mem_FreeMem; on every other result
// *block stays null. *size is set from the file size in all cases, so it says nothing about
// success.
WholeFileRead bmimage_ReadWhole(const char* fileName, const char* tag, void** block, int32_t* size) {
  *block = nullptr;
  *size = file_FileSizeEx(fileName);
  if (*size < 0 || file_OpenEx(fileName) < 0) return WholeFileRead::NotOpened;
  // An empty file still asks for 1 byte, so a null pointer here means a failed allocation and not
  // a size of 0.
  void* bytes = mem_GetMemEx(*size > 0 ? static_cast<size_t>(*size) : 1, 4, 0, tag);
  if (!bytes) {
    file_Close();
    return WholeFileRead::NoMemory;
  }
  const int32_t got = file_Read(bytes, *size);
  file_Close();
  if (got != *size) {
    mem_FreeMem(bytes);
    return WholeFileRead::Short;
  }
  *block = bytes;
  return WholeFileRead::Read;
}

int VBLIT_LOADPCX(const char* name, const char* fileName, BMImage* image) {
  return LoadPcx(name, fileName, image, false);
}

int VBLIT_LOADPCX32(const char* name, const char* fileName, BMImage* image) {
  return LoadPcx(name, fileName, image, true);
}

int VBLIT_LOADTGA(const char* name, const char* fileName, BMImage* image) {
  VBLIT_FREEIMAGE(image);
  if (!name || !fileName) {
    Trace("VBLIT_LOADTGA: 'name' or 'filename' is bad is NULL");
    return 0;
  }
  if (file_FileSizeEx(fileName) < 0) {
    Trace("VBLIT_LOADTGA: Unable to properly open ", fileName);
    return 0;
  }
  TgaImage tga;
  // Cleared before the load because the failure path frees the record too, however far the load
  // got.
  image_ClearTga(&tga);
  if (image_LoadTga(&tga, fileName) != kImageLoaded) {
    image_FreeTga(&tga);
    Trace("VBLIT_LOADTGA: Unable to load file", fileName);
    return 0;
  }
  const size_t count = tga.pixelCount;
  // The picture gets its own block of 4 bytes a pixel, so 2048 pixels take 8192 bytes; a count of
  // 0 still asks for 4.
  auto* pixels = static_cast<uint32_t*>(mem_GetMemEx(count ? count * 4 : 4, 4, 0, bmimage_Tag(fileName)));
  if (!pixels) {
    image_FreeTga(&tga);
    Trace("VBLIT_LOADTGA: Unable to allocate memory for", fileName);
    return 0;
  }
  // The copy must come before image_FreeTga. The picture's fields are filled in only from here on,
  // when nothing can fail any more.
  std::copy(tga.pixels, tga.pixels + count, pixels);
  image->width = tga.width;
  image->height = tga.height;
  image->bits = 32;
  image->image = pixels;
  image_FreeTga(&tga);
  return 1;
}

int VBLIT_LOADJPG(const char* name, const char* fileName, BMImage* image) {
  VBLIT_FREEIMAGE(image);
  if (!name || !fileName) {
    Trace("VBLIT_LOADJPG: 'name' or 'filename' is NULL");
    return 0;
  }
  const int32_t size = file_FileSizeEx(fileName);
  if (size < 0) {
    Trace("VBLIT_LOADJPG: Unable to open file ", fileName);
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWhole(fileName, size, bytes)) return 0;
  // The decoder's own messages tell why a file is refused.
  return bmimage_FromJpg(image, bytes);
}

}  // namespace ks2
