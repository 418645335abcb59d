// The program's popup menu 1000 and its accelerator tables 1000 (display frame) and 1001 (control panel frame),
// registered with the window layer by resource id before main runs. Static data, read by the window thread.
#include "resources/ResourceIds.h"

#include "platform/win/resources.h"
#include "platform/win/win.h"

#include <iterator>

namespace {

using vtx::win::ResourceRegistrar;
using vtx::win::ResourceType;

const MENUITEMDEF aOptions[] = {
    {idAbout, "~About \tF1", MIS_TEXT, 0, nullptr},
    {idExit, "~Exit \tF3", MIS_TEXT, 0, nullptr},
};
const MENUDEF options = {std::size(aOptions), aOptions};

const MENUITEMDEF aFunction[] = {
    {idOscilloscope, "~Oscilloscope \tF5", MIS_TEXT, 0, nullptr},
    {idSineGenerator, "~Sine Generator \tF6", MIS_TEXT, 0, nullptr},
    {idWhiteNoise, "~White Noise \tF7", MIS_TEXT, 0, nullptr},
    {idEqualizer, "~Equalizer \tF8", MIS_TEXT, 0, nullptr},
};
const MENUDEF function = {std::size(aFunction), aFunction};

const MENUITEMDEF aInput[] = {
    {idLineIn, "~Line In \tCtrl-L", MIS_TEXT, 0, nullptr},
    {idMicrophone, "~Microphone \tCtrl-M", MIS_TEXT, 0, nullptr},
};
const MENUDEF input = {std::size(aInput), aInput};

const MENUITEMDEF aPopup[] = {
    {idOptionsMenu, "~Options", MIS_TEXT | MIS_SUBMENU, 0, &options},
    {idFunctionMenu, "~Function", MIS_TEXT | MIS_SUBMENU, 0, &function},
    {idInputMenu, "~Input", MIS_TEXT | MIS_SUBMENU, 0, &input},
};
const MENUDEF popup = {std::size(aPopup), aPopup};

// The display frame's keys: the menu's commands.
const ACCEL aDisplayKeys[] = {
    {AF_VIRTUALKEY, VK_F1, idAbout},           {AF_VIRTUALKEY, VK_F3, idExit},
    {AF_VIRTUALKEY, VK_F5, idOscilloscope},    {AF_VIRTUALKEY, VK_F6, idSineGenerator},
    {AF_VIRTUALKEY, VK_F7, idWhiteNoise},      {AF_VIRTUALKEY, VK_F8, idEqualizer},
    {AF_CHAR | AF_CONTROL, 'l', idLineIn},     {AF_CHAR | AF_CONTROL, 'L', idLineIn},
    {AF_CHAR | AF_CONTROL, 'm', idMicrophone}, {AF_CHAR | AF_CONTROL, 'M', idMicrophone},
};
const ACCELTABLE displayKeys = {std::size(aDisplayKeys), aDisplayKeys};

// The control panel's keys: its own commands, which it forwards to the display window. The display's keys all
// work here too, so that a person who works the panel from the keyboard need not go back to the display for them.
const ACCEL aPanelKeys[] = {
    {AF_VIRTUALKEY, VK_F3, idPanelExit},
    {AF_VIRTUALKEY, VK_F5, idPanelOscilloscope},
    {AF_VIRTUALKEY, VK_F6, idPanelSineGenerator},
    {AF_VIRTUALKEY, VK_F7, idPanelWhiteNoise},
    {AF_VIRTUALKEY, VK_F8, idPanelEqualizer},
    {AF_VIRTUALKEY, VK_F1, idPanelAbout},
    {AF_CHAR | AF_CONTROL, 'l', idPanelLineIn},
    {AF_CHAR | AF_CONTROL, 'L', idPanelLineIn},
    {AF_CHAR | AF_CONTROL, 'm', idPanelMicrophone},
    {AF_CHAR | AF_CONTROL, 'M', idPanelMicrophone},
};
const ACCELTABLE panelKeys = {std::size(aPanelKeys), aPanelKeys};

const ResourceRegistrar popupRegistrar(ResourceType::Menu, idDisplayResources, &popup, sizeof popup);
const ResourceRegistrar displayKeysRegistrar(ResourceType::AccelTable, idDisplayResources, &displayKeys,
                                             sizeof displayKeys);
const ResourceRegistrar panelKeysRegistrar(ResourceType::AccelTable, idPanelResources, &panelKeys, sizeof panelKeys);

}  // namespace
