#include "platform/rastmill/gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace rastmill {

namespace {

struct Context {
  bool tried = false;
  GlApi api = GlApi::None;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  // Where EGL is missing: a hidden window of the program's SDL video.
  SDL_Window* window = nullptr;
  SDL_GLContext sdlContext = nullptr;
};

Context& State() {
  // Never destroyed: the driver's own teardown at exit is left to the
  // process, so no destructor runs after the driver library is gone.
  static Context* context = new Context;
  return *context;
}

bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

EGLDisplay OpenDisplay(bool* surfaceless) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  *surfaceless = false;
  if (HasExtension(client, "EGL_MESA_platform_surfaceless") && HasExtension(client, "EGL_EXT_platform_base")) {
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) {
      *surfaceless = true;
      return d;
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
  return EGL_NO_DISPLAY;
}

// A context of the API over the display, current on a pbuffer or on no
// surface at all.
bool TryContext(Context& c, bool surfaceless, GlApi api) {
  const bool desktop = api == GlApi::Core33;
  if (!eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API)) return false;
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, desktop ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  const bool noConfig = surfaceless && HasExtension(eglQueryString(c.display, EGL_EXTENSIONS),
                                                    "EGL_KHR_no_config_context");
  if (!noConfig && (!eglChooseConfig(c.display, configAttributes, &config, 1, &count) || count < 1)) return false;
  const EGLint coreAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  c.context = eglCreateContext(c.display, noConfig ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT,
                               desktop ? coreAttributes : esAttributes);
  if (c.context == EGL_NO_CONTEXT) return false;
  if (!surfaceless) {
    const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    c.surface = eglCreatePbufferSurface(c.display, config, pbuffer);
    if (c.surface == EGL_NO_SURFACE) {
      eglDestroyContext(c.display, c.context);
      c.context = EGL_NO_CONTEXT;
      return false;
    }
  }
  if (!eglMakeCurrent(c.display, c.surface, c.surface, c.context)) {
    if (c.surface != EGL_NO_SURFACE) eglDestroySurface(c.display, c.surface);
    eglDestroyContext(c.display, c.context);
    c.surface = EGL_NO_SURFACE;
    c.context = EGL_NO_CONTEXT;
    return false;
  }
  c.api = api;
  return true;
}

// A context on a hidden one-pixel window, only when the program's own SDL
// video runs (a headless program has none, and none is started here). The
// attributes asked for are put back, so that a renderer made later gets
// the context it asks for.
bool TrySdlContext(Context& c) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  int saved[3] = {};
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &saved[0]);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &saved[1]);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &saved[2]);
  SDL_Window* const previousWindow = SDL_GL_GetCurrentWindow();
  const SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  const struct {
    GlApi api;
    int profile, major, minor;
  } tries[] = {{GlApi::Core33, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {GlApi::Es30, SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
  for (const auto& t : tries) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, t.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, t.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, t.minor);
    c.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!c.window) continue;
    c.sdlContext = SDL_GL_CreateContext(c.window);
    if (c.sdlContext && SDL_GL_MakeCurrent(c.window, c.sdlContext) == 0) {
      c.api = t.api;
      break;
    }
    if (c.sdlContext) SDL_GL_DeleteContext(c.sdlContext);
    SDL_DestroyWindow(c.window);
    c.window = nullptr;
    c.sdlContext = nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, saved[0]);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, saved[1]);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, saved[2]);
  if (c.api == GlApi::None && previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
  return c.api != GlApi::None;
}

}  // namespace

GlApi MakeContextCurrent() {
  Context& c = State();
  if (c.tried) {
    // Made current again each time: another OpenGL user on this thread (a
    // second context, or Mesa's off-screen one) may have taken the thread.
    if (c.api == GlApi::None) return c.api;
    if (c.sdlContext) {
      SDL_GL_MakeCurrent(c.window, c.sdlContext);
      return c.api;
    }
    eglMakeCurrent(c.display, c.surface, c.surface, c.context);
    // The driver may think the context still current when another user
    // has let the thread's context go behind its back: a query that
    // answers nothing shows it, and the context is bound afresh.
    GLint side = -1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    if (side <= 0) {
      eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglMakeCurrent(c.display, c.surface, c.surface, c.context);
    }
    return c.api;
  }
  c.tried = true;
  if (TrySdlContext(c)) return c.api;
  bool surfaceless = false;
  c.display = OpenDisplay(&surfaceless);
  if (c.display != EGL_NO_DISPLAY) {
    if (TryContext(c, surfaceless, GlApi::Core33) || TryContext(c, surfaceless, GlApi::Es30)) return c.api;
    eglTerminate(c.display);
    c.display = EGL_NO_DISPLAY;
  }
  return c.api;
}

void KeepContextCurrent() {
  Context& c = State();
  if (c.api == GlApi::None) return;
  // SDL answers at once when the pair is already current.
  if (c.sdlContext) {
    SDL_GL_MakeCurrent(c.window, c.sdlContext);
  } else if (eglGetCurrentContext() != c.context) {
    eglMakeCurrent(c.display, c.surface, c.surface, c.context);
  }
}

}  // namespace rastmill
