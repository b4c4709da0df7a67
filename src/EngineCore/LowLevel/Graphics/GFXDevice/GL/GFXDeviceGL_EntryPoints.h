// The one table through which the engine makes every OpenGL and GLX call: 84 core functions and 3 GLX
// functions of the linked library, 50 extension functions and 2 swap-control functions fetched by name
// (null where the driver lacks them). The window creation fills it once (GFXDevice::LoadGLEntryPoints, then
// GFXDevice::LoadGLExtensionEntryPoints) after its GLX context exists and before it is first made current.
//
// Code that calls an optional function checks its pointer or a GFXDeviceCaps flag whose detection required it.
// Tests replace the linked library with a recording one (SetGLLibraryForTests) before the table is loaded.
//
// Written on the main thread at start-up (and once more when the X connection is lost), read-only otherwise; no
// header of the X libraries is needed here.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct _XDisplay;
struct __GLXcontextRec;

namespace Nalvora {
namespace EngineCore {

// The core functions, in the table's order; each member has the library function's own type.
#define Q3V_GL_CORE_FUNCTIONS(X)                                                                                 \
    X(glAlphaFunc) X(glArrayElement) X(glBegin) X(glBindTexture) X(glBlendFunc) X(glClear) X(glClearColor)        \
    X(glClearDepth) X(glClearStencil) X(glColor4f) X(glColor4ub) X(glColorMask) X(glColorMaterial)               \
    X(glColorPointer) X(glCopyTexSubImage2D) X(glCopyTexImage2D) X(glCullFace) X(glDeleteTextures)              \
    X(glDepthFunc) X(glDepthMask) X(glDisable) X(glDisableClientState) X(glDrawArrays) X(glDrawBuffer)          \
    X(glDrawElements) X(glEnable) X(glEnableClientState) X(glEnd) X(glFinish) X(glFlush) X(glFogf) X(glFogfv)   \
    X(glGenTextures) X(glGetBooleanv) X(glGetError) X(glGetFloatv) X(glGetIntegerv)                             \
    X(glGetTexLevelParameteriv) X(glGetTexLevelParameterfv) X(glGetString) X(glHint) X(glIsEnabled)             \
    X(glLightf) X(glLightfv) X(glLightModelfv) X(glLightModeli) X(glLineWidth) X(glLoadIdentity)                \
    X(glLoadMatrixf) X(glMaterialfv) X(glMateriali) X(glMultMatrixf) X(glMatrixMode) X(glNormalPointer)         \
    X(glOrtho) X(glPixelStorei) X(glPointSize) X(glPolygonMode) X(glPolygonOffset) X(glPopAttrib)               \
    X(glPopMatrix) X(glPushAttrib) X(glPushMatrix) X(glReadBuffer) X(glReadPixels) X(glStencilFunc)             \
    X(glStencilMask) X(glStencilOp) X(glShadeModel) X(glTexCoordPointer) X(glTexEnvf) X(glTexEnvfv)             \
    X(glTexEnvi) X(glTexEnviv) X(glTexGenfv) X(glTexGeni) X(glTexImage2D) X(glTexParameterfv)                   \
    X(glTexParameteri) X(glTexSubImage2D) X(glVertex3f) X(glVertexPointer) X(glViewport) X(glScissor)

// The extension functions, in the order they are fetched: (function type, name).
#define Q3V_GL_EXTENSION_FUNCTIONS(X)                                                                            \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)                                                             \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB)                                                                   \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)                                                         \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB)                                                                 \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)                                                       \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB)                                                                   \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB)                                                             \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT)                                           \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)                                                 \
    X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB)                                               \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB)                                                             \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT)                                                   \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB)                                                           \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)                                                 \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB)                                       \
    X(PFNGLDRAWRANGEELEMENTSEXTPROC, glDrawRangeElementsEXT)                                                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB)                                         \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)                                               \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT)                                         \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB)                                                                   \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB)                                                                 \
    X(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB)                                                       \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB)                                                               \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)                                                       \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT)                                                         \
    X(PFNGLISBUFFERARBPROC, glIsBufferARB)                                                                       \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB)                                                                     \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB)                                                                 \
    X(PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB)                                               \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB)                                       \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB)                                                             \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT)                                                 \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB)                                                 \
    X(PFNGLTEXBUMPPARAMETERIVATIPROC, glTexBumpParameterivATI)                                                   \
    X(PFNGLTEXBUMPPARAMETERFVATIPROC, glTexBumpParameterfvATI)                                                   \
    X(PFNGLGETTEXBUMPPARAMETERIVATIPROC, glGetTexBumpParameterivATI)                                             \
    X(PFNGLGETTEXBUMPPARAMETERFVATIPROC, glGetTexBumpParameterfvATI)                                             \
    X(PFNGLGENQUERIESARBPROC, glGenQueriesARB)                                                                   \
    X(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB)                                                             \
    X(PFNGLISQUERYARBPROC, glIsQueryARB)                                                                         \
    X(PFNGLBEGINQUERYARBPROC, glBeginQueryARB)                                                                   \
    X(PFNGLENDQUERYARBPROC, glEndQueryARB)                                                                       \
    X(PFNGLGETQUERYIVARBPROC, glGetQueryivARB)                                                                   \
    X(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB)                                                       \
    X(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB)                                                     \
    X(PFNGLPROGRAMENVPARAMETERS4FVEXTPROC, glProgramEnvParameters4fvEXT)                                         \
    X(PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC, glProgramLocalParameters4fvEXT)                                     \
    X(PFNGLBLENDFUNCSEPARATEEXTPROC, glBlendFuncSeparateEXT)                                                     \
    X(PFNGLDRAWBUFFERSARBPROC, glDrawBuffersARB)                                                                 \
    X(PFNGLTEXIMAGE3DEXTPROC, glTexImage3DEXT)

// The GLX functions, with the X types left opaque (Display is struct _XDisplay, GLXDrawable an XID, GLXContext
// struct __GLXcontextRec*, Bool an int): (function type, name).
typedef void (*GFXGLProc)();
typedef GFXGLProc (*GFXGLXGetProcAddress)(const GLubyte* name);
typedef int (*GFXGLXMakeCurrent)(_XDisplay* display, unsigned long drawable, __GLXcontextRec* context);
typedef void (*GFXGLXSwapBuffers)(_XDisplay* display, unsigned long drawable);
#define Q3V_GLX_FUNCTIONS(X)                                \
    X(GFXGLXGetProcAddress, glXGetProcAddressARB)           \
    X(GFXGLXMakeCurrent, glXMakeCurrent)                    \
    X(GFXGLXSwapBuffers, glXSwapBuffers)

// The swap-control functions, fetched by name like the extensions: the interval of one drawable, or of the
// current context's drawable.
typedef void (*GFXGLXSwapIntervalEXT)(_XDisplay* display, unsigned long drawable, int interval);
typedef int (*GFXGLXSwapIntervalMESA)(unsigned int interval);
#define Q3V_GLX_SWAP_FUNCTIONS(X)                           \
    X(GFXGLXSwapIntervalEXT, glXSwapIntervalEXT)            \
    X(GFXGLXSwapIntervalMESA, glXSwapIntervalMESA)

struct GFXGLEntryPoints {
#define Q3V_GL_CORE_MEMBER(name) decltype(&::name) name;
#define Q3V_GL_TYPED_MEMBER(type, name) type name;
    Q3V_GL_CORE_FUNCTIONS(Q3V_GL_CORE_MEMBER)
    Q3V_GL_EXTENSION_FUNCTIONS(Q3V_GL_TYPED_MEMBER)
    void* reserved;  // cleared with the extension slots; nothing fills it
    Q3V_GLX_FUNCTIONS(Q3V_GL_TYPED_MEMBER)
    Q3V_GLX_SWAP_FUNCTIONS(Q3V_GL_TYPED_MEMBER)
#undef Q3V_GL_CORE_MEMBER
#undef Q3V_GL_TYPED_MEMBER
};

// The table the engine calls through (zero until the first window creation loads it).
extern GFXGLEntryPoints g_gl;

// Test seam: the library LoadGLEntryPoints copies the core and GLX functions from (null: the linked one). The
// extension and swap-control functions come from that library's glXGetProcAddressARB.
void SetGLLibraryForTests(const GFXGLEntryPoints* library);

// Turns every filled slot of the table (empty ones stay empty) into a function that does nothing and answers zero
// (GL_NO_ERROR, false, null; the name generators write 0 names), so that no later call reaches the driver. For a
// lost connection to the X server (OnDisplayLost): the driver would go on drawing into buffers sized from replies
// that never came, on threads of its own, and its window-system side would work through the dead connection. The
// next window creation loads the table again.
void MakeGLEntryPointsInert();

// True when a space-separated name list (the GL or GLX extension string) holds the name as a whole word.
bool ExtensionListHas(const char* list, const char* name);

}  // namespace EngineCore
}  // namespace Nalvora
