#pragma once
// dthost's editor mode: the plug-in's editor opened as a host opens it, with the
// input playing through the effect in a loop at real-time pace.
//
// The view is found through the effect (its view list), registered from the
// module's view entry, opened (FindNextComponent, OpenAComponent) and created in
// a host window and control (AudioUnitCarbonViewCreate); the window takes the size
// of the control the editor hands back.
//
// - Shown (--editor): the display driver (EditorDisplay) shows the windows on the
//   desktop; the render thread renders slice after slice, each at its time, and
//   never waits for the editor; the main loop runs in real time until the window
//   is closed or --quit-after has passed.
// - Snapshot (--editor-snapshot): no display; the editor's clock moves one slice
//   at a time, the slice rendered on the main thread before each step, so the
//   picture depends on nothing but the input and the time; the host window is
//   then written as PNG.
//
// Closing ends cleanly: the render thread stops, the view component closes (its
// tree and windows go), then the host's control and window.
#include "Host/AudioFile.h"
#include "Host/Options.h"
#include "Host/Plugin.h"

namespace dthost {

// What the editor mode needs configured: the instance is not initialised yet.
int runEditor(const Options& options, const PluginModule& module, PluginInstance& plugin, AudioSource& source);

} // namespace dthost
