#pragma once
// Dialog boxes in the Windows form over the window layer's records: dialogs made from the
// program's dialog templates, their controls as child windows (push buttons, check boxes,
// static texts and pictures, combo boxes, tab controls, list views) with the control
// messages a dialog procedure sends them, WM_INITDIALOG, WM_COMMAND and WM_NOTIFY, modal runs
// (DialogBoxParamA pumps the thread's queue until EndDialog) and modeless dialogs.
//
// Nobody can look at these windows: a dialog is only worth running when something stands in
// for the person in front of it. SetDialogViewer installs that (tests); CanShowDialogs
// answers whether one is installed, and a modal run without one is refused (-1) instead of
// waiting forever for a click that cannot come. The viewer is called when a modal dialog has
// been initialised and shown and again whenever its run has no message left, each time to do
// the person's next step (click, pick, type); answering false means the person closes the
// dialog (WM_CLOSE, which a dialog takes as IDCANCEL).
//
// Texts are UTF-8. Main thread only (the dialogs' thread); failing calls set the calling
// thread's last error (errno values, see Window.h).

#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32
{
using INT_PTR = std::intptr_t;
using DialogProcedure = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A control of a template: its window class ("Button", "Static", "ComboBox",
// "SysTabControl32", "SysListView32"), number, text, place and size in dialog units, style.
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x00000001u;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x00000003u;
constexpr std::uint32_t BS_GROUPBOX = 0x00000007u;
constexpr std::uint32_t SS_BITMAP = 0x0000000Eu;
struct DialogItemTemplate
{
    std::string className;
    int id = -1;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t style = 0;
};
struct DialogTemplate
{
    std::string caption;
    int width = 0, height = 0; // dialog units
    bool child = false;        // a page inside another dialog
    std::vector<DialogItemTemplate> items;
};
// The program's dialog resources: stores (or replaces) a template under its number.
void RegisterDialogTemplate(int resourceId, const DialogTemplate& dialogTemplate);

// The stand-in for the person in front of a dialog (null: nobody).
using DialogViewer = bool (*)(HWND dialog, int resourceId);
void SetDialogViewer(DialogViewer viewer);
bool CanShowDialogs();
// A loop of the program's own that waits on a shown dialog (a modeless prompt) lets the
// person take the next step: the viewer is called for it. False when there is no viewer or
// the person closes the dialog.
bool LookAtDialog(HWND dialog);

// Runs the dialog modally: makes it and its controls, sends WM_INITDIALOG (lParam the
// parameter), shows it, disables the owner and pumps the queue until EndDialog; the owner is
// enabled again and the dialog destroyed. -1 with ENOENT for an unknown template, EPERM
// without a viewer.
INT_PTR DialogBoxParamA(void* instance, int resourceId, HWND owner, DialogProcedure procedure,
                        LPARAM parameter);
// A modeless dialog (a child of `parent` when the template says so); null on failure.
HWND CreateDialogParamA(void* instance, int resourceId, HWND parent, DialogProcedure procedure,
                        LPARAM parameter);
// Ends a modal run with the result (the run returns once the current message is handled);
// false for a window that is not a dialog.
bool EndDialog(HWND dialog, INT_PTR result);
// Modeless dialogs take their messages here: true when the message was the dialog's (the
// Enter and Escape keys become IDOK and IDCANCEL).
bool IsDialogMessage(HWND dialog, MSG* message);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control); // 0 for a window that is no control
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
bool SetWindowTextA(HWND window, const char* text); // dialogs and controls
std::string GetWindowTextA(HWND window);
bool SetDlgItemTextA(HWND dialog, int id, const char* text);
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
bool CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Disabled windows take no input from the person (the viewer's clicks); returns whether the
// window was disabled before.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);

// Buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BN_CLICKED = 0;
// Static pictures: STM_SETIMAGE stores the image handle and returns the previous one.
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
// Combo boxes (strings are const char* in lParam).
constexpr LRESULT CB_ERR = -1;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148; // lParam: a buffer of CB_GETLBTEXTLEN + 1 bytes
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CBN_SELCHANGE = 1;

// WM_NOTIFY's lParam.
struct NMHDR
{
    HWND hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    UINT code = 0;
};
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
struct NMITEMACTIVATE
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
};

// Tab controls: TCM_INSERTITEM (wParam index, lParam const char* caption), the selection,
// and TCM_ADJUSTRECT (wParam 0: the display area of the window rectangle in lParam's Rect).
constexpr UINT TCM_GETITEMCOUNT = 0x1304;
constexpr UINT TCM_GETCURSEL = 0x130B;
constexpr UINT TCM_SETCURSEL = 0x130C;
constexpr UINT TCM_ADJUSTRECT = 0x1328;
constexpr UINT TCM_INSERTITEMA = 0x1307;

// List views: columns (wParam index, lParam a LVColumn), rows and their cells (lParam a
// LVItem; a row is inserted with its first cell's text).
constexpr UINT LVM_GETITEMCOUNT = 0x1004;
constexpr UINT LVM_DELETEALLITEMS = 0x1009;
constexpr UINT LVM_INSERTCOLUMNA = 0x101B;
constexpr UINT LVM_INSERTITEMA = 0x1007;
constexpr UINT LVM_SETITEMTEXTA = 0x102E;
constexpr UINT LVM_GETITEMTEXTA = 0x102D;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037;
constexpr UINT LVM_GETCOLUMNWIDTH = 0x101D;
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x00000001u;
constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x00000020u;
struct LVColumn
{
    std::string text;
    int width = 0;
};
struct LVItem
{
    int iItem = 0;
    int iSubItem = 0;
    std::string text; // LVM_GETITEMTEXTA fills it
};

// What a person does: a click on a control (enabled, with an enabled dialog) sends BM_CLICK
// for a button, or picks a combo box entry / tab / list-view cell (with the notification the
// control sends its parent). False when the control is disabled or does not offer it.
bool ClickDialogButton(HWND dialog, int id);
bool SelectComboEntry(HWND dialog, int id, int index);
bool SelectTab(HWND tabControl, int index);
bool DoubleClickListCell(HWND listView, int row, int column);
} // namespace win32
