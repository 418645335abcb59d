// The Latin letter at a key's place (keyplace.h): the keymap walk, the US layout for keymaps without a Latin
// layout, and the X server's keymap through the toolkit's own connection.
#include "platform/win/keyplace.h"

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xkbcommon/xkbcommon-x11.h>
#endif

namespace vtx::win {

namespace {

bool IsLatin1(xkb_keysym_t sym)
{
    // Latin-1 keysyms are their characters' code points.
    return (sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF);
}

xkb_context* Context()
{
    // One context for the program's life: it only holds the search path of the keyboard data. The XKB_DEFAULT_*
    // variables of the environment must not turn the US layout into another.
    static xkb_context* s_pContext = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    return s_pContext;
}

xkb_keymap* UsKeymap()
{
    // Built once from the system's keyboard data, with the keycodes the X server and Wayland compositors use
    // (evdev's); null when the data is missing, and then no key has a US letter.
    static xkb_keymap* s_pKeymap = [] {
        const xkb_rule_names names{"evdev", "pc105", "us", nullptr, nullptr};
        return Context() != nullptr ? xkb_keymap_new_from_names(Context(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                    : nullptr;
    }();
    return s_pKeymap;
}

}  // namespace

xkb_keysym_t LatinKeysymAt(xkb_keymap* pKeymap, xkb_keycode_t keycode)
{
    if (pKeymap == nullptr) {
        return XKB_KEY_NoSymbol;
    }
    const xkb_layout_index_t cLayouts = xkb_keymap_num_layouts_for_key(pKeymap, keycode);
    for (xkb_layout_index_t layout = 0; layout < cLayouts; ++layout) {
        const xkb_keysym_t* pSyms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(pKeymap, keycode, layout, 0, &pSyms) == 1 && IsLatin1(pSyms[0])) {
            return pSyms[0];
        }
    }
    return XKB_KEY_NoSymbol;
}

char AcceleratorLetterAt(xkb_keymap* pKeymap, xkb_keycode_t keycode)
{
    xkb_keysym_t sym = LatinKeysymAt(pKeymap, keycode);
    if (sym == XKB_KEY_NoSymbol) {
        sym = LatinKeysymAt(UsKeymap(), keycode);
    }
    // A letter key's first level is its small letter.
    return sym >= XKB_KEY_a && sym <= XKB_KEY_z ? static_cast<char>('a' + (sym - XKB_KEY_a)) : 0;
}

xkb_keymap* KeyboardKeymap()
{
#if QT_CONFIG(xcb)
    const auto* pX11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (pX11 == nullptr || pX11->connection() == nullptr || Context() == nullptr) {
        return nullptr;
    }
    xcb_connection_t* pConnection = pX11->connection();
    // The toolkit has set up the keyboard extension on this connection already; asking again costs one round trip
    // and tells whether the server has it. The keymap is fetched anew each time, as layouts change at any moment
    // (setxkbmap, a desktop's layout switcher), and only the rare key with a letter of another script asks.
    if (xkb_x11_setup_xkb_extension(pConnection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) != 1) {
        return nullptr;
    }
    const int32_t idDevice = xkb_x11_get_core_keyboard_device_id(pConnection);
    return idDevice >= 0 ? xkb_x11_keymap_new_from_device(Context(), pConnection, idDevice, XKB_KEYMAP_COMPILE_NO_FLAGS)
                         : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace vtx::win
