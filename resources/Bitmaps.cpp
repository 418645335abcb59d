// The program's bitmaps, registered with the window layer by resource id before main runs. The BMP files are
// compiled into the executable through Qt's resource system (bitmaps.qrc).
#include "platform/win/resources.h"

namespace {

struct BitmapRegistrar {
    BitmapRegistrar()
    {
        vtx::win::RegisterBitmapFile(1060, ":/voltrix/bitmaps/1060.bmp");
        vtx::win::RegisterBitmapFile(1061, ":/voltrix/bitmaps/1061.bmp");
        vtx::win::RegisterBitmapFile(1067, ":/voltrix/bitmaps/1067.bmp");
        vtx::win::RegisterBitmapFile(1068, ":/voltrix/bitmaps/1068.bmp");
    }
};

const BitmapRegistrar registrar;

}  // namespace
