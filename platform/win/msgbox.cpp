// Message boxes: WinMessageBox. The box itself lives on the window thread; a call from another thread hands the
// box to it and waits for the answer. The tests' probes see the boxes come and go through probehooks.h.
//
// The box's loop is the modal one of modal.h, so posted messages, sends from other threads and painting go on
// while it is open. Its buttons post WM_COMMAND to the box like any control would. A WM_QUIT that arrives
// meanwhile ends the box as Escape would and is posted again for the loop outside.
#include "platform/win/accessible.h"
#include "platform/win/errorinfo.h"
#include "platform/win/modal.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace vtx::win {

namespace {

struct OpenBox {
    HWND hwnd = NULLHANDLE;
    bool fAnswered = false;
    ULONG mbid = MBID_ERROR;
    ULONG flStyle = 0;
};

std::mutex g_boxLock;
std::vector<OpenBox>& Boxes()
{
    static std::vector<OpenBox> boxes;
    return boxes;
}

OpenBox* FindBoxLocked(HWND hwnd)
{
    for (auto& box : Boxes()) {
        if (box.hwnd == hwnd) {
            return &box;
        }
    }
    return nullptr;
}

ULONG EscapeAnswer(ULONG flStyle)
{
    return (flStyle & 0x000F) == MB_OKCANCEL ? MBID_CANCEL : MBID_OK;
}

class BoxWidget : public QWidget {
public:
    BoxWidget(HWND hwnd) : QWidget(nullptr, Qt::Dialog), m_hwnd(hwnd) {}

    HWND Hwnd() const
    {
        return m_hwnd;
    }

    void Build(const std::string& caption, const std::string& text, ULONG flStyle)
    {
        setWindowTitle(QString::fromUtf8(caption.c_str()));
        auto* pIcon = new QLabel(this);
        const int cxIcon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        if ((flStyle & 0x00F0) == MB_ERROR) {
            pIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(cxIcon, cxIcon));
        } else if ((flStyle & 0x00F0) == MB_INFORMATION) {
            pIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(cxIcon, cxIcon));
        }
        auto* pText = new QLabel(this);
        pText->setTextFormat(Qt::PlainText);
        pText->setText(QString::fromUtf8(text.c_str()));
        pText->setObjectName("text");
        auto* pTop = new QHBoxLayout;
        pTop->addWidget(pIcon, 0, Qt::AlignTop);
        pTop->addWidget(pText, 1);
        auto* pButtons = new QHBoxLayout;
        pButtons->addStretch(1);
        AddButton(pButtons, "OK", MBID_OK);
        if ((flStyle & 0x000F) == MB_OKCANCEL) {
            AddButton(pButtons, "Cancel", MBID_CANCEL);
        }
        pButtons->addStretch(1);
        auto* pAll = new QVBoxLayout(this);
        pAll->addLayout(pTop);
        pAll->addLayout(pButtons);
        m_flStyle = flStyle;
    }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        if (pEvent->key() == Qt::Key_Escape) {
            WinPostMsg(m_hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(EscapeAnswer(m_flStyle))),
                       MPFROM2SHORT(CMDSRC_OTHER, 0));
            return;
        }
        QWidget::keyPressEvent(pEvent);
    }

    void closeEvent(QCloseEvent* pEvent) override
    {
        pEvent->ignore();
        WinPostMsg(m_hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(EscapeAnswer(m_flStyle))),
                   MPFROM2SHORT(CMDSRC_OTHER, 0));
    }

private:
    void AddButton(QHBoxLayout* pLayout, const char* pszText, ULONG mbid)
    {
        auto* pButton = new QPushButton(QString::fromUtf8(pszText), this);
        // The answer the button gives; the tests' probe finds the button by it.
        pButton->setProperty("mbid", static_cast<uint>(mbid));
        pButton->setDefault(mbid == MBID_OK);
        const HWND hwnd = m_hwnd;
        QObject::connect(pButton, &QPushButton::clicked, pButton, [hwnd, mbid] {
            WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(mbid)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
        });
        pLayout->addWidget(pButton);
    }

    HWND m_hwnd;
    ULONG m_flStyle = 0;
};

}  // namespace

MRESULT MessageBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND: {
        std::lock_guard guard(g_boxLock);
        if (OpenBox* pBox = FindBoxLocked(hwnd)) {
            pBox->fAnswered = true;
            pBox->mbid = SHORT1FROMMP(mp1);
        }
        return nullptr;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

QWidget* MakeMessageBoxWidget(HWND hwnd, QWidget* /*parent*/)
{
    return new BoxWidget(hwnd);
}

HWND MessageBoxOfWidget(QWidget* pWidget)
{
    auto* pBox = dynamic_cast<BoxWidget*>(pWidget);
    return pBox != nullptr ? pBox->Hwnd() : NULLHANDLE;
}

namespace {

// The box on the window thread, with its own loop.
ULONG RunBox(HWND hwndOwner, const std::string& text, const std::string& caption, ULONG idWindow, ULONG flStyle)
{
    const HAB hab = CurrentAnchor();
    if (ThisThread()->hmq == NULLHANDLE) {
        SetLastError(hab, PMERR_NO_MSG_QUEUE, "WinMessageBox: the window thread has no message queue.");
        return MBID_ERROR;
    }
    HWND hwndBox = WinCreateWindow(HWND_DESKTOP, kMessageBoxClass, caption.c_str(), 0, 0, 0, 0, 0, hwndOwner, HWND_TOP,
                                   idWindow, nullptr, nullptr);
    if (hwndBox == NULLHANDLE) {
        return MBID_ERROR;
    }
    auto w = FindWindow(hwndBox);
    auto* pBox = static_cast<BoxWidget*>(w->widget);
    pBox->Build(caption, text, flStyle);
    pBox->adjustSize();
    // Centred over its owner, else over the screen.
    QWidget* const pOwnerTop = TopLevelOf(hwndOwner);
    const QRect rcOver = pOwnerTop != nullptr && pOwnerTop->isVisible()
        ? pOwnerTop->geometry()
        : (QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->geometry() : QRect());
    QRect rcBox(QPoint(0, 0), pBox->size());
    rcBox.moveCenter(rcOver.center());
    pBox->move(rcBox.topLeft());
    ModalLoop modal(hwndOwner);
    {
        std::lock_guard guard(g_boxLock);
        OpenBox box;
        box.hwnd = hwndBox;
        Boxes().push_back(box);
    }
    if (g_probeHooks.pfnBoxShown != nullptr) {
        g_probeHooks.pfnBoxShown(hwndBox, hwndOwner, idWindow, flStyle, caption, text);
    }
    pBox->show();
    RaiseWindow(pBox);
    pBox->activateWindow();
    NotifyAccessibleAlert(pBox);

    ULONG mbid = MBID_ERROR;
    const bool fAnswered = modal.Run([hwndBox, &mbid] {
        std::lock_guard guard(g_boxLock);
        const OpenBox* pOpen = FindBoxLocked(hwndBox);
        mbid = pOpen->mbid;
        return pOpen->fAnswered;
    });
    if (!fAnswered) {
        mbid = EscapeAnswer(flStyle);
    }
    {
        std::lock_guard guard(g_boxLock);
        std::erase_if(Boxes(), [hwndBox](const OpenBox& box) { return box.hwnd == hwndBox; });
    }
    if (g_probeHooks.pfnBoxGone != nullptr) {
        g_probeHooks.pfnBoxGone(hwndBox);
    }
    // The owner, when it is still there, takes input again before the box goes.
    modal.EnableOwner();
    WinDestroyWindow(hwndBox);
    return mbid;
}

}  // namespace

}  // namespace vtx::win

using namespace vtx::win;

ULONG WinMessageBox(HWND /*hwndParent*/, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle)
{
    auto q = WindowThread();
    if (!q) {
        SetLastError(NULLHANDLE, PMERR_NOT_IN_A_PM_SESSION, "WinMessageBox: WinInitialize has not been called.");
        return MBID_ERROR;
    }
    // Copies: a killed caller stops waiting while the box may still be open.
    std::string text = pszText != nullptr ? pszText : "";
    std::string caption = pszCaption != nullptr ? pszCaption : "";
    if (q == ThisThread()) {
        return RunBox(hwndOwner, text, caption, idWindow, flStyle);
    }
    MRESULT mr = RunOnThread(q, [=] { return MRFROMLONG(RunBox(hwndOwner, text, caption, idWindow, flStyle)); });
    const ULONG mbid = LONGFROMMR(mr);
    return mbid == 0 ? MBID_ERROR : mbid;
}
