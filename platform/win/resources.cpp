// The resource registry: RegisterResource, FindResource, RegisterBitmapFile. Any thread.
//
// Bitmaps may come as bytes of a BMP file or as paths in Qt's resource system, several for a bitmap array; all
// are looked up by id.
#include "platform/win/resources.h"

#include "platform/win/win.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
struct ArrayMember {
    LONG cxScreen;
    std::string path;
};
// Each id's members, narrowest screen first.
std::map<ULONG, std::vector<ArrayMember>>& BitmapFiles()
{
    static std::map<ULONG, std::vector<ArrayMember>> files;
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
    const BitmapArrayMember member{0, pszQtResourcePath};
    RegisterBitmapArray(id, &member, 1);
}

void RegisterBitmapArray(ULONG id, const BitmapArrayMember* aMembers, ULONG cMembers)
{
    std::vector<ArrayMember> members;
    for (ULONG i = 0; i < cMembers; ++i) {
        members.push_back(ArrayMember{aMembers[i].cxScreen,
                                      aMembers[i].pszQtResourcePath != nullptr ? aMembers[i].pszQtResourcePath : ""});
    }
    std::sort(members.begin(), members.end(),
              [](const ArrayMember& a, const ArrayMember& b) { return a.cxScreen < b.cxScreen; });
    std::lock_guard guard(Lock());
    BitmapFiles()[id] = std::move(members);
}

std::string FindBitmapFile(ULONG id)
{
    std::vector<ArrayMember> members;
    {
        std::lock_guard guard(Lock());
        auto it = BitmapFiles().find(id);
        if (it == BitmapFiles().end() || it->second.empty()) {
            return std::string();
        }
        members = it->second;
    }
    if (members.size() == 1) {
        return members.front().path;
    }
    // Only an array asks the window thread for the screen: single bitmaps load anywhere, even before it starts.
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    std::string path = members.front().path;
    for (const ArrayMember& m : members) {
        if (m.cxScreen <= cxScreen) {
            path = m.path;
        }
    }
    return path;
}

}  // namespace vtx::win
