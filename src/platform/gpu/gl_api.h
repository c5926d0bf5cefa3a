// The OpenGL entry points the GPU layer uses beyond OpenGL 1.1, loaded through SDL once a
// context exists. Private to the GPU layer.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

// Required entry points: creation fails when one is missing.
#define KV_GL_REQUIRED(X)                                            \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                               \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                         \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                 \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)         \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                               \
  X(PFNGLENABLEIPROC, glEnablei)                                     \
  X(PFNGLDISABLEIPROC, glDisablei)                                   \
  X(PFNGLCOLORMASKIPROC, glColorMaski)                               \
  X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)             \
  X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                 \
  X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate)             \
  X(PFNGLSAMPLEMASKIPROC, glSampleMaski)                             \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                               \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                         \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                               \
  X(PFNGLBUFFERDATAPROC, glBufferData)                               \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                         \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                       \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                             \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                       \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                     \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)               \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                     \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)             \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer)           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)     \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)   \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)       \
  X(PFNGLCREATESHADERPROC, glCreateShader)                           \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                           \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                         \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                             \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                   \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                           \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                         \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                           \
  X(PFNGLDETACHSHADERPROC, glDetachShader)                           \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                             \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                           \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                 \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                         \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                               \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)               \
  X(PFNGLUNIFORM1IVPROC, glUniform1iv)                               \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)             \
  X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv)     \
  X(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, glGetActiveUniformBlockName) \
  X(PFNGLGETACTIVEUNIFORMSIVPROC, glGetActiveUniformsiv)             \
  X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                   \
  X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib)                     \
  X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                 \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)               \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                     \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)       \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                             \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                     \
  X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv)                         \
  X(PFNGLCLEARBUFFERFIPROC, glClearBufferfi)                         \
  X(PFNGLCLEARBUFFERIVPROC, glClearBufferiv)                         \
  X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, glTexImage2DMultisample)         \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                             \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                       \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                             \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                 \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                 \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)

// Optional entry points: null when the driver lacks them.
#define KV_GL_OPTIONAL(X)                                      \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                       \
  X(PFNGLBLENDFUNCSEPARATEIPROC, glBlendFuncSeparatei)         \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, glBlendEquationSeparatei) \
  X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback)     \
  X(PFNGLBUFFERSTORAGEPROC, glBufferStorage)                   \
  X(PFNGLFENCESYNCPROC, glFenceSync)                           \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                 \
  X(PFNGLDELETESYNCPROC, glDeleteSync)

// Holds a table of OpenGL function pointers whose fields come from two macro lists, so that one
// list entry yields both the field here and its lookup in GpuGl_Load. Each list takes a macro X
// and applies it to pairs of pointer type and GL name; passing a different X turns the same pairs
// into different code. GpuGl_Load fills the shared instance while a context is current, and
// callers then write gl.glBindBuffer(...) where they would call a plain function. A missing
// required entry makes loading fail, while an optional one may be null and has to be tested before
// it is called.
struct GpuGlApi {
// The name serves as the member name here and, in GpuGl_Load, as the string looked up and the
// string reported in `missing`, so an entry has to be spelled exactly like the GL function.
// X(PFNGLUSEPROGRAMPROC, glUseProgram) becomes "PFNGLUSEPROGRAMPROC glUseProgram = nullptr;" in
// this struct. The loader uses reinterpret_cast, so the compiler cannot notice a type paired with
// the wrong name; such a call would go out with the wrong signature. The nullptr default means
// that no pointer may be called before loading.
#define KV_GL_DECLARE(type, name) type name = nullptr;
  // Adding an entry point takes one new line in one of the lists; the field and its load follow
  // from it. The required list suits only functions the layer cannot work without, because a
  // single absent name makes GpuGl_Load return false. List order is load order, so it also decides
  // which of several absent names is reported. A name may stand in the two lists only once in all,
  // since a second entry would declare the same member twice. Each line of a list except its last
  // needs the trailing backslash.
  KV_GL_REQUIRED(KV_GL_DECLARE)
  KV_GL_OPTIONAL(KV_GL_DECLARE)
#undef KV_GL_DECLARE
};

// The loaded entry points (the same for every context of the process on EGL and GLX).
extern GpuGlApi gl;

// Loads every entry point for the current context; false (naming the first missing one
// in `missing`) when a required one is absent.
bool GpuGl_Load(const char** missing);
// True when the current context lists the extension.
bool GpuGl_HasExtension(const char* name);
