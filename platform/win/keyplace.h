// Letter accelerators under any keyboard layout: the Latin letter a key stands for by its place on the keyboard.
// Private to platform/win.
//
// A letter accelerator (Ctrl+L, Ctrl+M) names a Latin letter. Under a layout without Latin letters (Russian,
// Greek, Hebrew) the key at the L place types a letter of its own script; as desktop toolkits do for their
// shortcuts, the key then counts as the letter the keymap's first Latin layout has at that place, and where the
// keymap has no Latin layout at all, as the US layout's letter there. Only the place counts: the key's level
// (Shift, Caps Lock, Num Lock) plays no part.
#pragma once

#include <xkbcommon/xkbcommon.h>

namespace vtx::win {

// The Latin character at a key's place in a keymap: the first-level symbol of the first layout whose first-level
// symbol there is a Latin-1 character (a letter, digit or punctuation mark); XKB_KEY_NoSymbol when no layout has
// one there. A layout with a mark there (French has the comma where US has M) decides as much as one with a letter.
xkb_keysym_t LatinKeysymAt(xkb_keymap* pKeymap, xkb_keycode_t keycode);

// The lower-case Latin letter that the key at keycode stands for in letter accelerators: from the keyboard's
// keymap (null when it cannot be had), else from the US layout; 0 when that is no letter.
char AcceleratorLetterAt(xkb_keymap* pKeymap, xkb_keycode_t keycode);

// The keyboard's keymap of the moment, from the X server the application's toolkit is connected to; null without
// one (another platform, or no keyboard extension). The caller releases it with xkb_keymap_unref.
xkb_keymap* KeyboardKeymap();

}  // namespace vtx::win
