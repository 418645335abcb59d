// Logical fonts: GpiCreateLogFont, GpiSetCharSet, GpiSetCharBox, GpiDeleteSetId, and the host font a
// presentation space draws its text with. Any thread, each on its own presentation space.
#include "platform/gpi/gpistate.h"
#include "platform/win/errorinfo.h"

#include <QFontDatabase>

#include <cstring>

namespace vtx::gpi {

// Keeps descriptions of fonts under local ids in each presentation space and turns the current one
// into a host font. GpiCreateLogFont stores a description, GpiSetCharSet selects it by id and
// GpiSetCharBox overrides its size; they change state only, under the PS's lock. FontOf reads that
// state with the lock already held and builds the QFont anew on each call, so a change shows from
// the next call on.
QFont FontOf(const PresSpace& ps)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    auto it = ps.fonts.find(ps.lcid);
    if (ps.lcid != LCID_DEFAULT && it != ps.fonts.end()) {
        const FATTRS& fat = it->second;
        // One byte longer than the field and zeroed, so a face name that fills all 32 bytes still
        // ends in a null.
        char szFace[sizeof fat.szFacename + 1] = {};
        std::memcpy(szFace, fat.szFacename, sizeof fat.szFacename);
        font = vtx::win::FontOfFace(QString::fromLatin1(szFace));
        // Or-ed with the style the face name already gave: a clear selection bit doesn't take that
        // style away.
        font.setBold(font.bold() || (fat.fsSelection & FATTR_SEL_BOLD) != 0);
        font.setItalic(font.italic() || (fat.fsSelection & FATTR_SEL_ITALIC) != 0);
        if (fat.lMaxBaselineExt > 0) {
            font.setPixelSize(static_cast<int>(fat.lMaxBaselineExt));
        }
    }
    // The box comes last, so its height wins over lMaxBaselineExt, also for the default font.
    // Stretch is a percentage: a box of 8 by 16 gives 50, half the normal width.
    if (ps.cyCharBox > 0) {
        font.setPixelSize(static_cast<int>(ps.cyCharBox));
        if (ps.cxCharBox > 0) {
            font.setStretch(std::clamp(static_cast<int>(ps.cxCharBox * 100 / ps.cyCharBox), 1, 4000));
        }
    }
    return font;
}

}  // namespace vtx::gpi

using namespace vtx::gpi;

LONG GpiCreateLogFont(HPS hps, const STR8* /*pName*/, LONG lLcid, const FATTRS* pfat)
{
    auto ps = FindPS(hps);
    // Id 0 is LCID_DEFAULT, which needs no entry in the map.
    if (!ps || pfat == nullptr || lLcid < 1 || lLcid > 254) {
        vtx::win::SetLastError(NULLHANDLE, ps ? PMERR_INVALID_SETID : PMERR_INVALID_HPS, "GpiCreateLogFont failed.");
        return GPI_ERROR;
    }
    std::lock_guard guard(ps->lock);
    if (ps->fonts.count(lLcid) != 0) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_SETID, "GpiCreateLogFont: the local id is in use.");
        return GPI_ERROR;
    }
    ps->fonts[lLcid] = *pfat;
    return FONT_MATCH;
}

BOOL GpiSetCharSet(HPS hps, LONG llcid)
{
    auto ps = FindPS(hps);
    if (!ps) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiSetCharSet: no such presentation space.");
        return FALSE;
    }
    std::lock_guard guard(ps->lock);
    if (llcid != LCID_DEFAULT && ps->fonts.count(llcid) == 0) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_SETID, "GpiSetCharSet: no font with that local id.");
        return FALSE;
    }
    ps->lcid = llcid;
    return TRUE;
}

BOOL GpiSetCharBox(HPS hps, const SIZEF* psizfxBox)
{
    auto ps = FindPS(hps);
    if (!ps || psizfxBox == nullptr) {
        vtx::win::SetLastError(NULLHANDLE, ps ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HPS, "GpiSetCharBox failed.");
        return FALSE;
    }
    std::lock_guard guard(ps->lock);
    // The shift drops the fraction: 0x000C8000 (12.5) becomes 12, and a height below 1 becomes 0,
    // which leaves the font its own size.
    ps->cxCharBox = psizfxBox->cx >> 16;
    ps->cyCharBox = psizfxBox->cy >> 16;
    return TRUE;
}

BOOL GpiDeleteSetId(HPS hps, LONG lLcid)
{
    auto ps = FindPS(hps);
    if (!ps) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiDeleteSetId: no such presentation space.");
        return FALSE;
    }
    std::lock_guard guard(ps->lock);
    // The current id must stay in the map, so select another font or LCID_DEFAULT before deleting
    // this one.
    if (ps->lcid == lLcid) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_SETID, "GpiDeleteSetId: the font is in use.");
        return FALSE;
    }
    if (ps->fonts.erase(lLcid) == 0) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_SETID, "GpiDeleteSetId: no font with that local id.");
        return FALSE;
    }
    return TRUE;
}
