// SPDX-License-Identifier: MIT
// SDL2, opened when the window opens rather than when the process starts:
// SDL's library brings some fifty others (X11, Wayland, PulseAudio and
// theirs), whose loading was most of the start of a process that never
// opens a window (a batch, a headless run, --version). The window's
// sources include this header instead of SDL's; from here on a call of an
// SDL function goes through the table that open_sdl_library fills.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

// Every SDL function the window calls.
// clang-format off
#define SPREDIX_SDL_FUNCTIONS(X) \
  X(SDL_ClearQueuedAudio) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_EventState) \
  X(SDL_FreeSurface) \
  X(SDL_GetCurrentDisplayMode) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayBounds) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_getenv) \
  X(SDL_GetError) \
  X(SDL_GetPerformanceCounter) \
  X(SDL_GetPerformanceFrequency) \
  X(SDL_GetQueuedAudioSize) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_GetWindowBordersSize) \
  X(SDL_GetWindowDisplayIndex) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_GetWindowSizeInPixels) \
  X(SDL_GetWindowWMInfo) \
  X(SDL_Init) \
  X(SDL_InitSubSystem) \
  X(SDL_LoadFunction) \
  X(SDL_LoadObject) \
  X(SDL_LogSetOutputFunction) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PollEvent) \
  X(SDL_QueueAudio) \
  X(SDL_Quit) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_SetError) \
  X(SDL_SetHint) \
  X(SDL_SetMainReady) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowIcon) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowSize) \
  X(SDL_ShowWindow) \
  X(SDL_StartTextInput) \
  X(SDL_UnloadObject) \
  X(SDL_UpdateTexture) \
  X(SDL_WaitEventTimeout)
// clang-format on

namespace spredix {

struct SdlFunctions {
#define SPREDIX_SDL_POINTER(name) decltype(&::name) name = nullptr;
  SPREDIX_SDL_FUNCTIONS(SPREDIX_SDL_POINTER)
#undef SPREDIX_SDL_POINTER
};
extern SdlFunctions sdl_functions;

// Opens SDL's library and finds every function of the table, once; the
// reason when it cannot, empty when it could. The window calls it before
// any other SDL function.
std::string open_sdl_library();

}  // namespace spredix

// The calls through the table. SDL's headers, all included above, are not
// read again, so these names never meet a declaration.
#ifndef SPREDIX_SDL_LIBRARY_SOURCE
// clang-format off
#define SDL_ClearQueuedAudio (::spredix::sdl_functions.SDL_ClearQueuedAudio)
#define SDL_CloseAudioDevice (::spredix::sdl_functions.SDL_CloseAudioDevice)
#define SDL_CreateRenderer (::spredix::sdl_functions.SDL_CreateRenderer)
#define SDL_CreateRGBSurfaceWithFormatFrom (::spredix::sdl_functions.SDL_CreateRGBSurfaceWithFormatFrom)
#define SDL_CreateTexture (::spredix::sdl_functions.SDL_CreateTexture)
#define SDL_CreateWindow (::spredix::sdl_functions.SDL_CreateWindow)
#define SDL_DestroyRenderer (::spredix::sdl_functions.SDL_DestroyRenderer)
#define SDL_DestroyTexture (::spredix::sdl_functions.SDL_DestroyTexture)
#define SDL_DestroyWindow (::spredix::sdl_functions.SDL_DestroyWindow)
#define SDL_EventState (::spredix::sdl_functions.SDL_EventState)
#define SDL_FreeSurface (::spredix::sdl_functions.SDL_FreeSurface)
#define SDL_GetCurrentDisplayMode (::spredix::sdl_functions.SDL_GetCurrentDisplayMode)
#define SDL_GetCurrentVideoDriver (::spredix::sdl_functions.SDL_GetCurrentVideoDriver)
#define SDL_GetDisplayBounds (::spredix::sdl_functions.SDL_GetDisplayBounds)
#define SDL_GetDisplayUsableBounds (::spredix::sdl_functions.SDL_GetDisplayUsableBounds)
#define SDL_getenv (::spredix::sdl_functions.SDL_getenv)
#define SDL_GetError (::spredix::sdl_functions.SDL_GetError)
#define SDL_GetPerformanceCounter (::spredix::sdl_functions.SDL_GetPerformanceCounter)
#define SDL_GetPerformanceFrequency (::spredix::sdl_functions.SDL_GetPerformanceFrequency)
#define SDL_GetQueuedAudioSize (::spredix::sdl_functions.SDL_GetQueuedAudioSize)
#define SDL_GetRendererOutputSize (::spredix::sdl_functions.SDL_GetRendererOutputSize)
#define SDL_GetWindowBordersSize (::spredix::sdl_functions.SDL_GetWindowBordersSize)
#define SDL_GetWindowDisplayIndex (::spredix::sdl_functions.SDL_GetWindowDisplayIndex)
#define SDL_GetWindowFlags (::spredix::sdl_functions.SDL_GetWindowFlags)
#define SDL_GetWindowPosition (::spredix::sdl_functions.SDL_GetWindowPosition)
#define SDL_GetWindowSize (::spredix::sdl_functions.SDL_GetWindowSize)
#define SDL_GetWindowSizeInPixels (::spredix::sdl_functions.SDL_GetWindowSizeInPixels)
#define SDL_GetWindowWMInfo (::spredix::sdl_functions.SDL_GetWindowWMInfo)
#define SDL_Init (::spredix::sdl_functions.SDL_Init)
#define SDL_InitSubSystem (::spredix::sdl_functions.SDL_InitSubSystem)
#define SDL_LoadFunction (::spredix::sdl_functions.SDL_LoadFunction)
#define SDL_LoadObject (::spredix::sdl_functions.SDL_LoadObject)
#define SDL_LogSetOutputFunction (::spredix::sdl_functions.SDL_LogSetOutputFunction)
#define SDL_OpenAudioDevice (::spredix::sdl_functions.SDL_OpenAudioDevice)
#define SDL_PauseAudioDevice (::spredix::sdl_functions.SDL_PauseAudioDevice)
#define SDL_PollEvent (::spredix::sdl_functions.SDL_PollEvent)
#define SDL_QueueAudio (::spredix::sdl_functions.SDL_QueueAudio)
#define SDL_Quit (::spredix::sdl_functions.SDL_Quit)
#define SDL_RenderClear (::spredix::sdl_functions.SDL_RenderClear)
#define SDL_RenderCopy (::spredix::sdl_functions.SDL_RenderCopy)
#define SDL_RenderPresent (::spredix::sdl_functions.SDL_RenderPresent)
#define SDL_SetError (::spredix::sdl_functions.SDL_SetError)
#define SDL_SetHint (::spredix::sdl_functions.SDL_SetHint)
#define SDL_SetMainReady (::spredix::sdl_functions.SDL_SetMainReady)
#define SDL_SetRenderDrawColor (::spredix::sdl_functions.SDL_SetRenderDrawColor)
#define SDL_SetWindowFullscreen (::spredix::sdl_functions.SDL_SetWindowFullscreen)
#define SDL_SetWindowIcon (::spredix::sdl_functions.SDL_SetWindowIcon)
#define SDL_SetWindowMinimumSize (::spredix::sdl_functions.SDL_SetWindowMinimumSize)
#define SDL_SetWindowPosition (::spredix::sdl_functions.SDL_SetWindowPosition)
#define SDL_SetWindowSize (::spredix::sdl_functions.SDL_SetWindowSize)
#define SDL_ShowWindow (::spredix::sdl_functions.SDL_ShowWindow)
#define SDL_StartTextInput (::spredix::sdl_functions.SDL_StartTextInput)
#define SDL_UnloadObject (::spredix::sdl_functions.SDL_UnloadObject)
#define SDL_UpdateTexture (::spredix::sdl_functions.SDL_UpdateTexture)
#define SDL_WaitEventTimeout (::spredix::sdl_functions.SDL_WaitEventTimeout)
// clang-format on
#endif
