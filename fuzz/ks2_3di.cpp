// "3DI" model files: the reader, then over each level the parts routine its
// class tag binds in the graphic function table, for objects in a few
// states (rotors slow and fast, palm stages, parts gone, steering); then the
// model cache's load of the same bytes, its checks and colour passes, and
// every level drawn once through the mesh pipeline, clipped and unclipped,
// into a small frame.
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/render/rast.h"
#include "shooter/render/view.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/world.h"

namespace {

// The parts routine's first parameter, whatever type names a level model.
template <typename R, typename Level, typename... Rest>
Level LevelArgument(R (*)(Level, Rest...));
using LevelPointer = decltype(LevelArgument(std::declval<ks2::PartsRoutine>()));

// A 64 x 64 view looking along +x from just behind the origin.
void SetUpView(std::vector<uint32_t>* colour, std::vector<uint32_t>* depth) {
  ks2::math_InitSineTable();
  ks2::rast_InitSpans();
  colour->assign(64 * 64, 0);
  depth->assign(64 * 64, 0xFFFFFFFFu);
  ks2::view_Setup(&ks2::view_Main,
                  ks2::view_CameraOverSurface(ks2::Placement{-3 << 16, 0, 1 << 15, 0, 0, 0},
                                              reinterpret_cast<uint8_t*>(colour->data()),
                                              reinterpret_cast<uint8_t*>(depth->data()), 64, 64, 64 * 4, 90));
  ks2::rast_BeginFrame(&ks2::view_Main, 0x10000, 0, 0, 0);
}

void DrawThroughTheCache(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> colour, depth;
  SetUpView(&colour, &depth);
  ks2::model_FreeAll();
  ks2::model_SetTextureSharing(1);
  ks2::Model model;
  if (!ks2::model_LoadBytes(&model, std::span(data, size), "fuzz.3di", 1)) return;
  ks2::modelbin_IntegrityCheck();
  ks2::model_CorrectColours();
  ks2::model_ComputeMeanColours();
  ks2::model_RegisterHardwareTextures();
  ks2::mesh_BeginFrame(ks2::Vec3{-0xB505, 0, 0xB505}, 0x8CCD, 0x8000);
  std::vector<ks2::Mat34> matrices(ks2::kMeshMaxParts);
  for (ks2::Mat34& m : matrices) m = ks2::view_Main.matrix;
  for (int32_t clip : {0, ks2::kClipInside}) {
    ks2::mesh_AnimSlots.fill(clip ? 1000 : -7);  // frames past either end of every animation
    for (const ks2::Mesh* mesh : model.levels) {
      if (!mesh) continue;
      for (int k = 0; k < mesh->PartCount(); ++k) ks2::model_DrawMesh(*mesh, mesh->parts[size_t(k)], matrices, clip, k);
    }
  }
  ks2::mesh_FlushSorted();
  ks2::mesh_ClearAnimSlots();
  ks2::model_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ks2::ModelFile model;
  if (!ks2::model_Read3di(std::span(data, size), &model)) return 0;
  static constexpr int32_t kAux0[] = {0, 0xBFFFFFF, 0xC000000, 1, 2, 16, 17, 32};
  for (int level = 0; level < model.record.levelCount; ++level) {
    ks2::Mesh& mesh = model.levels[size_t(level)];
    const ks2::PartsRoutine parts = ks2::FindGraphicParts(model.record.ClassCode(level));
    if (!parts) continue;
    for (int32_t aux0 : kAux0) {
      ks2::DCB object{};
      object.aux[0] = aux0;
      object.aux[1] = aux0 * 3;
      object.aux[2] = aux0 ^ 0x5A5A5A5A;
      object.weapon = aux0 << 4;
      object.partsGone = uint32_t(aux0) * 0x9E3779B9u;
      object.heading = uint32_t(aux0) << 3;
      parts(reinterpret_cast<LevelPointer>(&mesh), &object, 0);
    }
  }
  DrawThroughTheCache(data, size);
  return 0;
}
