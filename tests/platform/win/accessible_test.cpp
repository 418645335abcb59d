// Conformance of what assistive technology reads of the layer's windows and controls, through the toolkit's
// accessibility as its bridge would ask: roles, names (own text, or the static that labels a control), values,
// read-outs, texts, states and relations; the events each change sends; actions that post, and never run a window
// procedure inside the call; the readings of VtxSetWindowReadings from another thread; popup-menu items named
// without their keys. Runs on the main thread (the window thread) with Qt's offscreen platform, which has no
// bridge: the events are caught by the probe as the bridge would get them.
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "tests/support/MessageSequence.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using vtx::test::WindowHab;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

vtx::test::MessageLog g_log;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CONTROL || msg == WM_COMMAND) {
        g_log.Add(hwnd, msg, mp1, mp2);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

using Heard = vtx::win::AccessibleEventSeen;

std::vector<Heard> TakeHeard()
{
    return vtx::win::TakeAccessibleEvents();
}

bool Is(const Heard& h, QAccessible::Event type)
{
    return h.ulEvent == static_cast<ULONG>(type);
}

bool HeardOf(const std::vector<Heard>& heard, QAccessible::Event type, const std::string& name)
{
    return std::any_of(heard.begin(), heard.end(), [&](const Heard& h) { return Is(h, type) && h.name == name; });
}

// The interface of the accessible of that role and name under p, depth first.
QAccessibleInterface* Find(QAccessibleInterface* p, QAccessible::Role role, const std::string& name)
{
    if (p == nullptr) {
        return nullptr;
    }
    if (p->role() == role && p->text(QAccessible::Name).toStdString() == name) {
        return p;
    }
    for (int i = 0; i < p->childCount(); ++i) {
        if (QAccessibleInterface* pFound = Find(p->child(i), role, name)) {
            return pFound;
        }
    }
    return nullptr;
}

QAccessibleInterface* FindAnywhere(QAccessible::Role role, const std::string& name)
{
    for (QWidget* pTop : QApplication::topLevelWidgets()) {
        if (QAccessibleInterface* p = Find(QAccessible::queryAccessibleInterface(pTop), role, name)) {
            return p;
        }
    }
    return nullptr;
}

void Pump()
{
    vtx::test::PumpMessages(WindowHab());
}

constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE;

// A frame like the control panel, its controls placed as the panel places them: a title over a vertical slider,
// its read-out below it; a label left of an entry field; a slider that its own text names; a default push
// button; a frame drawn round them.
class Accessible : public ::testing::Test {
protected:
    void SetUp() override
    {
        vtx::win::WatchAccessibleEvents();
        WinRegisterClass(WindowHab(), "A11YTESTCLIENT", OwnerProc, CS_SIZEREDRAW, 0);
        ULONG fl = FCF_DLGBORDER;
        hwndFrame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "A11YTESTCLIENT", "", 0, NULLHANDLE, 1001, &hwndClient_);
        WinSetWindowText(hwndClient_, "Test Panel");
        SLDCDATA sldc{sizeof(SLDCDATA), 101, 0, 0, 0};
        Create(WC_STATIC, SS_TEXT, 20, 335, 55, 12, 1063, nullptr, "Volume");
        hwndSlider_ = Create(WC_SLIDER, SLS_VERTICAL | SLS_LEFT | SLS_BUTTONSBOTTOM, 30, 185, 55, 140, 1009, &sldc);
        hwndReadout_ = Create(WC_STATIC, SS_TEXT | DT_RIGHT, 30, 162, 40, 12, 1022, nullptr, "50 %");
        Create(WC_STATIC, SS_TEXT, 20, 133, 95, 15, 1062, nullptr, "manual freq.:");
        hwndField_ = Create(WC_ENTRYFIELD, ES_MARGIN, 155, 133, 55, 15, 1029, nullptr, "100");
        hwndNamed_ = Create(WC_SLIDER, SLS_HORIZONTAL, 15, 87, 162, 32, 1032, &sldc, "Sweep delay");
        hwndButton_ = Create(WC_BUTTON, BS_PUSHBUTTON | BS_DEFAULT, 20, 12, 50, 20, 1040, nullptr, "~OK");
        Create(WC_STATIC, SS_FGNDFRAME, 10, 8, 205, 350, 1050);
        WinSendMsg(hwndSlider_, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                   MPFROMLONG(50));
        WinSetWindowPos(hwndFrame_, HWND_TOP, 50, 50, 230, 370, flSwpShow);
        Pump();
        g_log.Take();
        TakeHeard();
    }
    void TearDown() override
    {
        WinDestroyWindow(hwndFrame_);
        Pump();
    }

    HWND Create(PCSZ pszClass, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy, ULONG id, PVOID pCtlData = nullptr,
                PCSZ pszText = "")
    {
        return WinCreateWindow(hwndClient_, pszClass, pszText, flStyle | WS_VISIBLE, x, y, cx, cy, hwndClient_,
                               HWND_TOP, id, pCtlData, nullptr);
    }

    static QAccessibleInterface* Control(QAccessible::Role role, const std::string& name)
    {
        return FindAnywhere(role, name);
    }

    HWND hwndFrame_ = NULLHANDLE;
    HWND hwndClient_ = NULLHANDLE;
    HWND hwndSlider_ = NULLHANDLE;
    HWND hwndReadout_ = NULLHANDLE;
    HWND hwndField_ = NULLHANDLE;
    HWND hwndNamed_ = NULLHANDLE;
    HWND hwndButton_ = NULLHANDLE;
};

TEST_F(Accessible, EachWindowAndControlHasItsRoleNameAndStates)
{
    struct Expected {
        QAccessible::Role role;
        const char* name;
        bool fFocusable;
        bool fDefault;
    };
    const Expected aExpected[] = {
        {QAccessible::Window, "Test Panel", false, false},  // a frame without a title: its client's name
        {QAccessible::Pane, "Test Panel", true, false},
        {QAccessible::StaticText, "Volume", false, false},
        {QAccessible::Slider, "Volume", true, false},  // named by the static above it
        {QAccessible::StaticText, "50 %", false, false},
        {QAccessible::EditableText, "manual freq.", true, false},  // by the static left of it, without its colon
        {QAccessible::Slider, "Sweep delay", true, false},  // by its own text
        {QAccessible::Button, "OK", true, true},  // its text without the mnemonic's mark
    };
    for (const Expected& e : aExpected) {
        SCOPED_TRACE(e.name);
        QAccessibleInterface* p = Control(e.role, e.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->state().focusable, e.fFocusable);
        EXPECT_EQ(p->state().defaultButton, e.fDefault);
        EXPECT_FALSE(p->state().invisible);
    }
    // The frame drawn round the controls says nothing and is left out; the client lists its controls row by row
    // from the top, as a person reads them.
    QAccessibleInterface* pClient = Control(QAccessible::Pane, "Test Panel");
    ASSERT_NE(pClient, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < pClient->childCount(); ++i) {
        names.push_back(pClient->child(i)->text(QAccessible::Name).toStdString());
        EXPECT_EQ(pClient->indexOfChild(pClient->child(i)), i);
        EXPECT_EQ(pClient->child(i)->parent(), pClient);
    }
    EXPECT_EQ(
        names,
        (std::vector<std::string>{"Volume", "Volume", "50 %", "manual freq.:", "manual freq.", "Sweep delay", "OK"}));
}

TEST_F(Accessible, ASliderReadsItsValueRangeAndReadoutAndTellsEachMove)
{
    QAccessibleInterface* p = Control(QAccessible::Slider, "Volume");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->valueInterface(), nullptr);
    EXPECT_EQ(p->valueInterface()->currentValue().toInt(), 50);
    EXPECT_EQ(p->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(p->valueInterface()->maximumValue().toInt(), 100);
    EXPECT_EQ(p->valueInterface()->minimumStepSize().toInt(), 1);
    EXPECT_EQ(p->text(QAccessible::Description).toStdString(), "50 %");
    // Labelled by the static above it, which says it labels the slider.
    const auto labels = p->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->role(), QAccessible::StaticText);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), "Volume");
    const auto labelled = labels[0].first->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first, p);
    // A slider named by its own text has no label.
    EXPECT_TRUE(Control(QAccessible::Slider, "Sweep delay")->relations(QAccessible::Label).isEmpty());

    // A move the program makes is a value change; a new read-out is the slider's new value text.
    WinSendMsg(hwndSlider_, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(52));
    WinSetWindowText(hwndReadout_, "52 %");
    std::vector<Heard> heard = TakeHeard();
    EXPECT_TRUE(HeardOf(heard, QAccessible::ValueChanged, "Volume"));
    EXPECT_TRUE(HeardOf(heard, QAccessible::NameChanged, "52 %"));
    EXPECT_TRUE(HeardOf(heard, QAccessible::DescriptionChanged, "Volume"));
    EXPECT_EQ(p->valueInterface()->currentValue().toInt(), 52);
    EXPECT_EQ(p->text(QAccessible::Description).toStdString(), "52 %");
    // A refused position moves nothing and says nothing.
    WinSendMsg(hwndSlider_, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
               MPFROMLONG(101));
    EXPECT_FALSE(HeardOf(TakeHeard(), QAccessible::ValueChanged, "Volume"));
    // A new label renames the slider.
    WinSetWindowText(WinWindowFromID(hwndClient_, 1063), "Level");
    EXPECT_TRUE(HeardOf(TakeHeard(), QAccessible::NameChanged, "Level"));
    EXPECT_NE(Control(QAccessible::Slider, "Level"), nullptr);
}

TEST_F(Accessible, ActionsPostThroughTheMessageLoopAndRunNoWindowProcedure)
{
    QAccessibleInterface* pSlider = Control(QAccessible::Slider, "Volume");
    QAccessibleInterface* pButton = Control(QAccessible::Button, "OK");
    ASSERT_NE(pSlider, nullptr);
    ASSERT_NE(pButton, nullptr);
    ASSERT_NE(pSlider->actionInterface(), nullptr);
    EXPECT_EQ(
        pSlider->actionInterface()->actionNames(),
        (QStringList{QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()}));
    EXPECT_EQ(pButton->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    EXPECT_TRUE(Control(QAccessible::StaticText, "50 %")->actionInterface()->actionNames().isEmpty());

    pSlider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    pButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Nothing has run yet: the slider stands where it stood, and its owner has heard of nothing.
    EXPECT_EQ(pSlider->valueInterface()->currentValue().toInt(), 50);
    EXPECT_TRUE(g_log.Take().empty());
    Pump();
    EXPECT_EQ(pSlider->valueInterface()->currentValue().toInt(), 51);
    const std::vector<vtx::test::SeenMessage> seen = g_log.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, static_cast<ULONG>(WM_CONTROL));
    EXPECT_EQ(seen[0].mp1, LONGFROMMP(MPFROM2SHORT(1009, SLN_CHANGE)));
    EXPECT_EQ(seen[1].msg, static_cast<ULONG>(WM_COMMAND));
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[1].mp1)), 1040);

    // A value set outside the range is no move at all.
    pSlider->valueInterface()->setCurrentValue(500);
    pSlider->valueInterface()->setCurrentValue(20);
    Pump();
    EXPECT_EQ(pSlider->valueInterface()->currentValue().toInt(), 20);
    // At the end of the scale Decrease has nowhere to go.
    WinSendMsg(hwndSlider_, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(0));
    g_log.Take();
    pSlider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    Pump();
    EXPECT_EQ(pSlider->valueInterface()->currentValue().toInt(), 0);
    EXPECT_TRUE(g_log.Take().empty());
}

TEST_F(Accessible, AnEntryFieldReadsItsTextAndCursorAndTellsEachChange)
{
    QAccessibleInterface* p = Control(QAccessible::EditableText, "manual freq.");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->textInterface(), nullptr);
    EXPECT_TRUE(p->state().editable);
    EXPECT_EQ(p->textInterface()->text(0, -1).toStdString(), "100");
    EXPECT_EQ(p->textInterface()->characterCount(), 3);
    EXPECT_EQ(p->textInterface()->cursorPosition(), 3);
    const auto labels = p->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), "manual freq.:");

    // Each change as the stretch between what both texts begin and end with.
    struct Step {
        const char* pszText;
        QAccessible::Event type;
        const char* pszInserted;
        const char* pszRemoved;
    };
    const Step aSteps[] = {
        {"1005", QAccessible::TextInserted, "5", ""},
        {"105", QAccessible::TextRemoved, "", "0"},
        {"2000", QAccessible::TextUpdated, "2000", "105"},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.pszText);
        WinSetWindowText(hwndField_, step.pszText);
        const std::vector<Heard> heard = TakeHeard();
        const auto it = std::find_if(heard.begin(), heard.end(), [&](const Heard& h) { return Is(h, step.type); });
        ASSERT_NE(it, heard.end());
        EXPECT_EQ(it->inserted, step.pszInserted);
        EXPECT_EQ(it->removed, step.pszRemoved);
        EXPECT_FALSE(HeardOf(heard, QAccessible::NameChanged, "manual freq."));
        EXPECT_EQ(p->textInterface()->text(0, -1).toStdString(), step.pszText);
        EXPECT_EQ(p->textInterface()->cursorPosition(), static_cast<int>(std::strlen(step.pszText)));
    }
}

TEST_F(Accessible, ReadingsFromAnotherThreadAreReadWhenAskedAndTheirNumberIsTold)
{
    QAccessibleInterface* pClient = Control(QAccessible::Pane, "Test Panel");
    ASSERT_NE(pClient, nullptr);
    const int cControls = pClient->childCount();
    auto publish = [this](std::vector<LONG> values) {
        std::thread([this, values] {
            std::vector<VTXREADING> readings(values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                std::snprintf(readings[i].szName, sizeof readings[i].szName, "Band %zu", i + 1);
                readings[i].lValue = values[i];
                readings[i].lMaximum = 100;
                readings[i].rcl = RECTL{static_cast<LONG>(10 * i), 30, static_cast<LONG>(10 * i + 8), 30 + values[i]};
            }
            EXPECT_TRUE(VtxSetWindowReadings(hwndClient_, static_cast<ULONG>(readings.size()), readings.data()));
        }).join();
    };
    publish({10, 20, 30});
    EXPECT_TRUE(TakeHeard().empty()) << "the window thread tells of new readings, in its loop";
    Pump();
    std::vector<Heard> heard = TakeHeard();
    EXPECT_EQ(
        std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return Is(h, QAccessible::ObjectCreated); }), 3);
    ASSERT_EQ(pClient->childCount(), cControls + 3);
    QAccessibleInterface* pBand = pClient->child(cControls + 1);
    ASSERT_NE(pBand, nullptr);
    EXPECT_EQ(pBand->role(), QAccessible::ProgressBar);
    EXPECT_EQ(pBand->text(QAccessible::Name).toStdString(), "Band 2");
    EXPECT_EQ(pBand->valueInterface()->currentValue().toInt(), 20);
    EXPECT_EQ(pBand->valueInterface()->maximumValue().toInt(), 100);
    EXPECT_EQ(pBand->parent(), pClient);
    EXPECT_EQ(pClient->indexOfChild(pBand), cControls + 1);
    EXPECT_EQ(pBand->rect().height(), 20);

    // New values of as many readings: read afresh, and no word of them.
    publish({11, 44, 33});
    Pump();
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(pClient->child(cControls + 1)->valueInterface()->currentValue().toInt(), 44);

    // None: they go, and are told gone.
    publish({});
    Pump();
    heard = TakeHeard();
    EXPECT_EQ(
        std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return Is(h, QAccessible::ObjectDestroyed); }),
        3);
    EXPECT_EQ(pClient->childCount(), cControls);
    EXPECT_FALSE(VtxSetWindowReadings(0x7FFFFFF0, 0, nullptr)) << "no such window";
}

// The popup menu is the toolkit's: its items are read as the layer builds them, "~Oscilloscope \tF5" as the item
// "Oscilloscope" with the key F5.
TEST(AccessibleMenu, ItemsAreNamedWithoutTheirKeysWhichAreTheirKeyBindings)
{
    QMenu menu;
    QAction* pScope = menu.addAction("&Oscilloscope \tF5");
    QAction* pEqualizer = menu.addAction("&Equalizer \tF8");
    pEqualizer->setCheckable(true);
    pEqualizer->setChecked(true);
    QAction* pMicrophone = menu.addAction("&Microphone \tCtrl-M");
    pMicrophone->setEnabled(false);
    QAction* pSub = menu.addMenu("&Options")->menuAction();
    struct Expected {
        QAction* pAction;
        const char* name;
        const char* keys;
        bool fChecked;
        bool fDisabled;
    };
    const Expected aExpected[] = {
        {pScope, "Oscilloscope", "F5", false, false},
        {pEqualizer, "Equalizer", "F8", true, false},
        {pMicrophone, "Microphone", "Ctrl-M", false, true},
        {pSub, "Options", "", false, false},
    };
    QAccessibleInterface* pMenu = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(pMenu->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const Expected& e = aExpected[i];
        SCOPED_TRACE(e.name);
        QAccessibleInterface* p = pMenu->child(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, QAccessible::queryAccessibleInterface(e.pAction));
        EXPECT_EQ(p->role(), QAccessible::MenuItem);
        EXPECT_EQ(p->text(QAccessible::Name).toStdString(), e.name);
        EXPECT_EQ(p->state().checked, e.fChecked);
        EXPECT_EQ(p->state().disabled, e.fDisabled);
        EXPECT_EQ(p->parent(), pMenu);
        EXPECT_EQ(pMenu->indexOfChild(p), i);
        ASSERT_NE(p->actionInterface(), nullptr);
        const QStringList keys = p->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(keys.join("").toStdString(), e.keys);
    }
    EXPECT_EQ(pMenu->child(3)->childCount(), 1) << "a submenu is its item's child";
}

}  // namespace
