// The hardware rasteriser library's OpenGL context: off-screen, made once
// per process, on a hidden window of the program's SDL video where that
// video offers OpenGL, else through EGL (surfaceless where the driver
// offers it, else on a one-pixel pbuffer); desktop OpenGL 3.3 core first,
// OpenGL ES 3.0 where only that is offered. The program's window never sees
// it: finished frames are read back and handed to the program's display.
//
// Beside the program's SDL video the context goes through SDL, so that SDL
// knows which context the thread has: the window's renderer, which may draw
// with OpenGL of its own, takes its context back before it draws, and the
// library takes its own back at each of its entries. (An EGL context made
// current behind SDL's back, beside the renderer's GLX one, did not hold:
// the library's calls landed in the renderer's context.)
#pragma once

namespace rastmill {

enum class GlApi { None, Core33, Es30 };

// Makes the context current, creating it on first use; None when no
// OpenGL context can be had (it is not tried again).
GlApi MakeContextCurrent();

// At each entry of the library: the context made current again where
// another user of the thread has taken it, at the cost of a comparison
// where it has not. Nothing before the context is made.
void KeepContextCurrent();

}  // namespace rastmill
