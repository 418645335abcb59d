// The program's bitmaps, registered with the window layer by resource id before main runs. The BMP files are
// compiled into the executable through Qt's resource system (bitmaps.qrc). The graphic buttons' bitmaps are
// arrays: a small picture, and one twice the size for screens 1024 pels wide and more.
#include "resources/ResourceIds.h"

#include "platform/win/resources.h"

namespace {

struct BitmapRegistrar {
    BitmapRegistrar()
    {
        vtx::win::RegisterBitmapFile(idAboutBitmap1, ":/voltrix/bitmaps/1060.bmp");
        vtx::win::RegisterBitmapFile(idAboutBitmap2, ":/voltrix/bitmaps/1061.bmp");
        vtx::win::RegisterBitmapFile(idBarBitmap, ":/voltrix/bitmaps/1067.bmp");
        vtx::win::RegisterBitmapFile(idBarHighBitmap, ":/voltrix/bitmaps/1068.bmp");
        static const struct {
            ULONG id;
            vtx::win::BitmapArrayMember aMembers[2];
        } aArrays[] = {
            {idStartBitmapFirst, {{0, ":/voltrix/bitmaps/1200-29x15.bmp"}, {1024, ":/voltrix/bitmaps/1200-58x30.bmp"}}},
            {idStartBitmapFirst + 1,
             {{0, ":/voltrix/bitmaps/1201-29x15.bmp"}, {1024, ":/voltrix/bitmaps/1201-58x30.bmp"}}},
            {idStartBitmapFirst + 2,
             {{0, ":/voltrix/bitmaps/1202-29x15.bmp"}, {1024, ":/voltrix/bitmaps/1202-58x30.bmp"}}},
            {idStartBitmapFirst + 3,
             {{0, ":/voltrix/bitmaps/1203-29x15.bmp"}, {1024, ":/voltrix/bitmaps/1203-58x30.bmp"}}},
            {idStartBitmapFirst + 4,
             {{0, ":/voltrix/bitmaps/1204-29x15.bmp"}, {1024, ":/voltrix/bitmaps/1204-58x30.bmp"}}},
            {idStopBitmap, {{0, ":/voltrix/bitmaps/1210-15x15.bmp"}, {1024, ":/voltrix/bitmaps/1210-30x30.bmp"}}},
        };
        for (const auto& a : aArrays) {
            vtx::win::RegisterBitmapArray(a.id, a.aMembers, 2);
        }
    }
};

const BitmapRegistrar registrar;

}  // namespace
