// model3di: writes and prints the shooter's "3DI" model files.
//   model3di build DESC.txt OUT.3di
//   model3di dump FILE.3di
//   model3di cache FILE.3di [--scheme N]
// The description's lines are listed in docs/ks2-formats.md; the dump
// prints every field the reader takes from the file; `cache` loads the
// model as the program's model cache does (from the file's folder, in one
// colour scheme) and prints the kept textures, which of them share a block,
// how each material was bound and the integrity check's answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/system/file.h"
#include "tools/lib/model3di_writer.h"

namespace {

// Makes the file's folder the current one and asks the cache for the model by its bare name, then
// prints from the cache's own tables. Returns 1 when the model does not load and also when it
// loads but the integrity check reports a problem, so the exit code can serve as a test.
int Cache(const std::string& path, int scheme) {
  const size_t slash = path.find_last_of('/');
  // "a/b/tank.3di" splits into the folder "a/b/" and the name "tank.3di"; a path without a slash
  // uses the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched in the name alone, so a dot in a folder's name does not count. The last dot is the
  // one cut at: "tank.v2.3di" becomes "tank.v2". A name without a dot is refused.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || !plat::SetCurrentFolder(folder)) {
    std::fprintf(stderr, "model3di: cannot open %s\n", path.c_str());
    return 1;
  }
  name.resize(dot);
  ks2::file_Init();
  ks2::file_SetPreferDisk(1);
  ks2::model_Init();
  // Sharing and the colour scheme are set after model_Init and before the load, so that the model
  // is loaded under them.
  ks2::model_SetTextureSharing(1);
  ks2::model_SetColorScheme(scheme);
  int loaded = 0;
  const ks2::Model* model = ks2::model_FindOrLoad(name.c_str(), 0, &loaded);
  if (!model) {
    std::fprintf(stderr, "model3di: %s: the cache loads no model from it\n", path.c_str());
    return 1;
  }
  // Has to come before the printing, since both the texture and the material lines show a mean
  // colour.
  ks2::model_ComputeMeanColours();
  const ks2::ModelCacheTables& c = ks2::model_Tables();
  // endTexture is one past the model's last texture, hence the - 1: 3 and 5 print as 3..4.
  std::printf("model %s scheme %d levels %d textures %d..%d\n", model->header.name, c.scheme,
              model->header.levelCount, model->header.firstTexture, model->header.endTexture - 1);
  for (int i = model->header.firstTexture; i < model->header.endTexture; ++i) {
    const ks2::CachedTexture& t = c.textures[size_t(i)];
    // The precision bounds the read, so a name that fills 12 characters needs no ending zero.
    std::printf("texture %d \"%.12s\" \"%.12s\" id %d flags 0x%02x %dx%d bytes %d mean 0x%08x", i, t.name,
                t.secondName, t.id, t.flags, t.width, t.height, t.byteCount, t.meanColour);
    // The search starts at texture 0 of the whole cache, not at this model's first one, and
    // compares the pixel pointers. It names the lowest-numbered texture with the same block, and
    // adds nothing when no earlier one has it.
    if (t.flags & ks2::kTextureShared)
      for (int j = 0; j < i; ++j)
        if (c.textures[size_t(j)].pixels == t.pixels) {
          std::printf(" shares the block of texture %d", j);
          break;
        }
    std::printf("\n");
  }
  for (int level = 0; level < ks2::kModelMaxLevels; ++level) {
    const ks2::Mesh* m = model->levels[level];
    // An empty level is skipped but still counts, so the printed number is the slot in the model.
    if (!m) continue;
    std::printf("level %d \"%s\" materials %zu\n", level, m->name, m->materials.size());
    for (size_t k = 0; k < m->materials.size(); ++k) {
      const ks2::Material& mat = m->materials[k];
      std::printf("  material %zu \"%.16s\" flags 0x%x ", k, mat.name, mat.flags);
      // The order decides what is reported: a hidden material is shown as hidden even if it has
      // pixels, 32-bit pixels come before 8-bit ones, and a material with neither is a plain
      // colour. Sizes are kept as powers of two, so a log2 of 6 prints as 64.
      if (mat.flags & ks2::kMaterialHidden)
        std::printf("hidden");
      else if (mat.pixels32)
        std::printf("32-bit texture %d %dx%d", mat.textureIndex, 1 << mat.log2Width, 1 << mat.log2Height);
      else if (mat.pixels)
        std::printf("%s texture %d %dx%d", (mat.flags & ks2::kMaterial32Bit) ? "index-alpha" : "8-bit",
                    mat.textureIndex, 1 << mat.log2Width, 1 << mat.log2Height);
      else
        std::printf("colour");
      std::printf(" mean 0x%08x alpha %d\n", mat.meanColour, mat.alpha);
    }
  }
  // Null means no problem was found. The text is printed before model_FreeAll, and after that only
  // the pointer's being null or not is used.
  const char* problem = ks2::modelbin_IntegrityCheck();
  std::printf("integrity: %s\n", problem ? problem : "sound");
  ks2::model_FreeAll();
  return problem ? 1 : 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when the work fails, 2 for wrong arguments. `cache` is handled
// first because it finds the file itself, while build and dump share the reading below.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "cache" && (argc == 3 || (argc == 5 && std::strcmp(argv[3], "--scheme") == 0))) {
    char* end = nullptr;
    const long scheme = argc == 5 ? std::strtol(argv[4], &end, 10) : 0;
    // `end` is set only when a scheme was given, so argc is tested before it is followed. Text
    // after the number, as in "2x", is refused.
    if (argc == 5 && (*end || scheme < 0 || scheme > 3)) {
      std::fprintf(stderr, "model3di: the scheme is 0..3\n");
      return 2;
    }
    return Cache(argv[2], int(scheme));
  }
  if (!((mode == "build" && argc == 4) || (mode == "dump" && argc == 3))) {
    std::fprintf(stderr,
                 "usage: model3di build DESC.txt OUT.3di | model3di dump FILE.3di | "
                 "model3di cache FILE.3di [--scheme N]\n");
    return 2;
  }
  auto source = plat::ReadWholeFile(argv[2]);
  if (!source) {
    std::fprintf(stderr, "model3di: cannot read %s: %s\n", argv[2], plat::LastErrorText().c_str());
    return 1;
  }
  ks2::ModelFile model;
  std::string error;
  if (mode == "dump") {
    if (!ks2::model_Read3di(*source, &model, &error)) {
      std::fprintf(stderr, "model3di: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(demo::Dump3di(model).c_str(), stdout);
    return 0;
  }
  if (!demo::ParseModelDescription(std::string(source->begin(), source->end()), &model, &error)) {
    std::fprintf(stderr, "model3di: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  // Reached only once the whole description has parsed, so an error in it leaves an existing
  // output file as it was.
  if (!plat::WriteFileAtomic(argv[3], demo::Write3di(model))) {
    std::fprintf(stderr, "model3di: cannot write %s: %s\n", argv[3], plat::LastErrorText().c_str());
    return 1;
  }
  return 0;
}
