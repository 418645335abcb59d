// The probe of the accessibility's events (probe.h): each event the layer sends to assistive technology, noted as
// a plain record. Window thread.
#include "platform/win/probe/probe.h"
#include "platform/win/probehooks.h"

#include <QAccessible>

#include <mutex>

namespace vtx::win {

namespace {

// Needed because events are noted on the window thread while a test may collect them from another.
std::mutex g_lock;
std::vector<AccessibleEventSeen> g_seen;  // g_lock

// Copies what it needs into strings, since the event object belongs to the sender and can't be
// kept after the call.
void OnAccessibleEvent(QAccessibleEvent* pEvent)
{
    AccessibleEventSeen seen;
    seen.ulEvent = static_cast<ULONG>(pEvent->type());
    // An event may come without an interface; its name then stays empty.
    if (QAccessibleInterface* p = pEvent->accessibleInterface()) {
        seen.name = p->text(QAccessible::Name).toStdString();
    }
    // The type decides which cast is valid. An update carries both texts, old and new.
    if (pEvent->type() == QAccessible::TextInserted) {
        seen.inserted = static_cast<QAccessibleTextInsertEvent*>(pEvent)->textInserted().toStdString();
    } else if (pEvent->type() == QAccessible::TextRemoved) {
        seen.removed = static_cast<QAccessibleTextRemoveEvent*>(pEvent)->textRemoved().toStdString();
    } else if (pEvent->type() == QAccessible::TextUpdated) {
        seen.inserted = static_cast<QAccessibleTextUpdateEvent*>(pEvent)->textInserted().toStdString();
        seen.removed = static_cast<QAccessibleTextUpdateEvent*>(pEvent)->textRemoved().toStdString();
    }
    std::lock_guard guard(g_lock);
    g_seen.push_back(std::move(seen));
}

}  // namespace

// Events sent before this call are not recorded.
void WatchAccessibleEvents()
{
    g_probeHooks.pfnAccessibleEvent = OnAccessibleEvent;
}

// Hands over the list and leaves an empty one, so each event is given out once.
std::vector<AccessibleEventSeen> TakeAccessibleEvents()
{
    std::lock_guard guard(g_lock);
    return std::exchange(g_seen, {});
}

}  // namespace vtx::win
