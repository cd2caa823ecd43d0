// The audio session: the audio thread's first output (wasapi_win32.cpp), and the stream's
// format for both Windows outputs.
#pragma once
#include <windows.h>
#include <mmreg.h>

// 44.1 kHz 16-bit stereo PCM.
WAVEFORMATEX audio_stream_format(void);

// Plays the stream through the Windows audio session of the default output device, shared and
// event-driven, in blocks that follow the device's period and the setting setting_ms
// ("periodo_audio": 0 the device's period, else milliseconds). A session that is lost (the
// device removed or changed) is opened again. Returns on the audio thread when no session can
// be had, with the reason logged: the wave output then takes over.
void session_run(int setting_ms);
