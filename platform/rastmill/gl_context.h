// The hardware rasteriser library's OpenGL context: off-screen, made once
// per process through EGL (surfaceless where the driver offers it, else on
// a one-pixel pbuffer), or where EGL is missing on a hidden window of the
// program's SDL video; desktop OpenGL 3.3 core first, OpenGL ES 3.0 where
// only that is offered. The program's window never sees it: finished
// frames are read back and handed to the program's display.
#pragma once

namespace rastmill {

enum class GlApi { None, Core33, Es30 };

// Makes the context current, creating it on first use; None when no
// OpenGL context can be had (it is not tried again).
GlApi MakeContextCurrent();

}  // namespace rastmill
