// The ids that tie the resources to the windows that load them and handle their commands: one place for each
// number, so the menu, the keys, the dialogs and the bitmaps cannot drift apart from the code that uses them.
#pragma once

#include "platform/types.h"

// The display frame: its icon, popup menu and keys all carry this id; the control panel frame's keys the next.
inline constexpr ULONG idDisplayResources = 1000;
inline constexpr ULONG idPanelResources = 1001;

// The popup menu's submenus and commands; the display frame's keys give the same commands.
inline constexpr USHORT idInputMenu = 1004;
inline constexpr USHORT idOptionsMenu = 1005;
inline constexpr USHORT idFunctionMenu = 1026;
inline constexpr USHORT idAbout = 1002;
inline constexpr USHORT idExit = 1003;
inline constexpr USHORT idLineIn = 1024;
inline constexpr USHORT idMicrophone = 1025;
inline constexpr USHORT idOscilloscope = 1027;
inline constexpr USHORT idSineGenerator = 1028;
inline constexpr USHORT idEqualizer = 1030;
inline constexpr USHORT idWhiteNoise = 1031;

// The control panel's keys: commands the panel forwards to the display window.
inline constexpr USHORT idPanelExit = 1050;
inline constexpr USHORT idPanelOscilloscope = 1051;
inline constexpr USHORT idPanelSineGenerator = 1052;
inline constexpr USHORT idPanelEqualizer = 1053;
inline constexpr USHORT idPanelWhiteNoise = 1054;
inline constexpr USHORT idPanelAbout = 1055;
inline constexpr USHORT idPanelLineIn = 1056;
inline constexpr USHORT idPanelMicrophone = 1057;

// The About dialog and the controls its code uses: the OK button, the picture, and the first and last of the
// four frames in a row that the highlight runs through.
inline constexpr ULONG idAboutDialog = 1100;
inline constexpr ULONG idAboutOk = 1101;
inline constexpr ULONG idAboutPicture = 1103;
inline constexpr ULONG idAboutFrameOuter = 1104;
inline constexpr ULONG idAboutFrameInner = 1107;

// Bitmaps: the About box's two pictures, the band display's two bars (yellow and dark red), the Start
// button's five frames (ids in a row) and the Stop button's square.
inline constexpr ULONG idAboutBitmap1 = 1060;
inline constexpr ULONG idAboutBitmap2 = 1061;
inline constexpr ULONG idBarBitmap = 1067;
inline constexpr ULONG idBarHighBitmap = 1068;
inline constexpr USHORT idStartBitmapFirst = 1200;
inline constexpr USHORT idStopBitmap = 1210;
