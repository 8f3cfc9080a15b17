/*
 * Runs the start-up configuration dialog and turns the user's picks into stored preferences.
 * ShowScreenSelector decides whether to ask, fills in missing preferences and loads stored
 * bindings before it opens the modal dialog. The dialog procedure builds the tab pages and fills
 * their controls on WM_INITDIALOG, and "Play!" reads those controls back before the pages are
 * destroyed. The pages, the resolution list and the stereo flag are shared through file-level
 * variables, so one dialog can run at a time. Display choices are stored on "Play!", but a
 * captured input binding changes the live axis and its preferences at once, so "Quit" does not
 * undo it.
 */
#include "Runtime/WindowsPlayer/Display/ScreenSelector.h"

#include "Platform/Win32/Display.h"
#include "Platform/Win32/Input.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kScreenSelectorAltKey = 0x12; // the Alt key's virtual-key code

// Tests for the key rather than its value, so a stored 0 (windowed mode, for instance) counts as a
// choice and is kept.
void WriteIntPrefWhenMissing(const char* key, int value)
{
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefs::SetInt(key, value);
}
} // namespace

bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld, bool optionGiven)
{
    if (displayResolutionDialog == 1)
        return true;
    // A held key or the option counts in mode 2 alone: with mode 0 and the option given the result
    // is still false.
    return displayResolutionDialog == 2 && (modifierHeld || optionGiven);
}

// Each manager is checked on its own, so a missing one skips its own preferences while the monitor
// default is still written.
void WriteScreenSelectorDefaults()
{
    if (const PlayerSettings* settings = GetPlayerSettings())
    {
        WriteIntPrefWhenMissing("Screenmanager Resolution Width", settings->defaultScreenWidth);
        WriteIntPrefWhenMissing("Screenmanager Resolution Height", settings->defaultScreenHeight);
        WriteIntPrefWhenMissing("Screenmanager Is Fullscreen mode", settings->defaultIsFullScreen ? 1 : 0);
    }
    if (const QualitySettings* quality = GetQualitySettings())
        WriteIntPrefWhenMissing(kQualityPreferenceKey, quality->GetCurrentIndex());
    WriteIntPrefWhenMissing("ZelvaSelectMonitor", GetPrimaryDisplayIndex());
}

bool ShowScreenSelector()
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Without settings there is nothing that asks for the dialog, so the start continues.
    if (settings == nullptr)
        return true;
    // GetKeyState sets the high bit while a key is down, which makes the signed result negative.
    // Testing for non-zero would also react to the toggle bit in the low position.
    const bool modifierHeld = win32::GetKeyState(win32::VK_SHIFT) < 0 ||
                              win32::GetKeyState(win32::VK_CONTROL) < 0 ||
                              win32::GetKeyState(kScreenSelectorAltKey) < 0;
    if (!ShouldShowScreenSelector(settings->displayResolutionDialog, modifierHeld,
                                  HasARGV("show-screen-selector")))
        return true;
    // These two calls come before the CanShowDialogs test so that a start without a visible dialog
    // still gets its default preferences and stored bindings.
    WriteScreenSelectorDefaults();
    LoadScreenSelectorInputBindings();
    // No picture: the window layer loads no bitmaps, so the picture control stays empty, as
    // when "ScreenSelector.bmp" is missing.
    // Where no window can be shown to a person the start goes on with the stored choices.
    if (!win32::CanShowDialogs())
        return true;
    // The templates have to be registered before DialogBoxParamA asks for one by its id, and
    // before the dialog's own set-up creates the pages.
    RegisterScreenSelectorDialogs();
    const win32::INT_PTR result =
        win32::DialogBoxParamA(nullptr, kScreenSelectorDialog, nullptr, &ScreenSelectorDialogProc, 0);
    // The value handed to EndDialog comes back here. IDCANCEL alone stops the start; a failure
    // value from the dialog call lets it continue.
    return result != win32::IDCANCEL;
}

// The position in the list is the zero-based monitor index that "Play!" stores, while the label
// counts from one. Three displays give "Display 1 (Left)", "Display 2", "Display 3 (Right)"; one
// gives plain "Display 1"; zero gives an empty list.
std::vector<std::string> GetScreenSelectorMonitorEntries(int displayCount)
{
    std::vector<std::string> entries;
    for (int i = 0; i < displayCount; ++i)
    {
        const char* suffix = "";
        if (displayCount >= 2 && i == 0)
            suffix = " (Left)";
        else if (displayCount >= 2 && i == displayCount - 1)
            suffix = " (Right)";
        char text[64];
        std::snprintf(text, sizeof(text), "Display %i%s", i + 1, suffix);
        entries.push_back(text);
    }
    return entries;
}

std::string FormatScreenSelectorResolution(int width, int height)
{
    // Two ints of up to 11 characters, the separator and the suffix need 35 characters at most, so
    // 64 holds every case. 1080 by 1920 becomes "1080 x 1920 (rotated)"; a square size gets no
    // suffix.
    char text[64];
    std::snprintf(text, sizeof(text), "%i x %i%s", width, height, width < height ? " (rotated)" : "");
    return text;
}

// Change is measured from the snapshot, not from zero, so an axis that rests away from the centre
// does not win by its resting value. When the result is false, joystick and axis keep what the
// caller put in them.
bool PickCapturedJoystickAxis(const std::vector<std::vector<float>>& snapshot,
                              const std::vector<std::vector<float>>& current, int& joystick, int& axis)
{
    // Serves as both the threshold and the running maximum. Changes of 0.2, 0.5 and 0.5 pick the
    // second: 0.2 is too small, and the strict comparison keeps the earlier of two equal changes.
    float largest = 0.3f;
    bool found = false;
    // Both loops stop at the shorter of the two lists, so snapshots of different sizes are
    // compared over their common part.
    for (std::size_t j = 1; j < current.size() && j < snapshot.size(); ++j)
        for (std::size_t a = 0; a < current[j].size() && a < snapshot[j].size(); ++a)
        {
            const float change = std::fabs(current[j][a] - snapshot[j][a]);
            if (change > largest)
            {
                largest = change;
                joystick = static_cast<int>(j);
                axis = static_cast<int>(a);
                found = true;
            }
        }
    return found;
}

namespace
{
using namespace win32;

// The tab set-up of the running dialog.
struct ScreenSelectorTabs
{
    HWND tabControl = nullptr;
    // Captions, templates and pages share one index, which is also the tab's position in the
    // control; reordering one means reordering the others.
    const char* captions[2] = {"Graphics", "Input"};
    int templates[2] = {kScreenSelectorGraphicsPage, kScreenSelectorInputPage};
    // Index of the visible page. It starts at 0 because the set-up shows the first page and hides
    // the second.
    int current = 0;
    HWND pages[2] = {nullptr, nullptr};
};
// Reset when a dialog is set up; its page handles are nulled again when the dialog ends.
ScreenSelectorTabs gScreenSelectorTabs;
// Holds the resolutions in the order they were added to the combo, so the selected index can be
// turned back into a width and height.
std::vector<Resolution> gScreenSelectorResolutions;
// Decided once during set-up. "Play!" tests it too, so a hidden stereo box never overwrites the
// stored preference.
bool gScreenSelectorStereo = false;

// This and the next constant are input manager key codes, the numbering GetKey takes, not Windows
// virtual-key codes.
constexpr int kCaptureEscapeKey = 27;
constexpr int kCaptureLeftMouse = 323;

// For display in the list. Preferences are written with KeyCodeToName instead, because
// KeyNameToKeyCode has to read them back; these mouse labels must not be stored.
std::string BindingKeyName(int code)
{
    switch (code)
    {
    case 323:
        return "Left Mouse";
    case 324:
        return "Right Mouse";
    case 325:
        return "Middle Mouse";
    default:
        return KeyCodeToName(code);
    }
}

// Messages may arrive with a page's handle, while ending, disabling or owning a window has to
// address the main dialog. A window without a parent is returned unchanged.
HWND RootWindow(HWND window)
{
    HWND root = window;
    while (GetParent(root) != nullptr)
        root = GetParent(root);
    return root;
}

// Lets the pages share the main procedure, so a double-click in the input list is handled there.
// WM_INITDIALOG must stop here: passing it on would run the whole set-up again for each page,
// which creates further pages without end.
INT_PTR ScreenSelectorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return 1;
    return ScreenSelectorDialogProc(page, message, wParam, lParam);
}

// The row must already have been inserted. SendMessage returns after the message is handled, so
// the local item outlives its use.
void SetListCell(HWND list, int row, int column, const std::string& text)
{
    LVItem item;
    item.iItem = row;
    item.iSubItem = column;
    item.text = text;
    SendMessage(list, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// The "Primary" and "Secondary" cells of an input row.
void FillInputRow(HWND list, int row, const InputAxis& axis, bool negative)
{
    // A type 2 axis has one source, so its text goes in column 1 and the secondary cell is not
    // set; ChangeInputBinding refuses column 2 for the same rows.
    if (axis.type == 2)
    {
        SetListCell(list, row, 1,
                    "Joystick " + std::to_string(axis.joyNum) + " axis " + std::to_string(axis.axis));
        return;
    }
    SetListCell(list, row, 1, BindingKeyName(negative ? axis.negativeButton : axis.positiveButton));
    SetListCell(list, row, 2, BindingKeyName(negative ? axis.altNegativeButton : axis.altPositiveButton));
}

// The pages are children of the dialog, not of the tab control, so the tab control's screen
// position is converted to the dialog's client coordinates. Each page is then centred in the tab's
// display area.
void PlaceScreenSelectorPages(HWND dialog)
{
    Rect tabRect;
    if (!GetWindowRect(gScreenSelectorTabs.tabControl, &tabRect))
        return;
    Point origin{tabRect.left, tabRect.top};
    ScreenToClient(dialog, &origin);
    Rect area{0, 0, tabRect.right - tabRect.left, tabRect.bottom - tabRect.top};
    // With a wParam of 0 the message shrinks a window rectangle to the area below the tabs. The
    // rectangle starts at 0, 0, so the result is relative to the tab control and origin is added
    // back below.
    SendMessage(gScreenSelectorTabs.tabControl, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
    // 4 and 6 dialog units of margin.
    area.left += 4 * 6 / 4;
    // Dialog units are quarters of the base width and eighths of the base height. With a base of 6
    // by 13 pixels, 4 units across give 6 pixels, and 6 units down give 78 / 8 = 9 after integer
    // division.
    area.right -= 4 * 6 / 4;
    area.top += 6 * 13 / 8;
    area.bottom -= 6 * 13 / 8;
    for (HWND page : gScreenSelectorTabs.pages)
    {
        Rect pageRect;
        // A page that could not be created is null and is skipped, so the other one is still
        // placed.
        if (page == nullptr || !GetWindowRect(page, &pageRect))
            continue;
        // A page is cut down to the area but never enlarged. In an area 280 wide starting at 6, a
        // page 260 wide lands at 6 + (280 - 260) / 2 = 16 from the tab control's left edge.
        const int width = std::min(pageRect.right - pageRect.left, area.right - area.left);
        const int height = std::min(pageRect.bottom - pageRect.top, area.bottom - area.top);
        const int x = origin.x + area.left + (area.right - area.left - width) / 2;
        const int y = origin.y + area.top + (area.bottom - area.top - height) / 2;
        SetWindowPos(page, nullptr, x, y, width, height, SWP_NOZORDER);
    }
}

// Order matters: the pages must exist before their controls can be filled. Each value comes from
// the stored preference, with the player settings or a fixed value as fallback, so a missing
// manager leaves a list empty rather than stopping the set-up.
void InitScreenSelectorDialog(HWND dialog)
{
    // Drops handles and the current tab left from an earlier run.
    gScreenSelectorTabs = ScreenSelectorTabs{};
    // 1. The tabs and their pages (no theme library here: the pages stay unthemed).
    gScreenSelectorTabs.tabControl = GetDlgItem(dialog, kScreenSelectorTabs);
    for (int page = 0; page < 2; ++page)
    {
        SendMessage(gScreenSelectorTabs.tabControl, TCM_INSERTITEMA, WPARAM(page),
                    reinterpret_cast<LPARAM>(gScreenSelectorTabs.captions[page]));
        gScreenSelectorTabs.pages[page] = CreateDialogParamA(nullptr, gScreenSelectorTabs.templates[page],
                                                             dialog, &ScreenSelectorPageProc, 0);
    }
    PlaceScreenSelectorPages(dialog);
    ShowWindow(gScreenSelectorTabs.pages[0], SW_SHOW);
    ShowWindow(gScreenSelectorTabs.pages[1], SW_HIDE);
    HWND graphics = gScreenSelectorTabs.pages[0];
    HWND input = gScreenSelectorTabs.pages[1];

    // 2. Centred on the desktop, in front.
    Rect rect;
    if (GetWindowRect(dialog, &rect))
    {
        const WindowPosition position =
            CenterWindowOnParentPosition(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                         rect.right - rect.left, rect.bottom - rect.top);
        SetWindowPos(dialog, nullptr, position.x, position.y, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER);
    }
    SetActiveWindow(dialog);

    // 4. The title.
    const PlayerSettings* settings = GetPlayerSettings();
    // The joined title is a temporary string that lives until the end of the call, so its pointer
    // stays valid for SetWindowTextA.
    SetWindowTextA(
        dialog, ((settings != nullptr ? settings->productName : std::string()) + " Configuration").c_str());

    // 5. Resolutions, the stored one (or the default) selected by nearness.
    ScreenManager* screen = GetScreenManagerPtr();
    // An empty list leaves the combo without a selection, and "Play!" then keeps the stored size.
    gScreenSelectorResolutions = screen != nullptr ? screen->GetResolutions(0) : std::vector<Resolution>();
    for (const Resolution& resolution : gScreenSelectorResolutions)
        SendDlgItemMessage(graphics, kScreenSelectorResolution, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(
                               FormatScreenSelectorResolution(resolution.width, resolution.height).c_str()));
    // The stored size may not be in the list, for example after a change of monitor, hence the
    // search for the closest entry instead of an exact match.
    const int storedWidth = PlayerPrefs::GetInt("Screenmanager Resolution Width",
                                                settings != nullptr ? settings->defaultScreenWidth : 0);
    const int storedHeight = PlayerPrefs::GetInt("Screenmanager Resolution Height",
                                                 settings != nullptr ? settings->defaultScreenHeight : 0);
    if (!gScreenSelectorResolutions.empty())
        SendDlgItemMessage(
            graphics, kScreenSelectorResolution, CB_SETCURSEL,
            WPARAM(FindClosestResolution(gScreenSelectorResolutions, storedWidth, storedHeight)), 0);

    // 6. Quality levels.
    const QualitySettings* quality = GetQualitySettings();
    if (quality != nullptr)
    {
        for (const std::string& name : quality->GetLevelNames())
            SendDlgItemMessage(graphics, kScreenSelectorQuality, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(name.c_str()));
        // The combo index and the quality level index are the same number, because the names are
        // added in level order.
        SendDlgItemMessage(graphics, kScreenSelectorQuality, CB_SETCURSEL,
                           WPARAM(PlayerPrefs::GetInt(kQualityPreferenceKey, quality->GetCurrentIndex())), 0);
    }

    // 7. Monitors: the command line's, else the stored one, limited to the list.
    const int displayCount = GetDisplayDeviceCount();
    for (const std::string& entry : GetScreenSelectorMonitorEntries(displayCount))
        SendDlgItemMessage(graphics, kScreenSelectorMonitor, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(entry.c_str()));
    // A non-negative index wins. Otherwise the stored monitor is used unless "monitor" was given
    // on the command line, in which case the first display is taken.
    int monitor = GetSelectedMonitorIndex();
    if (monitor < 0 && !HasARGV("monitor"))
        monitor = PlayerPrefs::GetInt("ZelvaSelectMonitor", 0);
    monitor = std::max(monitor, 0);
    // With no displays the upper limit would be -1, so nothing is selected. A stored index of 3
    // with two displays selects index 1.
    if (displayCount > 0)
        SendDlgItemMessage(graphics, kScreenSelectorMonitor, CB_SETCURSEL,
                           WPARAM(std::min(monitor, displayCount - 1)), 0);
    // The combo is disabled, not hidden, and keeps its selection, so "Play!" still stores a
    // monitor.
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererD3D9 && settings != nullptr &&
        settings->d3d9FullscreenMode == 0)
        EnableWindow(GetDlgItem(graphics, kScreenSelectorMonitor), false);
    // Has to follow the read above: -1 is the negative value that sends that lookup to the stored
    // preference.
    SetSelectedMonitorIndex(-1);

    // 8. Windowed when the stored mode is not full screen.
    const int fullscreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode",
                                               settings != nullptr && settings->defaultIsFullScreen);
    // The box says the opposite of the preference: stored 0 means windowed and checks it.
    // StoreScreenSelectorChoices inverts it back.
    CheckDlgButton(graphics, kScreenSelectorWindowed, fullscreen == 0 ? BST_CHECKED : BST_UNCHECKED);

    // 9. Stereo only when the device offers it and the project asks for it.
    gScreenSelectorStereo = IsGfxDevice() && GetGraphicsCaps().hasStereoscopic3D && settings != nullptr &&
                            settings->m_Stereoscopic3D;
    HWND stereo = GetDlgItem(graphics, kScreenSelectorStereo);
    ShowWindow(stereo, gScreenSelectorStereo ? SW_SHOW : SW_HIDE);
    if (gScreenSelectorStereo)
        CheckDlgButton(graphics, kScreenSelectorStereo,
                       PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0 ? BST_CHECKED : BST_UNCHECKED);

    // 10. Joysticks are read while the dialog runs.
    InputInit(dialog);

    // 11. The input list.
    HWND list = GetDlgItem(input, kScreenSelectorInputList);
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    Rect listRect{0, 0, 0, 0};
    GetClientRect(list, &listRect);
    // Holds back 20 pixels and shares the rest equally: a client width of 620 gives three columns
    // of 200.
    const int columnWidth = (listRect.right - listRect.left - 20) / 3;
    const char* columns[3] = {"Control", "Primary", "Secondary"};
    for (int column = 0; column < 3; ++column)
    {
        LVColumn entry;
        entry.text = columns[column];
        entry.width = columnWidth;
        SendMessage(list, LVM_INSERTCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(&entry));
    }
    InputManager* manager = GetInputManager();
    const std::vector<std::pair<int, bool>> rows = GetScreenSelectorInputRows();
    // List rows follow GetScreenSelectorInputRows exactly, because a double-click reports just a
    // row number and that list turns it back into an axis and direction.
    for (std::size_t row = 0; row < rows.size() && manager != nullptr; ++row)
    {
        const InputAxis& axis = manager->GetAxes()[std::size_t(rows[row].first)];
        LVItem item;
        item.iItem = int(row);
        item.text = axis.GetDescriptiveName(rows[row].second);
        // Inserting creates the row with its first column; the binding cells can be set only after
        // that.
        SendMessage(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        FillInputRow(list, int(row), axis, rows[row].second);
    }
}

// Reads the controls themselves, so it must run before EndScreenSelector destroys the pages.
void StoreScreenSelectorChoices()
{
    HWND graphics = gScreenSelectorTabs.pages[0];
    const LRESULT resolution = SendDlgItemMessage(graphics, kScreenSelectorResolution, CB_GETCURSEL, 0, 0);
    // The combo returns a negative value when nothing is selected. The stored width and height are
    // then left alone, and they are always written as a pair.
    if (resolution >= 0 && std::size_t(resolution) < gScreenSelectorResolutions.size())
    {
        PlayerPrefs::SetInt("Screenmanager Resolution Width",
                            gScreenSelectorResolutions[std::size_t(resolution)].width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height",
                            gScreenSelectorResolutions[std::size_t(resolution)].height);
    }
    const QualitySettings* quality = GetQualitySettings();
    const LRESULT level = SendDlgItemMessage(graphics, kScreenSelectorQuality, CB_GETCURSEL, 0, 0);
    // A missing selection or an index past the last level stores the current level instead, so the
    // preference never receives -1.
    if (quality != nullptr)
        PlayerPrefs::SetInt(kQualityPreferenceKey, level >= 0 && level < quality->GetQualityLevelCount()
                                                       ? int(level)
                                                       : quality->GetCurrentIndex());
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode",
                        IsDlgButtonChecked(graphics, kScreenSelectorWindowed) == BST_CHECKED ? 0 : 1);
    if (gScreenSelectorStereo)
        PlayerPrefs::SetInt("Screenmanager Stereo 3D",
                            IsDlgButtonChecked(graphics, kScreenSelectorStereo) == BST_CHECKED ? 1 : 0);
    const LRESULT monitor = SendDlgItemMessage(graphics, kScreenSelectorMonitor, CB_GETCURSEL, 0, 0);
    if (monitor >= 0)
        PlayerPrefs::SetInt("ZelvaSelectMonitor", int(monitor));
}

// Takes the main dialog or one of its pages.
void EndScreenSelector(HWND dialog, INT_PTR result)
{
    for (HWND& page : gScreenSelectorTabs.pages)
    {
        // IsWindow skips a page that has already been destroyed.
        if (page != nullptr && IsWindow(page))
            DestroyWindow(page);
        // Cleared through the reference so that GetScreenSelectorPage returns null once the dialog
        // is gone.
        page = nullptr;
    }
    EndDialog(RootWindow(dialog), result);
}

// Writes the four keys together even when one has changed, in the name form that
// LoadScreenSelectorInputBindings converts back at the next start.
void WriteAxisKeyPreferences(const InputAxis& axis)
{
    const std::string& name = axis.GetName();
    PlayerPrefs::SetString("__Input Key Pos" + name, KeyCodeToName(axis.positiveButton));
    PlayerPrefs::SetString("__Input Key Neg" + name, KeyCodeToName(axis.negativeButton));
    PlayerPrefs::SetString("__Input Key Alt Pos" + name, KeyCodeToName(axis.altPositiveButton));
    PlayerPrefs::SetString("__Input Key Alt Neg" + name, KeyCodeToName(axis.altNegativeButton));
}

// Row and column come straight from the list notification. Column 0 is the control's name and
// cannot be changed; 1 is the primary binding and 2 the secondary.
void ChangeInputBinding(HWND dialog, HWND list, int row, int column)
{
    InputManager* manager = GetInputManager();
    const std::vector<std::pair<int, bool>> rows = GetScreenSelectorInputRows();
    if (manager == nullptr || row < 0 || std::size_t(row) >= rows.size() || column < 1 || column > 2)
        return;
    // The reference is used again after the capture, which runs a message loop, so nothing handled
    // in that loop may resize the axis list.
    InputAxis& axis = manager->GetAxes()[std::size_t(rows[std::size_t(row)].first)];
    const bool negative = rows[std::size_t(row)].second;
    if (axis.type == 2 && column != 1)
        return;
    const CapturedBinding captured = CaptureInputBinding(dialog, row);
    if (axis.type == 2)
    {
        // A cancelled capture returns before the axis or the preferences are touched.
        if (!captured.found)
            return;
        axis.joyNum = captured.joystick;
        axis.axis = captured.axis;
        FillInputRow(list, row, axis, negative);
        // Stored as decimal text because the loader parses these two preferences as strings.
        PlayerPrefs::SetString("__Input Joystick Number " + axis.GetName(), std::to_string(axis.joyNum));
        PlayerPrefs::SetString("__Input Joystick Axis " + axis.GetName(), std::to_string(axis.axis));
        return;
    }
    if (!captured.found)
        return;
    // Column and direction together choose one of four fields: column 2 on a negative row is
    // altNegativeButton. Being a reference, the assignment changes the input manager's axis
    // directly.
    int32_t& button = column == 1 ? (negative ? axis.negativeButton : axis.positiveButton)
                                  : (negative ? axis.altNegativeButton : axis.altPositiveButton);
    button = captured.keyCode;
    FillInputRow(list, row, axis, negative);
    WriteAxisKeyPreferences(axis);
}

// The table always has the full row and axis count, so two snapshots can be compared cell by cell.
std::vector<std::vector<float>> JoystickSnapshot(const InputManager& manager)
{
    std::vector<std::vector<float>> axes(kJoystickRowCount, std::vector<float>(kJoystickAxisCount, 0.0f));
    for (int row = 0; row < kJoystickRowCount; ++row)
        for (int axis = 0; axis < kJoystickAxisCount; ++axis)
            axes[std::size_t(row)][std::size_t(axis)] = manager.GetJoystickPosition(row, axis);
    return axes;
}
} // namespace

// Positions and sizes are in dialog units. Controls with id -1 are never looked up; the others
// need ids that match the header's constants, because the procedure finds them by id.
void RegisterScreenSelectorDialogs()
{
    DialogTemplate main;
    main.caption = "ScreenSel";
    main.width = 309;
    main.height = 249;
    main.items = {
        {"Button", IDOK, "Play!", 193, 228, 50, 14, BS_DEFPUSHBUTTON},
        {"Button", IDCANCEL, "Quit", 252, 228, 50, 14, 0},
        {"Button", -1, "", 7, 3, 295, 108, BS_GROUPBOX},
        {"Static", kScreenSelectorPicture, "", 9, 9, 291, 100, SS_BITMAP},
        {"SysTabControl32", kScreenSelectorTabs, "", 7, 115, 295, 106, 0},
    };
    RegisterDialogTemplate(kScreenSelectorDialog, main);

    DialogTemplate graphics;
    // Marks a page that sits inside the main dialog rather than a window of its own; the input
    // page is set up the same way.
    graphics.child = true;
    graphics.width = 281;
    graphics.height = 80;
    // A combo box's height includes its opened list, which is why these are 76 to 90 units high in
    // a page of 80.
    graphics.items = {
        {"Static", -1, "Screen resolution", 7, 9, 60, 8, 0},
        {"ComboBox", kScreenSelectorResolution, "", 73, 7, 84, 90, 0},
        {"Button", kScreenSelectorWindowed, "Windowed", 169, 7, 60, 10, BS_AUTOCHECKBOX},
        {"Static", -1, "Graphics quality", 7, 26, 60, 8, 0},
        {"ComboBox", kScreenSelectorQuality, "", 73, 25, 84, 76, 0},
        {"Static", -1, "Select monitor", 7, 43, 60, 8, 0},
        {"ComboBox", kScreenSelectorMonitor, "", 73, 43, 84, 90, 0},
        {"Button", kScreenSelectorStereo, "Stereo 3D", 169, 20, 60, 10, BS_AUTOCHECKBOX},
    };
    RegisterDialogTemplate(kScreenSelectorGraphicsPage, graphics);

    DialogTemplate input;
    input.child = true;
    input.width = 281;
    input.height = 80;
    input.items = {
        {"SysListView32", kScreenSelectorInputList, "", 0, 0, 281, 69, 0},
        {"Static", -1, "Double-click an entry to change it", 0, 71, 200, 8, 0},
    };
    RegisterDialogTemplate(kScreenSelectorInputPage, input);

    DialogTemplate prompt;
    prompt.caption = "Input Configuration";
    prompt.width = 139;
    prompt.height = 33;
    prompt.items = {{"Static", kScreenSelectorPrompt, "???", 7, 7, 125, 19, 0}};
    RegisterDialogTemplate(kScreenSelectorCapturePrompt, prompt);
}

HWND GetScreenSelectorPage(int page)
{
    // An index other than 0 or 1 gives null instead of reading outside the array.
    return page >= 0 && page < 2 ? gScreenSelectorTabs.pages[page] : nullptr;
}

// Rebuilt on each use instead of cached, so axis types and negative names must stay the same while
// the dialog is open or row numbers would point at other axes.
std::vector<std::pair<int, bool>> GetScreenSelectorInputRows()
{
    std::vector<std::pair<int, bool>> rows;
    const InputManager* manager = GetInputManager();
    if (manager == nullptr)
        return rows;
    const std::vector<InputAxis>& axes = manager->GetAxes();
    for (std::size_t i = 0; i < axes.size(); ++i)
    {
        // Keeps types 0 and 2, the two whose bindings can be edited here. If axis 0 is type 0 with
        // a negative name, axis 1 is type 1 and axis 2 is type 2 without one, the rows are (0,
        // false), (0, true), (2, false).
        if (axes[i].type != 0 && axes[i].type != 2)
            continue;
        rows.emplace_back(int(i), false);
        if (!axes[i].descriptiveNegativeName.empty())
            rows.emplace_back(int(i), true);
    }
    return rows;
}

// Overwrites an axis field only when a usable value is stored; otherwise the field keeps the value
// it already has.
void LoadScreenSelectorInputBindings()
{
    InputManager* manager = GetInputManager();
    if (manager == nullptr)
        return;
    // Accepts text that is a number from start to end: "3" sets 3, while "3x" or an empty string
    // leaves the value unchanged.
    const auto decimal = [](const std::string& text, int32_t& value)
    {
        if (text.empty())
            return;
        char* end = nullptr;
        const long number = std::strtol(text.c_str(), &end, 10);
        if (end != nullptr && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX)
            value = int32_t(number);
    };
    for (InputAxis& axis : manager->GetAxes())
    {
        const std::string& name = axis.GetName();
        if (axis.type == 0)
        {
            const std::pair<const char*, int32_t*> keys[] = {
                {"__Input Key Pos", &axis.positiveButton},
                {"__Input Key Neg", &axis.negativeButton},
                {"__Input Key Alt Pos", &axis.altPositiveButton},
                {"__Input Key Alt Neg", &axis.altNegativeButton},
            };
            for (const auto& key : keys)
            {
                const int code = KeyNameToKeyCode(PlayerPrefs::GetString(key.first + name));
                // Code 0 counts as no key, so a name that yields it does not clear the existing
                // binding.
                if (code != 0)
                    *key.second = code;
            }
        }
        else if (axis.type == 2)
        {
            decimal(PlayerPrefs::GetString("__Input Joystick Number " + name), axis.joyNum);
            decimal(PlayerPrefs::GetString("__Input Joystick Axis " + name), axis.axis);
        }
    }
}

// Runs its own message loop until an input is taken, the capture is cancelled or LookAtDialog
// returns false. Nothing is stored here; ChangeInputBinding applies the result, and found tells it
// whether there is one.
CapturedBinding CaptureInputBinding(HWND dialog, int row)
{
    CapturedBinding captured;
    InputManager* manager = GetInputManager();
    const std::vector<std::pair<int, bool>> rows = GetScreenSelectorInputRows();
    if (manager == nullptr || row < 0 || std::size_t(row) >= rows.size())
        return captured;
    const InputAxis& axis = manager->GetAxes()[std::size_t(rows[std::size_t(row)].first)];
    const bool joystickRow = axis.type == 2;
    const std::string label = axis.GetDescriptiveName(rows[std::size_t(row)].second);
    const std::string text = joystickRow ? "Move the joystick axis for:\r\n" + label + " or press escape"
                                         : "Press a button or key for:\r\n" + label;

    // The main window, not the page, owns the prompt and is disabled, which blocks both tabs
    // during the capture.
    HWND root = RootWindow(dialog);
    HWND prompt = CreateDialogParamA(nullptr, kScreenSelectorCapturePrompt, root, nullptr, 0);
    // Returns before input is redirected or the main window disabled, so there is nothing to
    // restore.
    if (prompt == nullptr)
        return captured;
    SetDlgItemTextA(prompt, kScreenSelectorPrompt, text.c_str());
    ShowWindow(prompt, SW_SHOW);
    // Points input at the prompt for the length of the capture; the end of the function points it
    // back at the main window.
    InputSetWindow(prompt);
    InputActivate();
    EnableWindow(root, false);

    std::vector<std::vector<float>> snapshot;
    bool first = true;
    for (;;)
    {
        MSG message;
        // Empties the queue without blocking, so joystick positions are still polled when no
        // message arrives.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (!IsDialogMessage(prompt, &message))
            {
                TranslateMessage(&message);
                DispatchMessage(&message);
            }
            bool handled = false;
            // Called for messages IsDialogMessage has consumed as well. Dialog navigation takes
            // keys such as Tab and Enter, and they could not be bound if input handling saw just
            // the remaining messages.
            HandleInputMessage(message.hwnd, message.message, message.wParam, message.lParam, &handled);
        }
        InputProcess();
        // The baseline is taken after the first InputProcess, so it holds freshly read positions.
        // An axis already held over at that moment counts as unmoved.
        if (first)
        {
            snapshot = JoystickSnapshot(*manager);
            first = false;
        }
        if (!joystickRow)
        {
            int code = 0;
            // Key rows take the first key reported and have no separate cancel test.
            if (manager->GetFirstKeyDown(code))
            {
                captured.found = true;
                captured.keyCode = code;
                break;
            }
        }
        else
        {
            // Compares with the first snapshot, not the previous pass, so a slow movement adds up:
            // at 0.1 per pass the threshold of 0.3 is passed by the fourth.
            if (PickCapturedJoystickAxis(snapshot, JoystickSnapshot(*manager), captured.joystick,
                                         captured.axis))
            {
                captured.found = true;
                break;
            }
            // Tested after the axis check, so a movement seen in the same pass wins over a cancel.
            // Leaving here keeps found false.
            if (manager->GetKey(kCaptureEscapeKey) || manager->GetKey(kCaptureLeftMouse))
                break;
        }
        // Closes the input frame after the tests above have read its key presses; closing it
        // earlier would end the frame before they were seen.
        manager->InputEndFrame();
        // Waiting for input: the person's next step (a key, a move); nobody there ends it.
        if (!LookAtDialog(prompt))
            break;
    }

    // The main window is enabled before the prompt is destroyed. In the other order Windows finds
    // the owner disabled and may activate another application's window.
    EnableWindow(root, true);
    InputDeactivate();
    InputSetWindow(root);
    DestroyWindow(prompt);
    return captured;
}

// Returns 1 for a handled message and 0 to leave it to default handling. The pages forward their
// messages here, so dialog may be a page's handle.
INT_PTR ScreenSelectorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        InitScreenSelectorDialog(dialog);
        return 1;
    case WM_COMMAND:
        // The low word holds the control id, the high word the notification code.
        switch (int(wParam & 0xFFFF))
        {
        case IDOK:
            // The choices are read first because the next call destroys the page that holds them.
            StoreScreenSelectorChoices();
            EndScreenSelector(dialog, IDOK);
            return 1;
        case IDCANCEL:
            EndScreenSelector(dialog, IDCANCEL);
            return 1;
        default:
            return 1; // accepted and ignored
        }
    case WM_NOTIFY:
    {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // The header is read through this pointer, so a null one is turned away first.
        if (header == nullptr)
            return 0;
        if (header->idFrom == kScreenSelectorTabs && header->code == TCN_SELCHANGE)
        {
            const int selected = int(SendMessage(header->hwndFrom, TCM_GETCURSEL, 0, 0));
            // Choosing the visible tab again changes nothing, and the range test keeps the index
            // within the two pages.
            if (selected >= 0 && selected < 2 && selected != gScreenSelectorTabs.current)
            {
                ShowWindow(gScreenSelectorTabs.pages[gScreenSelectorTabs.current], SW_HIDE);
                ShowWindow(gScreenSelectorTabs.pages[selected], SW_SHOW);
                gScreenSelectorTabs.current = selected;
            }
            return 1;
        }
        // The list sits on the input page, so this arrives through ScreenSelectorPageProc.
        if (header->idFrom == kScreenSelectorInputList && header->code == NM_DBLCLK)
        {
            // The larger structure begins with the same header, so the pointer can be read as
            // either. A double-click outside the rows gives an item of -1, which
            // ChangeInputBinding rejects.
            const NMITEMACTIVATE* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            ChangeInputBinding(dialog, header->hwndFrom, activate->iItem, activate->iSubItem);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}
