// Windows that follow their screen's scale when it changes while they are up. Window thread only.
//
// A compositor tells its clients an output's scale, and may change it while they run (sway's `output ... scale`).
// The toolkit's Wayland platform of Qt 6.4 takes a window's scale when it makes the window's surface, and again
// only when the surface enters another output: after a change of its own output's scale the screen and the
// widgets report the new pixel ratio while the window's buffers stay at the old one, so that the compositor
// scales every frame (blurred) and the surfaces, drawn at the new ratio, are scaled down into those buffers on
// every paint. A top-level window whose platform window lags its screen's ratio so gets a platform window anew,
// made at the screen's ratio; a shown one is hidden and shown again around it, and its surface then follows at
// the next paint (hostwidget.cpp). Elsewhere (X11, later toolkits that follow the scale themselves) the ratios
// agree and nothing is done.
#include "platform/win/winstate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vtx::win {

namespace {

void RenewIfLagging(QWidget* pWidget)
{
    QWindow* pWindow = pWidget->windowHandle();
    // Without a platform window yet, the window is made at its screen's ratio when it first shows.
    if (pWindow == nullptr || pWindow->handle() == nullptr || pWindow->screen() == nullptr ||
        qFuzzyCompare(pWindow->devicePixelRatio(), pWindow->screen()->devicePixelRatio())) {
        return;
    }
    const bool fShown = pWidget->isVisible();
    if (fShown) {
        pWidget->hide();
    }
    pWindow->destroy();
    if (fShown) {
        pWidget->show();
    }
}

void RenewWindowsOf(QScreen* pScreen)
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (HwndOfWidget(pWidget) != NULLHANDLE && pWidget->windowHandle() != nullptr &&
            pWidget->windowHandle()->screen() == pScreen) {
            RenewIfLagging(pWidget);
        }
    }
}

void Watch(QScreen* pScreen)
{
    // A Wayland output's new scale reaches the screen as a change of its geometry in pels and of its density.
    QObject::connect(pScreen, &QScreen::geometryChanged, pScreen, [pScreen] { RenewWindowsOf(pScreen); });
    QObject::connect(pScreen, &QScreen::physicalDotsPerInchChanged, pScreen, [pScreen] { RenewWindowsOf(pScreen); });
}

}  // namespace

void FollowScreenScales()
{
    for (QScreen* pScreen : QGuiApplication::screens()) {
        Watch(pScreen);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* pScreen) { Watch(pScreen); });
}

}  // namespace vtx::win
