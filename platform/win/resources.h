// The executable's resources: the tables the program's resources/ folder registers at start-up and the layer
// looks up by id (bitmaps, menus, accelerator tables, dialog templates). Any thread; registration normally
// happens before main through static registrars.
//
// A registered pointer must stay valid for the life of the process (the tables are static data).
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <string>

namespace vtx::win {

enum class ResourceType { Bitmap, Menu, AccelTable, Dialog };

struct Resource {
    const void* pData = nullptr;
    size_t cb = 0;
};

// Registers the resource type/id; a later registration of the same id replaces the earlier one.
void RegisterResource(ResourceType type, ULONG id, const void* pData, size_t cb);
// The resource, or {nullptr, 0} when none is registered.
Resource FindResource(ResourceType type, ULONG id);
// Registers a bitmap from a BMP file of the Qt resource system (":/path/x.bmp").
void RegisterBitmapFile(ULONG id, const char* pszQtResourcePath);
// A bitmap array: one picture in several sizes under one id, each drawn for screens at least cxScreen pels wide.
struct BitmapArrayMember {
    LONG cxScreen;
    const char* pszQtResourcePath;
};
void RegisterBitmapArray(ULONG id, const BitmapArrayMember* aMembers, ULONG cMembers);
// The Qt resource path of bitmap id, or "" when none is registered. Of an array, the member for the widest screen
// that is not wider than this one (SV_CXSCREEN), else the member for the narrowest.
std::string FindBitmapFile(ULONG id);

// Registers at static-initialisation time: `static vtx::win::ResourceRegistrar reg(ResourceType::Menu, 1000, &t, sizeof t);`
struct ResourceRegistrar {
    ResourceRegistrar(ResourceType type, ULONG id, const void* pData, size_t cb)
    {
        RegisterResource(type, id, pData, cb);
    }
};

}  // namespace vtx::win
