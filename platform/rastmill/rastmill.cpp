// The hardware rasteriser library: the program's display driver 2, drawn by
// the graphics card through OpenGL. The program draws its sky, terrain and
// 2D layers in software, hands the finished colour and depth planes over
// through the surface locks, then sends its polygons as triangles and lines
// that are depth-tested against the handed-over depth; present reads the
// frame back and gives it to the program's display.
//
// The frame lives in an off-screen framebuffer of the mode's size whose
// rows run top row first (row 0 of the framebuffer is the picture's top
// row, so a read-back needs no flip) and whose red, green and blue slots
// hold the picture's blue, green and red, so that its bytes read back are
// the program's 0x00RRGGBB pixels as they lie in memory.
//
// What the program's words mean here (documented in docs/architecture.md):
// - vertex colour word: bits 24..31 the vertex alpha, bits 8..23 the 8.8
//   light (0xFF00 and above = full light); vertex depth x 20 is the depth
//   plane's unit; x and y in 1/128 pixels; u and v 16.16 (1.0 = a side).
// - coloured triangle flags: 0x80000 the destination times twice the
//   colour (night vision); 0x20000000 with 0x1 the destination times the
//   colour weighted by the vertex alpha (row tints); 0x20000 the colour
//   blended by the vertex alpha, with 0x1 as a layer on the surface just
//   drawn with the same corners (the plane's depth, drawn at equal depth:
//   fog over the water); otherwise opaque, lit, depth written;
//   0x10000000 neither tests nor writes depth (whole-view overlays).
// - texture format: 0x01000000 two-byte texels (palette index, alpha),
//   else 0x10000000 four-byte texels (blue, green, red, alpha), else
//   one-byte palette indices; 0x10000000 the texel alpha blends (depth is
//   written where it is above 127); low byte 8 only the texel alpha is read
//   and the colour is the modulation word; 0x200 the texture lies half
//   over what is behind it (water), with the depth of its plane at every
//   pixel (1 / depth interpolated), and writes depth; 0x20000 the texture
//   takes the vertex alpha when the call's format has bit 0x1.
// - settings: 49 the enabled features (0x01 depth test, 0x10 blending, 0x20
//   texturing); -1024 the depth bias in 1/1024 vertex units (nearer); (6, 1)
//   nearest-texel sampling with wrapping textures (other first values:
//   linear; second value 0: clamped); the fog colour fills a newly set mode.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "platform/rastmill/gl_context.h"
#include "shooter/system/rastmill.h"

namespace rastmill {

namespace {

using ks2::RastmillDescriptor;
using ks2::RastmillHost;
using ks2::RastmillSurface;
using ks2::RastmillTexture;
using ks2::RastmillVertex;

constexpr int kMaxSide = 4096;
constexpr int kMaxTextureLog2 = 12;
constexpr double kDepthScale = 20.0 / 4294967296.0;  // vertex depth to window depth

// Texture format bits.
constexpr uint32_t kTwoByteTexels = 0x01000000;
constexpr uint32_t kTexelAlpha = 0x10000000;
constexpr uint32_t kHalfOver = 0x200;
constexpr uint32_t kTakesVertexAlpha = 0x20000;
// Coloured-triangle flags.
constexpr uint32_t kModulate2x = 0x80000;
constexpr uint32_t kTint = 0x20000000;
constexpr uint32_t kOverlay = 0x10000000;
constexpr uint32_t kVertexAlpha = 0x20000;
// Feature bits of the 49 setting.
constexpr int32_t kFeatureDepth = 0x01, kFeatureBlend = 0x10, kFeatureTexture = 0x20;

struct GlVertex {
  float x, y, z, u, v;
  float r, g, b, a;
  float light;
  float inverseDepth;  // 1 / window depth: affine over the screen for a plane
};

enum Kind : int { kColoured = 0, kTextured = 1, kAlphaOnly = 2, kTintKind = 3 };
enum Blend : int { kOpaque = 0, kAlphaBlend, kMultiply, kTwiceDestination };

struct BatchState {
  int kind = kColoured;
  int blend = kOpaque;
  bool depthTest = true;
  bool depthWrite = true;
  bool twoPass = false;  // texel alpha: depth written only where it is above 127
  bool trueDepth = false;  // the plane's own depth at every pixel, not the vertices' affine blend
  bool onSurface = false;  // drawn where it lies at or before what is there
  bool lines = false;
  GLuint texture = 0;
  bool operator==(const BatchState&) const = default;
};

struct TextureKey {
  const void* pixels;
  const void* palette;
  uint32_t format;
  uint8_t log2Width, log2Height;
  bool operator<(const TextureKey& o) const {
    return std::tie(pixels, palette, format, log2Width, log2Height) <
           std::tie(o.pixels, o.palette, o.format, o.log2Width, o.log2Height);
  }
};

struct CachedTexture {
  GLuint id = 0;
  uint64_t hash = 0;
  bool registered = false;
  uint32_t checkedFrame = 0;
};

struct Library {
  RastmillHost host;
  GlApi api = GlApi::None;
  bool glTried = false, glReady = false;
  GLuint colourCopyProgram = 0, depthCopyProgram = 0;
  GLuint triangleProgram[2] = {};  // affine depth; the plane's true depth
  GLint kindLocation[2] = {-1, -1}, cutLocation[2] = {-1, -1};
  GLuint vao = 0, vbo = 0;
  int maxSide = 0;
  // The mode.
  int width = 0, height = 0;
  GLuint fbo = 0, colourTexture = 0, depthTexture = 0, colourUpload = 0, depthUpload = 0;
  std::vector<uint32_t> colour, depth;  // the surfaces as last locked or read back
  std::vector<uint32_t> colourAtLock, depthAtLock;  // what a lock handed out, to find what changed
  std::vector<float> depthRead;
  bool colourStale = false, depthStale = false;  // drawn since the last read-back
  bool colourLocked = false, depthLocked = false;
  bool depthUnread = false;  // drawn over but not read back (OpenGL ES): written back whole
  // Settings.
  int32_t features = kFeatureDepth | kFeatureBlend | kFeatureTexture;
  int32_t depthBias = 0;
  int32_t filter = 6, wrap = 1;
  uint32_t fogRgb = 0;
  const uint8_t* palette = nullptr;
  // The batch of triangles or lines waiting to be drawn in one call.
  std::vector<GlVertex> batch;
  BatchState batchState;
  std::map<TextureKey, CachedTexture> textures;
  uint32_t frame = 1;
};

Library& L() {
  // Kept until the process ends: no destructor runs after the driver's
  // own libraries are gone.
  static Library* library = new Library;
  return *library;
}

// --- Shaders -------------------------------------------------------------------

const char* const kTriangleVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
layout(location = 3) in float aLight;
layout(location = 4) in float aInverseDepth;
out vec2 vUv;
out vec4 vColour;
out float vLight;
out float vInverseDepth;
void main() {
  vUv = aUv;
  vColour = aColour;
  vLight = aLight;
  vInverseDepth = aInverseDepth;
  gl_Position = vec4(aPosition, 1.0);
})";

// Every vertex has w = 1, so the interpolation is affine in the screen, as
// the program's own triangles are (it subdivides near ones for perspective).
const char* const kTriangleFragment = R"(
uniform int uKind;
uniform int uCut;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColour;
in float vLight;
in float vInverseDepth;
out vec4 fragColour;
void main() {
#ifdef TRUE_DEPTH
  gl_FragDepth = min(1.0 / vInverseDepth, 1.0);
#endif
  vec4 c;
  if (uKind == 0) {
    c = vec4(vColour.rgb * vLight, vColour.a);
  } else if (uKind == 1) {
    vec4 t = texture(uTexture, vUv);
    c = vec4(t.rgb * vColour.rgb * vLight, t.a * vColour.a);
  } else if (uKind == 2) {
    c = vec4(vColour.rgb, texture(uTexture, vUv).a * vColour.a);
  } else {
    c = vec4(mix(vec3(1.0), vColour.rgb, vColour.a), 1.0);
  }
  if (uCut == 1 && c.a <= 0.5) discard;
  if (uCut == 2 && c.a > 0.5) discard;
  fragColour = c;
})";

// One triangle over the whole target.
const char* const kQuadVertex = R"(
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
})";

const char* const kColourCopyFragment = R"(
uniform sampler2D uSource;
out vec4 fragColour;
void main() { fragColour = texelFetch(uSource, ivec2(gl_FragCoord.xy), 0); })";

const char* const kDepthCopyFragment = R"(
uniform highp usampler2D uSource;
out vec4 fragColour;
void main() {
  uint d = texelFetch(uSource, ivec2(gl_FragCoord.xy), 0).r;
  gl_FragDepth = float(d) * (1.0 / 4294967296.0);
  fragColour = vec4(0.0);
})";

GLuint Compile(GLenum type, const char* body, const char* defines) {
  const char* header = L().api == GlApi::Core33 ? "#version 330 core\n"
                                                  : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
  const char* sources[3] = {header, defines, body};
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 3, sources, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint Link(const char* vertex, const char* fragment, const char* defines = "") {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, ""), fs = Compile(GL_FRAGMENT_SHADER, fragment, defines);
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return program;
}

// The context and the programs, made once; false when OpenGL cannot be had.
bool EnsureGl() {
  Library& g = L();
  if (g.glTried) {
    if (g.glReady) MakeContextCurrent();
    return g.glReady;
  }
  g.glTried = true;
  g.api = MakeContextCurrent();
  if (g.api == GlApi::None) return false;
  g.triangleProgram[0] = Link(kTriangleVertex, kTriangleFragment);
  g.triangleProgram[1] = Link(kTriangleVertex, kTriangleFragment, "#define TRUE_DEPTH 1\n");
  g.colourCopyProgram = Link(kQuadVertex, kColourCopyFragment);
  g.depthCopyProgram = Link(kQuadVertex, kDepthCopyFragment);
  if (!g.triangleProgram[0] || !g.triangleProgram[1] || !g.colourCopyProgram || !g.depthCopyProgram) return false;
  for (int k = 0; k < 2; ++k) {
    g.kindLocation[k] = glGetUniformLocation(g.triangleProgram[k], "uKind");
    g.cutLocation[k] = glGetUniformLocation(g.triangleProgram[k], "uCut");
    glUseProgram(g.triangleProgram[k]);
    glUniform1i(glGetUniformLocation(g.triangleProgram[k], "uTexture"), 0);
  }
  glUseProgram(g.colourCopyProgram);
  glUniform1i(glGetUniformLocation(g.colourCopyProgram, "uSource"), 0);
  glUseProgram(g.depthCopyProgram);
  glUniform1i(glGetUniformLocation(g.depthCopyProgram, "uSource"), 0);
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  const auto attribute = [](GLuint index, int count, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(GlVertex), reinterpret_cast<const void*>(offset));
  };
  attribute(0, 3, offsetof(GlVertex, x));
  attribute(1, 2, offsetof(GlVertex, u));
  attribute(2, 4, offsetof(GlVertex, r));
  attribute(3, 1, offsetof(GlVertex, light));
  attribute(4, 1, offsetof(GlVertex, inverseDepth));
  GLint textureSide = 0, viewport[2] = {};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSide);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  g.maxSide = std::min({kMaxSide, int(textureSide), int(viewport[0]), int(viewport[1])});
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  g.glReady = glGetError() == GL_NO_ERROR;
  return g.glReady;
}

// --- Drawing ---------------------------------------------------------------------

void ApplyState(const BatchState& s, int cut) {
  Library& g = L();
  const int k = s.trueDepth ? 1 : 0;
  glUseProgram(g.triangleProgram[k]);
  glUniform1i(g.kindLocation[k], s.kind);
  glUniform1i(g.cutLocation[k], cut);
  if (s.depthTest && (g.features & kFeatureDepth)) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(s.onSurface ? GL_LEQUAL : GL_LESS);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(s.depthWrite && cut != 2 ? GL_TRUE : GL_FALSE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  switch (s.blend) {
    case kOpaque:
      glDisable(GL_BLEND);
      break;
    case kAlphaBlend:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case kMultiply:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      break;
    case kTwiceDestination:
      glEnable(GL_BLEND);
      glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
      break;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.texture);
}

void Flush() {
  Library& g = L();
  if (g.batch.empty()) return;
  if (g.fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    glViewport(0, 0, g.width, g.height);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.batch.size() * sizeof(GlVertex)), g.batch.data(), GL_STREAM_DRAW);
    const GLenum mode = g.batchState.lines ? GL_LINES : GL_TRIANGLES;
    const GLsizei count = GLsizei(g.batch.size());
    if (g.batchState.twoPass) {
      ApplyState(g.batchState, 1);
      glDrawArrays(mode, 0, count);
      ApplyState(g.batchState, 2);
      glDrawArrays(mode, 0, count);
    } else {
      ApplyState(g.batchState, 0);
      glDrawArrays(mode, 0, count);
    }
    g.colourStale = g.depthStale = true;
  }
  g.batch.clear();
}

// The program's 0x00BBGGRR colour word as the framebuffer's (blue, green,
// red) slots.
void SetColour(GlVertex* v, uint32_t bgr, float alpha) {
  v->r = float((bgr >> 16) & 0xFF) / 255.0f;
  v->g = float((bgr >> 8) & 0xFF) / 255.0f;
  v->b = float(bgr & 0xFF) / 255.0f;
  v->a = alpha;
}

float VertexAlpha(const RastmillVertex& v) { return float(v.colour >> 24) / 255.0f; }
float VertexLight(const RastmillVertex& v) { return std::min(1.0f, float((v.colour >> 8) & 0xFFFF) / 65280.0f); }

GlVertex Position(const RastmillVertex& v, int64_t uBase, int64_t vBase) {
  const Library& g = L();
  GlVertex o{};
  o.x = float(double(v.x) / 128.0 * 2.0 / g.width - 1.0);
  o.y = float(double(v.y) / 128.0 * 2.0 / g.height - 1.0);
  const double depth = double(v.depth) + double(g.depthBias) / 1024.0;
  o.z = float(depth * kDepthScale * 2.0 - 1.0);
  o.inverseDepth = depth > 0 ? float(1.0 / (depth * kDepthScale)) : 1e30f;
  o.u = float(double(v.u - uBase) / 65536.0);
  o.v = float(double(v.v - vBase) / 65536.0);
  o.light = 1.0f;
  return o;
}

void Add(const BatchState& state, const GlVertex* vertices, int count) {
  Library& g = L();
  if (!g.fbo) return;
  if (!(state == g.batchState)) {
    Flush();
    g.batchState = state;
  }
  g.batch.insert(g.batch.end(), vertices, vertices + count);
}

// The whole-side offsets that keep a triangle's texture coordinates small
// (wrapping makes them equivalent).
void TextureBase(RastmillVertex* const* v, int64_t* uBase, int64_t* vBase) {
  const int64_t u = std::min({int64_t{v[0]->u}, int64_t{v[1]->u}, int64_t{v[2]->u}});
  const int64_t w = std::min({int64_t{v[0]->v}, int64_t{v[1]->v}, int64_t{v[2]->v}});
  *uBase = u >> 16 << 16;
  *vBase = w >> 16 << 16;
}

void ColouredTriangle(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, uint32_t colour, uint32_t flags,
                      uint32_t modulation) {
  Library& g = L();
  if (!g.fbo || !a || !b || !c) return;
  BatchState s;
  RastmillVertex* in[3] = {a, b, c};
  GlVertex out[3];
  const bool blending = (g.features & kFeatureBlend) != 0;
  const uint32_t modulated = ((((colour >> 16) & 0xFF) * ((modulation >> 16) & 0xFF) / 255) << 16) |
                             ((((colour >> 8) & 0xFF) * ((modulation >> 8) & 0xFF) / 255) << 8) |
                             ((colour & 0xFF) * (modulation & 0xFF) / 255);
  for (int i = 0; i < 3; ++i) {
    out[i] = Position(*in[i], 0, 0);
    if (flags & kModulate2x) {
      SetColour(&out[i], colour, 1.0f);
    } else if ((flags & kTint) && (flags & 0x1)) {
      SetColour(&out[i], colour, VertexAlpha(*in[i]));
    } else if (flags & kVertexAlpha) {
      SetColour(&out[i], modulated, VertexAlpha(*in[i]));
    } else {
      SetColour(&out[i], modulated, 1.0f);
      out[i].light = VertexLight(*in[i]);
    }
  }
  if (flags & kModulate2x) {
    s.blend = kTwiceDestination;
    s.depthWrite = false;
  } else if ((flags & kTint) && (flags & 0x1)) {
    s.kind = kTintKind;
    s.blend = kMultiply;
    s.depthWrite = false;
  } else if (flags & kVertexAlpha) {
    s.blend = kAlphaBlend;
    s.depthWrite = false;
    // A layer over the surface just drawn with the same corners (the fog
    // over the water): the same depths, so it lands on every pixel of it.
    s.trueDepth = s.onSurface = (flags & 0x1) != 0;
  }
  if (!blending && s.blend != kOpaque) return;  // a blend the features leave out draws nothing
  if (flags & kOverlay) s.depthTest = s.depthWrite = false;
  Add(s, out, 3);
}

void Line(RastmillVertex* a, RastmillVertex* b, uint32_t colour, uint32_t, uint32_t) {
  Library& g = L();
  if (!g.fbo || !a || !b) return;
  GlVertex out[2] = {Position(*a, 0, 0), Position(*b, 0, 0)};
  SetColour(&out[0], colour, VertexAlpha(*a));
  SetColour(&out[1], colour, VertexAlpha(*b));
  BatchState s;
  s.lines = true;
  s.blend = (g.features & kFeatureBlend) ? kAlphaBlend : kOpaque;
  s.depthWrite = false;
  Add(s, out, 2);
}

// --- Textures --------------------------------------------------------------------

int BytesPerTexel(uint32_t format) {
  if (format & kTwoByteTexels) return 2;
  if (format & kTexelAlpha) return 4;
  return 1;
}

uint64_t Hash(const uint8_t* bytes, size_t n, uint64_t h) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

size_t TexelBytes(const TextureKey& k) {
  return (size_t{1} << k.log2Width) * (size_t{1} << k.log2Height) * size_t(BytesPerTexel(k.format));
}

uint64_t ContentHash(const TextureKey& k) {
  uint64_t h = Hash(static_cast<const uint8_t*>(k.pixels), TexelBytes(k), 0xCBF29CE484222325ull);
  if (BytesPerTexel(k.format) != 4) h = Hash(static_cast<const uint8_t*>(k.palette), 768, h);
  return h;
}

// The texels as the framebuffer's (blue, green, red, alpha) bytes.
void Upload(const TextureKey& k, GLuint id) {
  const int w = 1 << k.log2Width, h = 1 << k.log2Height;
  const size_t texels = size_t(w) * size_t(h);
  const auto* src = static_cast<const uint8_t*>(k.pixels);
  const auto* pal = static_cast<const uint8_t*>(k.palette);
  std::vector<uint8_t> rgba;
  const uint8_t* data = src;
  const int bytes = BytesPerTexel(k.format);
  if (bytes != 4) {
    rgba.resize(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
      const uint8_t index = src[i * size_t(bytes)];
      rgba[i * 4] = pal[index * 3 + 2];
      rgba[i * 4 + 1] = pal[index * 3 + 1];
      rgba[i * 4 + 2] = pal[index * 3];
      rgba[i * 4 + 3] = bytes == 2 ? src[i * 2 + 1] : 255;
    }
    data = rgba.data();
  }
  const Library& g = L();
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
  const GLint filter = g.filter == 6 ? GL_NEAREST : GL_LINEAR;
  const GLint wrap = g.wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

bool KeyOf(const RastmillTexture* t, const uint8_t* palette, TextureKey* key) {
  if (!t || !t->pixels || t->log2Width > kMaxTextureLog2 || t->log2Height > kMaxTextureLog2) return false;
  const bool indexed = BytesPerTexel(t->format) != 4;
  if (indexed && !palette) return false;
  *key = TextureKey{t->pixels, indexed ? palette : nullptr, t->format, t->log2Width, t->log2Height};
  return true;
}

// The texture's OpenGL name: made on first use, and for a texture never
// registered its bytes are looked at again once a frame, since the program
// may have changed them in place.
GLuint TextureFor(const TextureKey& key, bool registering) {
  Library& g = L();
  auto [it, fresh] = g.textures.try_emplace(key);
  CachedTexture& c = it->second;
  if (fresh) glGenTextures(1, &c.id);
  const bool check = fresh || registering || (!c.registered && c.checkedFrame != g.frame);
  if (check) {
    const uint64_t hash = ContentHash(key);
    if (fresh || hash != c.hash) {
      Flush();  // triangles waiting in the batch still use the old texels
      Upload(key, c.id);
      c.hash = hash;
    }
    c.checkedFrame = g.frame;
    c.registered = c.registered || registering;
  }
  return c.id;
}

void TexturedTriangle(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, const RastmillTexture* texture,
                      uint32_t format, uint32_t modulation) {
  Library& g = L();
  if (!g.fbo || !a || !b || !c || !texture) return;
  const uint32_t tf = texture->format;
  const bool alphaOnly = (tf & 0xFF) == 8;
  const bool vertexAlpha = (format & 0x1) && (tf & kTakesVertexAlpha);
  const bool texelAlpha = (tf & kTexelAlpha) != 0;
  const bool half = (tf & kHalfOver) != 0;
  const bool blending = (g.features & kFeatureBlend) != 0;
  RastmillVertex* in[3] = {a, b, c};
  GlVertex out[3];
  BatchState s;
  if (!(g.features & kFeatureTexture)) {
    // Texturing left out: the texture's mean colour.
    const uint32_t rgb = texture->colour;
    const uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    for (int i = 0; i < 3; ++i) {
      out[i] = Position(*in[i], 0, 0);
      SetColour(&out[i], bgr, 1.0f);
      out[i].light = VertexLight(*in[i]);
    }
    Add(s, out, 3);
    return;
  }
  TextureKey key;
  if (!KeyOf(texture, g.palette ? g.palette : texture->palette, &key)) return;
  s.texture = TextureFor(key, false);
  s.kind = alphaOnly ? kAlphaOnly : kTextured;
  int64_t uBase, vBase;
  TextureBase(in, &uBase, &vBase);
  for (int i = 0; i < 3; ++i) {
    out[i] = Position(*in[i], uBase, vBase);
    float alpha = vertexAlpha ? VertexAlpha(*in[i]) : 1.0f;
    if (half) alpha *= 0.5f;
    SetColour(&out[i], modulation, alpha);
    if (!alphaOnly) out[i].light = VertexLight(*in[i]);
  }
  // Water lies flat and far: its depth is the plane's own at every pixel,
  // as the program's water has it, not a blend of its strip's corners.
  s.trueDepth = half;
  if (blending && (alphaOnly || texelAlpha || vertexAlpha || half)) {
    s.blend = kAlphaBlend;
    s.depthWrite = half;
    if (texelAlpha && !alphaOnly) s.twoPass = s.depthWrite = true;
  }
  Add(s, out, 3);
}

int RegisterTexture(RastmillTexture* texture, const uint8_t* palette, int32_t, int32_t) {
  Library& g = L();
  if (!EnsureGl()) return -1;
  TextureKey key;
  if (!KeyOf(texture, palette ? palette : texture ? texture->palette : nullptr, &key)) return -1;
  TextureFor(key, true);
  (void)g;
  return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// --- Modes and surfaces -----------------------------------------------------------

void ReleaseMode() {
  Library& g = L();
  g.batch.clear();
  if (g.fbo) glDeleteFramebuffers(1, &g.fbo);
  const GLuint textures[4] = {g.colourTexture, g.depthTexture, g.colourUpload, g.depthUpload};
  if (g.colourTexture) glDeleteTextures(4, textures);
  g.fbo = g.colourTexture = g.depthTexture = g.colourUpload = g.depthUpload = 0;
  g.width = g.height = 0;
  for (std::vector<uint32_t>* v : {&g.colour, &g.depth, &g.colourAtLock, &g.depthAtLock})
    std::vector<uint32_t>().swap(*v);
  std::vector<float>().swap(g.depthRead);
  g.colourLocked = g.depthLocked = false;
}

GLuint NewTexture(GLint internal, int w, int h, GLenum format, GLenum type) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return id;
}

bool ModeFits(int32_t width, int32_t height, int32_t depth) {
  return depth == 32 && width > 0 && height > 0 && width <= L().maxSide && height <= L().maxSide;
}

int ProbeMode(int32_t width, int32_t height, int32_t depth, int32_t) {
  return EnsureGl() && ModeFits(width, height, depth) ? 0 : -1;
}

int SetMode(int32_t width, int32_t height, int32_t depth, int32_t) {
  Library& g = L();
  if (!EnsureGl() || !ModeFits(width, height, depth)) return -1;
  ReleaseMode();
  while (glGetError() != GL_NO_ERROR) {
  }
  g.colourTexture = NewTexture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
  g.depthTexture = NewTexture(GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT);
  g.colourUpload = NewTexture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
  g.depthUpload = NewTexture(GL_R32UI, width, height, GL_RED_INTEGER, GL_UNSIGNED_INT);
  glGenFramebuffers(1, &g.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.colourTexture, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.depthTexture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    ReleaseMode();
    return -1;
  }
  g.width = width;
  g.height = height;
  const size_t pixels = size_t(width) * size_t(height);
  g.colour.assign(pixels, g.fogRgb & 0xFFFFFF);
  g.depth.assign(pixels, 0xFFFFFFFFu);
  g.colourAtLock.resize(pixels);
  g.depthAtLock.resize(pixels);
  g.depthRead.resize(pixels);
  glViewport(0, 0, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(float(g.fogRgb & 0xFF) / 255.0f, float((g.fogRgb >> 8) & 0xFF) / 255.0f,
               float((g.fogRgb >> 16) & 0xFF) / 255.0f, 0.0f);
  if (g.api == GlApi::Core33) {
    glClearDepth(1.0);  // OpenGL 3.3 has no single-precision form
  } else {
    glClearDepthf(1.0f);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  g.colourStale = g.depthStale = false;
  return 0;
}

void ReadColour() {
  Library& g = L();
  Flush();
  if (!g.colourStale) return;
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glReadPixels(0, 0, g.width, g.height, GL_RGBA, GL_UNSIGNED_BYTE, g.colour.data());
  g.colourStale = false;
}

// The depth read back; a value the drawing left alone keeps its exact bits
// (the depth buffer holds them to 24 significant bits).
void ReadDepth() {
  Library& g = L();
  Flush();
  if (!g.depthStale) return;
  g.depthStale = false;
  if (g.api != GlApi::Core33) {  // OpenGL ES reads no depth: the surface keeps what was written
    g.depthUnread = true;
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glReadPixels(0, 0, g.width, g.height, GL_DEPTH_COMPONENT, GL_FLOAT, g.depthRead.data());
  constexpr float kScale = 1.0f / 4294967296.0f;
  for (size_t i = 0; i < g.depth.size(); ++i) {
    const float f = g.depthRead[i];
    if (float(g.depth[i]) * kScale == f) continue;
    const double d = double(f) * 4294967296.0;
    g.depth[i] = d >= 4294967295.0 ? 0xFFFFFFFFu : d <= 0 ? 0u : uint32_t(d);
  }
}

void FillSurface(RastmillSurface* s, void* pixels) {
  const Library& g = L();
  s->pixels = pixels;
  s->pitchBytes = g.width * 4;
  s->width = g.width;
  s->height = g.height;
}

int LockColour(RastmillSurface* surface) {
  Library& g = L();
  if (!g.fbo || !surface || g.colourLocked) return -1;
  ReadColour();
  g.colourAtLock = g.colour;
  FillSurface(surface, g.colour.data());
  g.colourLocked = true;
  return 0;
}

// Writes the rows of a surface that changed while it was locked back to
// the framebuffer: uploaded into the texture, then drawn with one quad
// held to those rows.
void WriteBackChanged(const std::vector<uint32_t>& now, const std::vector<uint32_t>& atLock, GLuint texture,
                      GLenum format, GLenum type, GLuint program, bool colour, bool whole = false) {
  Library& g = L();
  const size_t rowBytes = size_t(g.width) * 4;
  const auto changed = [&](int row) {
    return whole || std::memcmp(&now[size_t(row) * size_t(g.width)], &atLock[size_t(row) * size_t(g.width)], rowBytes) != 0;
  };
  int first = 0, last = g.height - 1;
  while (first < g.height && !changed(first)) ++first;
  if (first == g.height) return;
  while (last > first && !changed(last)) --last;
  const int rows = last - first + 1;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, g.width, rows, format, type, &now[size_t(first) * size_t(g.width)]);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, first, g.width, rows);  // framebuffer row n is the picture's row n
  glViewport(0, 0, g.width, g.height);
  glBindVertexArray(g.vao);
  glUseProgram(program);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (colour) {
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
  }
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_SCISSOR_TEST);
}

void UnlockColour() {
  Library& g = L();
  if (!g.colourLocked) return;
  g.colourLocked = false;
  WriteBackChanged(g.colour, g.colourAtLock, g.colourUpload, GL_RGBA, GL_UNSIGNED_BYTE, g.colourCopyProgram, true);
}

int LockDepth(RastmillSurface* surface) {
  Library& g = L();
  if (!g.fbo || !surface || g.depthLocked) return -1;
  ReadDepth();
  g.depthAtLock = g.depth;
  FillSurface(surface, g.depth.data());
  g.depthLocked = true;
  return 0;
}

void UnlockDepth() {
  Library& g = L();
  if (!g.depthLocked) return;
  g.depthLocked = false;
  WriteBackChanged(g.depth, g.depthAtLock, g.depthUpload, GL_RED_INTEGER, GL_UNSIGNED_INT, g.depthCopyProgram, false,
                   g.depthUnread);
  g.depthUnread = false;
}

void Present() {
  Library& g = L();
  if (!g.fbo) return;
  ReadColour();
  ++g.frame;
  if (g.host.showFrame) g.host.showFrame(g.host.context, g.colour.data(), g.width, g.height, g.width * 4);
}

// --- Entries ---------------------------------------------------------------------

void SetPalette(const uint8_t* rgb) { L().palette = rgb; }
int Begin() { return EnsureGl() ? 0 : -1; }
void End() {
  if (!L().glReady) return;
  MakeContextCurrent();
  ReleaseMode();
}
void SetFeatures(int32_t value) {
  Flush();
  L().features = value;
}
void SetFogColour(int32_t red, int32_t green, int32_t blue) {
  L().fogRgb = (uint32_t(red & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) | uint32_t(blue & 0xFF);
}
void SetDepthBias(int32_t value) {
  Flush();
  L().depthBias = value;
}
void SetSampling(int32_t filter, int32_t wrap) {
  L().filter = filter;
  L().wrap = wrap;
}

// An entry as the program calls it: the library's context is taken back
// first, since the program's own display (and whatever else draws with
// OpenGL on this thread) may have taken the thread since the last entry.
template <auto Entry>
struct Bound;
template <typename R, typename... A, R (*Entry)(A...)>
struct Bound<Entry> {
  static R Call(A... args) {
    if (L().glReady) KeepContextCurrent();
    return Entry(args...);
  }
};

}  // namespace

}  // namespace rastmill

extern "C" __attribute__((visibility("default"))) int rastmill_GetDescriptor(const ks2::RastmillHost* host,
                                                                             ks2::RastmillDescriptor* d,
                                                                             int32_t* size, int32_t version) {
  using namespace rastmill;
  if (!d || !size || *size != ks2::kRastmillDescriptorSize || d->size != ks2::kRastmillDescriptorSize ||
      version != ks2::kRastmillVersion)
    return -4;
  Library& g = L();
  g.host = RastmillHost{};
  if (host && host->size >= int32_t(sizeof(RastmillHost))) g.host = *host;
  d->setPalette = Bound<SetPalette>::Call;
  d->init = Bound<Begin>::Call;
  d->setMode = Bound<SetMode>::Call;
  d->probeMode = Bound<ProbeMode>::Call;
  d->shutdown = Bound<End>::Call;
  d->setModeValue = Bound<SetFeatures>::Call;
  d->setFogColour = Bound<SetFogColour>::Call;
  d->setDepthValue = Bound<SetDepthBias>::Call;
  d->setModePair = Bound<SetSampling>::Call;
  d->registerTexture = Bound<RegisterTexture>::Call;
  d->present = Bound<Present>::Call;
  d->colouredTriangle = Bound<ColouredTriangle>::Call;
  d->texturedTriangle = Bound<TexturedTriangle>::Call;
  d->line = Bound<Line>::Call;
  d->lockColour = Bound<LockColour>::Call;
  d->unlockColour = Bound<UnlockColour>::Call;
  d->lockDepth = Bound<LockDepth>::Call;
  d->unlockDepth = Bound<UnlockDepth>::Call;
  return 0;
}

// Nothing to do before the first use: the OpenGL context is made when a
// mode is first probed or set.
extern "C" __attribute__((visibility("default"))) int rastmill_InitOnce() { return 0; }
