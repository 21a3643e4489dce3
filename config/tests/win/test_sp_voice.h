#pragma once

// A stand-in for the speech object "SAPI.SpVoice": a test points the program
// identifier at this class for the time of its run. Every event is appended as
// one UTF-8 line to the file that the environment variable names, so that a
// test sees what the program under test did with the object:
//   created
//   Speak <type of the text> <type of the flags> <flags> <text>
//   released
// A text of exactly "refuse" makes Speak fail with E_FAIL. When the variable
// kPaintLogVariable names a file too, each creation appends to it "painted"
// when every shown window of the program and each of its shown controls had
// been painted by then, else "unpainted" and the class of the first that had not.
#include <windows.h>

namespace ventiq::wintest {

inline constexpr CLSID kTestVoiceClsid = {0x6A1F3C52, 0x0B7D, 0x4E11, {0x9C, 0x3E, 0x51, 0x8D, 0x2A, 0x64, 0x7F, 0x10}};
inline constexpr wchar_t kTestVoiceClsidText[] = L"{6A1F3C52-0B7D-4E11-9C3E-518D2A647F10}";
inline constexpr wchar_t kSpeechLogVariable[] = L"VENTIQ_TEST_SPEECH_LOG";
inline constexpr wchar_t kRefusedText[] = L"refuse";
inline constexpr wchar_t kPaintLogVariable[] = L"VENTIQ_TEST_VOICE_PAINT_LOG";

}  // namespace ventiq::wintest
