// The Latin letter of a key's place for letter accelerators, over keymaps compiled from the system's keyboard data
// as a desktop sets them: the keymap's first Latin layout decides, a keymap without one falls back on the US layout.
#include "platform/win/keyplace.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keycodes of the evdev keymaps, by their place on a US keyboard.
constexpr xkb_keycode_t kcQ = 24, kcW = 25, kcY = 29, kcL = 46, kcSemicolon = 47, kcZ = 52, kcM = 58, kcComma = 59,
                        kc1 = 10;

using Keymap = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;

Keymap Compile(const char* pszLayouts, const char* pszVariants)
{
    static xkb_context* s_pContext = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", pszLayouts, pszVariants, nullptr};
    return Keymap(xkb_keymap_new_from_names(s_pContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
}

TEST(KeyPlace, AKeyStandsForTheLetterOfTheFirstLatinLayoutAtItsPlace)
{
    const struct {
        const char* pszLayouts;
        const char* pszVariants;
        xkb_keycode_t keycode;
        char expected;  // 0: no letter, the key is no letter accelerator
    } aCases[] = {
        {"us", "", kcL, 'l'},
        {"us", "", kcM, 'm'},
        {"us", "", kc1, 0},
        {"de", "", kcY, 'z'},
        {"de", "", kcZ, 'y'},
        {"fr", "", kcQ, 'a'},
        {"fr", "", kcSemicolon, 'm'},
        {"fr", "", kcM, 0},  // French has its comma there: the mark decides, not the US letter
        {"ru", "", kcL, 'l'},  // no Latin layout: the US letter
        {"ru", "", kcM, 'm'},
        {"ru", "", kcComma, 0},
        {"gr", "", kcL, 'l'},  // Greek (xkeyboard-config 2.42 and later no longer take "el" for it)
        {"il", "", kcL, 'l'},  // Hebrew has a Latin L, but only with Shift: the place's first level counts
        {"il", "", kcM, 'm'},
        {"us,ru", "", kcL, 'l'},
        {"ru,us", "", kcM, 'm'},
        {"ru,de", "", kcY, 'z'},  // a later Latin layout before the US one
        {"ru,fr", "", kcM, 0},
        {"ru,fr", "", kcSemicolon, 'm'},
        {"ru,fr", ",bepo", kcW, 0},  // an accented Latin letter decides as well: Bepo's e acute
    };
    for (const auto& c : aCases) {
        const Keymap keymap = Compile(c.pszLayouts, c.pszVariants);
        ASSERT_NE(keymap, nullptr) << c.pszLayouts;
        EXPECT_EQ(vtx::win::AcceleratorLetterAt(keymap.get(), c.keycode), c.expected)
            << c.pszLayouts << "(" << c.pszVariants << "), keycode " << c.keycode;
    }
}

TEST(KeyPlace, WithoutTheKeyboardsKeymapThePlaceIsTheUsLayouts)
{
    // On a platform whose keymap cannot be had (a Wayland compositor's), the keycodes are still evdev's.
    EXPECT_EQ(vtx::win::AcceleratorLetterAt(nullptr, kcL), 'l');
    EXPECT_EQ(vtx::win::AcceleratorLetterAt(nullptr, kcSemicolon), 0);
    EXPECT_EQ(vtx::win::AcceleratorLetterAt(nullptr, 0), 0) << "a key event without a native key";
    EXPECT_EQ(vtx::win::KeyboardKeymap(), nullptr) << "no toolkit, no X connection";
}

}  // namespace
