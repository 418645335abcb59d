// The resource registry: RegisterResource, FindResource, RegisterBitmapFile. Any thread.
//
// Bitmaps may come as bytes of a BMP file or as a path in Qt's resource system; both are looked up by id.
#include "platform/win/resources.h"

#include <map>
#include <mutex>
#include <string>

namespace vtx::win {

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}
std::map<std::pair<ResourceType, ULONG>, Resource>& Table()
{
    static std::map<std::pair<ResourceType, ULONG>, Resource> table;
    return table;
}
std::map<ULONG, std::string>& BitmapFiles()
{
    static std::map<ULONG, std::string> files;
    return files;
}

}  // namespace

void RegisterResource(ResourceType type, ULONG id, const void* pData, size_t cb)
{
    std::lock_guard guard(Lock());
    Table()[{type, id}] = Resource{pData, cb};
}

Resource FindResource(ResourceType type, ULONG id)
{
    std::lock_guard guard(Lock());
    auto it = Table().find({type, id});
    return it == Table().end() ? Resource{} : it->second;
}

void RegisterBitmapFile(ULONG id, const char* pszQtResourcePath)
{
    std::lock_guard guard(Lock());
    BitmapFiles()[id] = pszQtResourcePath != nullptr ? pszQtResourcePath : "";
}

std::string FindBitmapFile(ULONG id)
{
    std::lock_guard guard(Lock());
    auto it = BitmapFiles().find(id);
    return it == BitmapFiles().end() ? std::string() : it->second;
}

}  // namespace vtx::win
