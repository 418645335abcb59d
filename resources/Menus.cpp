// The program's popup menu 1000 and its accelerator tables 1000 (display frame) and 1001 (control panel frame),
// registered with the window layer by resource id before main runs. Static data, read by the window thread.
#include "platform/win/resources.h"
#include "platform/win/win.h"

namespace {

using vtx::win::ResourceRegistrar;
using vtx::win::ResourceType;

const MENUITEMDEF aOptions[] = {
    {1002, "~About \tF1", MIS_TEXT, 0, nullptr},
    {1003, "~Exit \tF3", MIS_TEXT, 0, nullptr},
};
const MENUDEF options = {2, aOptions};

const MENUITEMDEF aFunction[] = {
    {1027, "~Oscilloscope \tF5", MIS_TEXT, 0, nullptr},
    {1028, "~Sine Generator \tF6", MIS_TEXT, 0, nullptr},
    {1031, "~White Noise \tF7", MIS_TEXT, 0, nullptr},
    {1030, "~Equalizer \tF8", MIS_TEXT, 0, nullptr},
};
const MENUDEF function = {4, aFunction};

const MENUITEMDEF aInput[] = {
    {1024, "~Line In \tCtrl-L", MIS_TEXT, 0, nullptr},
    {1025, "~Microphone \tCtrl-M", MIS_TEXT, 0, nullptr},
};
const MENUDEF input = {2, aInput};

const MENUITEMDEF aPopup[] = {
    {1005, "~Options", MIS_TEXT | MIS_SUBMENU, 0, &options},
    {1026, "~Function", MIS_TEXT | MIS_SUBMENU, 0, &function},
    {1004, "~Input", MIS_TEXT | MIS_SUBMENU, 0, &input},
};
const MENUDEF popup = {3, aPopup};

// The display frame's keys: the menu's commands.
const ACCEL aDisplayKeys[] = {
    {AF_VIRTUALKEY, VK_F1, 1002},
    {AF_VIRTUALKEY, VK_F3, 1003},
    {AF_VIRTUALKEY, VK_F5, 1027},
    {AF_VIRTUALKEY, VK_F6, 1028},
    {AF_VIRTUALKEY, VK_F7, 1031},
    {AF_VIRTUALKEY, VK_F8, 1030},
    {AF_CHAR | AF_CONTROL, 'l', 1024},
    {AF_CHAR | AF_CONTROL, 'L', 1024},
    {AF_CHAR | AF_CONTROL, 'm', 1025},
    {AF_CHAR | AF_CONTROL, 'M', 1025},
};
const ACCELTABLE displayKeys = {10, aDisplayKeys};

// The control panel's keys: its own commands, which it forwards to the display window.
const ACCEL aPanelKeys[] = {
    {AF_VIRTUALKEY, VK_F3, 1050},
    {AF_VIRTUALKEY, VK_F5, 1051},
    {AF_VIRTUALKEY, VK_F6, 1052},
    {AF_VIRTUALKEY, VK_F7, 1054},
    {AF_VIRTUALKEY, VK_F8, 1053},
};
const ACCELTABLE panelKeys = {5, aPanelKeys};

const ResourceRegistrar popupRegistrar(ResourceType::Menu, 1000, &popup, sizeof popup);
const ResourceRegistrar displayKeysRegistrar(ResourceType::AccelTable, 1000, &displayKeys, sizeof displayKeys);
const ResourceRegistrar panelKeysRegistrar(ResourceType::AccelTable, 1001, &panelKeys, sizeof panelKeys);

}  // namespace
