/*
 * Runs dialog boxes from registered templates: MakeDialog creates a window and its controls,
 * records their state in maps keyed by window, and sends WM_INITDIALOG. Control messages read and
 * change that state, and controls report to their parent with WM_COMMAND or WM_NOTIFY.
 * DialogBoxParamA adds a modal loop that asks the registered viewer for the next step whenever the
 * message queue is empty, until EndDialog marks the dialog as ended. The functions at the end act
 * as a person would, refusing disabled controls and sending the notices that plain state-setting
 * messages do not send. The maps are shared without a lock, and a window's entries go when it
 * receives WM_NCDESTROY.
 */
#include "Platform/Win32/Dialog.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace win32
{
namespace
{
enum class ControlKind
{
    Button,
    Static,
    ComboBox,
    TabControl,
    ListView,
};

// One record serves every kind of control, and each kind uses only some of the fields;
// ControlWindowProc picks the message handler by kind.
struct ControlData
{
    ControlKind kind = ControlKind::Static;
    int id = 0;
    std::uint32_t style = 0;
    std::string text;
    UINT check = BST_UNCHECKED;
    LPARAM image = 0;
    std::vector<std::string> entries; // combo box entries or tab captions
    // An index into entries, or -1 when nothing is selected.
    int selection = -1;
    std::vector<LVColumn> columns;
    // Cells by row, then column. A row can hold fewer cells than there are columns; a missing cell
    // reads as empty text.
    std::vector<std::vector<std::string>> rows;
    std::uint32_t extendedStyle = 0;
};

// EndDialog fills in ended and result; the loop in DialogBoxParamA watches the first and returns
// the second.
struct DialogData
{
    DialogProcedure procedure = nullptr;
    int resourceId = 0;
    std::string caption;
    bool ended = false;
    INT_PTR result = 0;
};

std::map<int, DialogTemplate> gDialogTemplates;
std::map<HWND, ControlData> gDialogControls;
std::map<HWND, DialogData> gDialogs;
// Being in the map is what marks a window as disabled; the stored value is not read.
std::map<HWND, bool> gDisabledWindows; // windows disabled by EnableWindow(false)
// While this is null, DialogBoxParamA refuses to open a dialog.
DialogViewer gDialogViewer = nullptr;

constexpr char16_t kDialogClassName[] = u"ZelvaDialog";
constexpr char16_t kDialogControlClassName[] = u"ZelvaDialogControl";

// Dialog units of the 8-point dialog font: a quarter of its 6-pixel average width and an
// eighth of its 13-pixel height.
int DialogUnitsToPixelsX(int units)
{
    // Multiplied before dividing to keep the fraction until the end: 7 units give 42 / 4 = 10
    // pixels, where 7 * (6 / 4) would give 7.
    return units * 6 / 4;
}
int DialogUnitsToPixelsY(int units)
{
    return units * 13 / 8;
}

// Null for a window that is not a dialog control, null included. Map entries do not move when
// others are added, so the pointer holds until the control's own entry is erased.
ControlData* FindControl(HWND window)
{
    const auto found = gDialogControls.find(window);
    return found == gDialogControls.end() ? nullptr : &found->second;
}

DialogData* FindDialog(HWND window)
{
    const auto found = gDialogs.find(window);
    return found == gDialogs.end() ? nullptr : &found->second;
}

const char* TextArgument(LPARAM lParam)
{
    const char* text = reinterpret_cast<const char*>(lParam);
    return text != nullptr ? text : "";
}

// The notice lives on this stack frame. SendMessage returns only after the parent has handled it,
// so the parent may read it during the call but must not keep the pointer.
void NotifyParent(HWND control, const ControlData& data, UINT code, int item, int subItem)
{
    HWND parent = GetParent(control);
    if (parent == nullptr)
        return;
    NMITEMACTIVATE notice;
    notice.hdr.hwndFrom = control;
    notice.hdr.idFrom = static_cast<std::uintptr_t>(data.id);
    notice.hdr.code = code;
    notice.iItem = item;
    notice.iSubItem = subItem;
    SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(data.id), reinterpret_cast<LPARAM>(&notice));
}

void CommandParent(HWND control, const ControlData& data, UINT code)
{
    // The notification code goes in the high word and the control id in the low 16 bits: code 1
    // from control 1002 (0x3EA) is sent as 0x000103EA.
    if (HWND parent = GetParent(control))
        SendMessage(parent, WM_COMMAND, (WPARAM(code) << 16) | (WPARAM(data.id) & 0xFFFF),
                    reinterpret_cast<LPARAM>(control));
}

LRESULT ButtonMessage(HWND window, ControlData& data, UINT message, WPARAM wParam)
{
    switch (message)
    {
    case BM_GETCHECK:
        return data.check;
    case BM_SETCHECK:
        // Only two states are kept; a value other than BST_CHECKED clears the mark.
        data.check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        return 0;
    case BM_CLICK:
        // The low four bits of the style hold the button type. An automatic check box flips before
        // the parent is told, so a handler that asks for the state sees the new one.
        if ((data.style & 0xF) == BS_AUTOCHECKBOX)
            data.check = data.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        CommandParent(window, data, BN_CLICKED);
        return 0;
    default:
        return 0;
    }
}

LRESULT ComboMessage(ControlData& data, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WPARAM is unsigned, so an index of -1 arrives as a huge number and fails this test as well.
    const auto valid = [&](WPARAM index) { return index < data.entries.size(); };
    switch (message)
    {
    case CB_ADDSTRING:
        data.entries.push_back(TextArgument(lParam));
        return LRESULT(data.entries.size() - 1);
    case CB_RESETCONTENT:
        data.entries.clear();
        data.selection = -1;
        return 0;
    case CB_GETCOUNT:
        return LRESULT(data.entries.size());
    case CB_GETCURSEL:
        return data.selection;
    case CB_SETCURSEL:
        // An index outside the list clears the selection and answers CB_ERR.
        data.selection = valid(wParam) ? int(wParam) : -1;
        return data.selection >= 0 ? data.selection : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid(wParam) ? LRESULT(data.entries[wParam].size()) : CB_ERR;
    case CB_GETLBTEXT:
        if (!valid(wParam) || lParam == 0)
            return CB_ERR;
        // Copies the terminating zero too, so the caller's buffer needs one byte more than
        // CB_GETLBTEXTLEN reports: "abc" answers 3 and writes 4 bytes.
        std::memcpy(reinterpret_cast<char*>(lParam), data.entries[wParam].c_str(),
                    data.entries[wParam].size() + 1);
        return LRESULT(data.entries[wParam].size());
    default:
        return 0;
    }
}

LRESULT TabMessage(HWND window, ControlData& data, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case TCM_INSERTITEMA:
    {
        // An index past the end appends instead of failing, and the answer is the position really
        // used.
        const std::size_t index = std::min<std::size_t>(wParam, data.entries.size());
        data.entries.insert(data.entries.begin() + std::ptrdiff_t(index), TextArgument(lParam));
        // The first tab inserted becomes the selected one.
        if (data.selection < 0)
            data.selection = 0;
        return LRESULT(index);
    }
    case TCM_GETITEMCOUNT:
        return LRESULT(data.entries.size());
    case TCM_GETCURSEL:
        return data.selection;
    case TCM_SETCURSEL:
    {
        const int previous = data.selection;
        // An index outside the tabs leaves the selection alone. The parent is not notified here;
        // SelectTab does that.
        if (wParam < data.entries.size())
            data.selection = int(wParam);
        return previous;
    }
    case TCM_ADJUSTRECT:
    {
        // The display area: the window rectangle less the row of tabs and a 2-pixel border.
        Rect* rect = reinterpret_cast<Rect*>(lParam);
        // Only the window-to-display direction (wParam 0) is worked out. 14 units are 14 * 13 / 8
        // = 22 pixels, so a rectangle 0, 0, 200, 100 becomes 2, 24, 198, 98.
        if (rect != nullptr && wParam == 0)
        {
            rect->left += 2;
            rect->right -= 2;
            rect->top += 2 + DialogUnitsToPixelsY(14);
            rect->bottom -= 2;
        }
        (void)window;
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT ListMessage(ControlData& data, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case LVM_INSERTCOLUMNA:
    {
        const LVColumn* column = reinterpret_cast<const LVColumn*>(lParam);
        if (column == nullptr)
            return -1;
        const std::size_t index = std::min<std::size_t>(wParam, data.columns.size());
        data.columns.insert(data.columns.begin() + std::ptrdiff_t(index), *column);
        return LRESULT(index);
    }
    case LVM_GETCOLUMNWIDTH:
        return wParam < data.columns.size() ? data.columns[wParam].width : 0;
    case LVM_INSERTITEMA:
    {
        const LVItem* item = reinterpret_cast<const LVItem*>(lParam);
        if (item == nullptr || item->iItem < 0)
            return -1;
        const std::size_t index = std::min<std::size_t>(std::size_t(item->iItem), data.rows.size());
        // A new row gets one cell for each column present now and at least one in all, so that
        // cell 0 exists for the assignment below even before a column is inserted.
        data.rows.insert(data.rows.begin() + std::ptrdiff_t(index),
                         std::vector<std::string>(std::max<std::size_t>(data.columns.size(), 1)));
        data.rows[index][0] = item->text;
        return LRESULT(index);
    }
    case LVM_SETITEMTEXTA:
    case LVM_GETITEMTEXTA:
    {
        LVItem* item = reinterpret_cast<LVItem*>(lParam);
        if (item == nullptr || wParam >= data.rows.size() || item->iSubItem < 0)
            return 0;
        std::vector<std::string>& row = data.rows[wParam];
        if (message == LVM_GETITEMTEXTA)
        {
            item->text = std::size_t(item->iSubItem) < row.size() ? row[std::size_t(item->iSubItem)] : "";
            return LRESULT(item->text.size());
        }
        // Setting a cell past the end of the row grows it, which covers columns inserted after the
        // row was made.
        if (std::size_t(item->iSubItem) >= row.size())
            row.resize(std::size_t(item->iSubItem) + 1);
        row[std::size_t(item->iSubItem)] = item->text;
        return 1;
    }
    case LVM_GETITEMCOUNT:
        return LRESULT(data.rows.size());
    case LVM_DELETEALLITEMS:
        data.rows.clear();
        return 1;
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    {
        const std::uint32_t previous = data.extendedStyle;
        // wParam names the bits to change, and 0 means all of them. With a style of 0x21, mask
        // 0x20 and value 0, the result is 0x01.
        const std::uint32_t mask = wParam != 0 ? std::uint32_t(wParam) : 0xFFFFFFFFu;
        data.extendedStyle = (data.extendedStyle & ~mask) | (std::uint32_t(lParam) & mask);
        return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return data.extendedStyle;
    default:
        return 0;
    }
}

LRESULT ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled ahead of the lookup so that the control's state and disabled mark are dropped
    // whatever its kind. A mark left behind would outlive the window.
    if (message == WM_NCDESTROY)
    {
        gDialogControls.erase(window);
        gDisabledWindows.erase(window);
        return 0;
    }
    ControlData* data = FindControl(window);
    // Messages that arrive while CreateWindowEx is still running find no record yet, because
    // MakeDialog adds it afterwards; they get the default handling.
    if (data == nullptr)
        return DefWindowProc(window, message, wParam, lParam);
    switch (data->kind)
    {
    case ControlKind::Button:
        if (message >= BM_GETCHECK && message <= BM_CLICK)
            return ButtonMessage(window, *data, message, wParam);
        break;
    case ControlKind::Static:
        if (message == STM_SETIMAGE)
        {
            const LPARAM previous = data->image;
            data->image = lParam;
            return previous;
        }
        if (message == STM_GETIMAGE)
            return data->image;
        break;
    case ControlKind::ComboBox:
        if (message >= CB_ADDSTRING && message <= CB_SETCURSEL)
            return ComboMessage(*data, message, wParam, lParam);
        break;
    case ControlKind::TabControl:
        if (message >= 0x1300 && message < 0x1340)
            return TabMessage(window, *data, message, wParam, lParam);
        break;
    case ControlKind::ListView:
        if (message >= 0x1000 && message < 0x1100)
            return ListMessage(*data, message, wParam, lParam);
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Offers each message to the dialog procedure first and falls back to the defaults only when it
// answers 0. WM_NCDESTROY is the exception: it removes the record and does not reach the
// procedure.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY)
    {
        gDialogs.erase(window);
        gDisabledWindows.erase(window);
        return 0;
    }
    DialogData* data = FindDialog(window);
    if (data != nullptr && data->procedure != nullptr)
    {
        // The procedure may destroy the dialog and with it the record, so data must not be used
        // after this call.
        const INT_PTR handled = data->procedure(window, message, wParam, lParam);
        if (handled != 0)
            return handled;
    }
    // A dialog takes the close box as its cancel button.
    if (message == WM_CLOSE)
    {
        SendMessage(window, WM_COMMAND, WPARAM(IDCANCEL), 0);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Looks each class up before registering it, so MakeDialog can call this for every dialog and only
// the first call has work to do.
bool RegisterDialogClasses()
{
    WindowClass existing;
    if (!GetClassInfo(nullptr, kDialogClassName, &existing))
    {
        WindowClass dialogClass;
        dialogClass.windowProcedure = &DialogWindowProc;
        dialogClass.className = kDialogClassName;
        if (RegisterClass(dialogClass) == 0)
            return false;
    }
    if (!GetClassInfo(nullptr, kDialogControlClassName, &existing))
    {
        WindowClass controlClass;
        controlClass.windowProcedure = &ControlWindowProc;
        controlClass.className = kDialogControlClassName;
        if (RegisterClass(controlClass) == 0)
            return false;
    }
    return true;
}

// Names must match exactly, case included: "Button" is known, "button" is not. On failure kind is
// left unset, so the caller must test the answer before using it.
bool ControlKindOf(const std::string& className, ControlKind& kind)
{
    static const std::pair<const char*, ControlKind> kKinds[] = {
        {"Button", ControlKind::Button},          {"Static", ControlKind::Static},
        {"ComboBox", ControlKind::ComboBox},      {"SysTabControl32", ControlKind::TabControl},
        {"SysListView32", ControlKind::ListView},
    };
    for (const auto& entry : kKinds)
        if (className == entry.first)
        {
            kind = entry.second;
            return true;
        }
    return false;
}

// The dialog window with its controls and WM_INITDIALOG sent; null on failure.
HWND MakeDialog(int resourceId, HWND parent, DialogProcedure procedure, LPARAM parameter)
{
    const auto found = gDialogTemplates.find(resourceId);
    if (found == gDialogTemplates.end())
    {
        SetLastError(ENOENT);
        return nullptr;
    }
    if (!RegisterDialogClasses())
        return nullptr;
    const DialogTemplate dialogTemplate = found->second; // the procedure may register others
    const std::uint32_t style = dialogTemplate.child ? WS_CHILD : 0u;
    HWND dialog =
        CreateWindowEx(0, kDialogClassName, u"", style, 0, 0, DialogUnitsToPixelsX(dialogTemplate.width),
                       DialogUnitsToPixelsY(dialogTemplate.height), parent, nullptr, nullptr, nullptr);
    if (dialog == nullptr)
        return nullptr;
    // From here on messages reach the dialog procedure; those sent during CreateWindowEx above did
    // not. The reference stays valid while the loop below adds controls, since they go into
    // another map.
    DialogData& data = gDialogs[dialog];
    data.procedure = procedure;
    data.resourceId = resourceId;
    data.caption = dialogTemplate.caption;
    for (const DialogItemTemplate& item : dialogTemplate.items)
    {
        ControlKind kind;
        if (!ControlKindOf(item.className, kind))
        {
            // The window goes first and the error is set last, so nothing done while destroying it
            // can replace EINVAL.
            DestroyWindow(dialog);
            SetLastError(EINVAL);
            return nullptr;
        }
        HWND control = CreateWindowEx(0, kDialogControlClassName, u"", WS_CHILD | WS_VISIBLE,
                                      DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                                      DialogUnitsToPixelsX(item.width), DialogUnitsToPixelsY(item.height),
                                      dialog, nullptr, nullptr, nullptr);
        if (control == nullptr)
        {
            DestroyWindow(dialog);
            return nullptr;
        }
        ControlData& controlData = gDialogControls[control];
        controlData.kind = kind;
        controlData.id = item.id;
        controlData.style = item.style;
        controlData.text = item.text;
    }
    // Sent only once all controls are recorded, so the procedure can find and fill them by id
    // while handling it.
    SendMessage(dialog, WM_INITDIALOG, 0, parameter);
    // The procedure may have destroyed the dialog during WM_INITDIALOG; the caller then gets null
    // rather than a dead handle.
    return IsWindow(dialog) ? dialog : nullptr;
}

// A window takes input only if it and every parent above it are enabled, so disabling a dialog
// also blocks its controls without marking each one.
bool AcceptsInput(HWND window)
{
    for (HWND w = window; w != nullptr; w = GetParent(w))
        if (!IsWindowEnabled(w))
            return false;
    return true;
}
} // namespace

// Registering an id again replaces its template. Dialogs already open keep their contents, because
// MakeDialog works from a copy.
void RegisterDialogTemplate(int resourceId, const DialogTemplate& dialogTemplate)
{
    gDialogTemplates[resourceId] = dialogTemplate;
}

void SetDialogViewer(DialogViewer viewer)
{
    gDialogViewer = viewer;
}

bool CanShowDialogs()
{
    return gDialogViewer != nullptr;
}

// Lets code that runs its own message loop ask the viewer about a dialog, as DialogBoxParamA does
// inside its loop. False means no viewer, no such dialog, or a viewer that answered false.
bool LookAtDialog(HWND dialog)
{
    const DialogData* data = FindDialog(dialog);
    return gDialogViewer != nullptr && data != nullptr && gDialogViewer(dialog, data->resourceId);
}

// Returns the value given to EndDialog, -1 if the dialog could not be opened, or 0 if it went away
// or a quit came before EndDialog was called.
INT_PTR DialogBoxParamA(void*, int resourceId, HWND owner, DialogProcedure procedure, LPARAM parameter)
{
    if (gDialogViewer == nullptr)
    {
        SetLastError(EPERM);
        return -1;
    }
    HWND dialog = MakeDialog(resourceId, owner, procedure, parameter);
    if (dialog == nullptr)
        return -1;
    ShowWindow(dialog, SW_SHOW);
    // An owner that was already disabled is not touched, so it is not enabled by mistake when this
    // dialog closes. That matters when one modal dialog opens another.
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, false);
    bool quit = false;
    WPARAM quitCode = 0;
    bool look = true;
    // The window test has to come first: a destroyed dialog has no record, and FindDialog would
    // give null. If the procedure calls EndDialog during WM_INITDIALOG, the loop body never runs
    // and the viewer is not asked.
    while (IsWindow(dialog) && !FindDialog(dialog)->ended)
    {
        if (look)
        {
            look = false;
            // A viewer that answers false closes the dialog by way of WM_CLOSE, which the dialog
            // procedure can handle itself or receive again as IDCANCEL.
            if (!gDialogViewer(dialog, resourceId))
            {
                SendMessage(dialog, WM_CLOSE, 0, 0);
                continue;
            }
        }
        MSG message;
        // The viewer is asked again only after the queue is empty, so it sees the dialog with the
        // effects of its last step already applied.
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        {
            look = true; // nothing left: the person's next step
            continue;
        }
        if (message.message == WM_QUIT)
        {
            // A quit ends the run; the message is posted again for the loop outside.
            quit = true;
            quitCode = message.wParam;
            break;
        }
        if (!IsDialogMessage(dialog, &message))
        {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
    INT_PTR result = 0;
    // Read before DestroyWindow, which takes the record and the result with it.
    if (DialogData* data = FindDialog(dialog))
        result = data->result;
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    if (ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, true);
    // Posted after the cleanup, so the outer loop meets the quit with this dialog gone and the
    // owner enabled again.
    if (quit)
        PostQuitMessage(int(quitCode));
    return result;
}

// The modeless form: it needs no viewer, and it neither shows the dialog nor runs a loop. Both are
// left to the caller.
HWND CreateDialogParamA(void*, int resourceId, HWND parent, DialogProcedure procedure, LPARAM parameter)
{
    HWND dialog = MakeDialog(resourceId, parent, procedure, parameter);
    return dialog;
}

// Only marks and hides the dialog. The window and its record stay until the modal loop sees the
// mark, so the procedure can go on using its controls after this call. A second call before then
// replaces the result.
bool EndDialog(HWND dialog, INT_PTR result)
{
    DialogData* data = FindDialog(dialog);
    if (data == nullptr)
    {
        SetLastError(EINVAL);
        return false;
    }
    data->ended = true;
    data->result = result;
    ShowWindow(dialog, SW_HIDE);
    return true;
}

bool IsDialogMessage(HWND dialog, MSG* message)
{
    if (message == nullptr || FindDialog(dialog) == nullptr)
        return false;
    bool inside = false;
    // The message may be for the dialog itself or for a window at any depth inside it, so the
    // whole parent chain is searched.
    for (HWND w = message->hwnd; w != nullptr; w = GetParent(w))
        if (w == dialog)
            inside = true;
    if (!inside)
        return false;
    // These two keys become WM_COMMAND with IDOK or IDCANCEL and are not passed on to the control.
    // With the dialog disabled they are still consumed, but no command is sent.
    if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == 0x1B))
    {
        if (AcceptsInput(dialog))
            SendMessage(dialog, WM_COMMAND, WPARAM(message->wParam == VK_RETURN ? IDOK : IDCANCEL), 0);
        return true;
    }
    TranslateMessage(message);
    DispatchMessage(message);
    return true;
}

HWND GetDlgItem(HWND dialog, int id)
{
    // Only direct children count, so controls inside a nested child dialog must be asked for
    // through that dialog. If two children share an id, the first in map order is returned.
    for (const auto& entry : gDialogControls)
        if (entry.second.id == id && GetParent(entry.first) == dialog)
            return entry.first;
    SetLastError(ENOENT);
    return nullptr;
}

int GetDlgCtrlID(HWND control)
{
    const ControlData* data = FindControl(control);
    return data != nullptr ? data->id : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control also answers 0; when 0 is a valid answer too, only the last error set by
    // GetDlgItem tells them apart.
    return control != nullptr ? SendMessage(control, message, wParam, lParam) : 0;
}

bool SetWindowTextA(HWND window, const char* text)
{
    // Works on the recorded text of controls and dialogs. Other windows are refused with EINVAL,
    // and null text is stored as empty.
    if (ControlData* control = FindControl(window))
        control->text = text != nullptr ? text : "";
    else if (DialogData* dialog = FindDialog(window))
        dialog->caption = text != nullptr ? text : "";
    else
    {
        SetLastError(EINVAL);
        return false;
    }
    return true;
}

std::string GetWindowTextA(HWND window)
{
    if (const ControlData* control = FindControl(window))
        return control->text;
    if (const DialogData* dialog = FindDialog(window))
        return dialog->caption;
    // An unknown window gives the same empty string as one without text, and no error is set.
    return std::string();
}

bool SetDlgItemTextA(HWND dialog, int id, const char* text)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && SetWindowTextA(control, text);
}

bool CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr)
        return false;
    // BM_SETCHECK changes the mark without telling the parent, unlike ClickDialogButton. True
    // means that the control exists.
    SendMessage(control, BM_SETCHECK, check, 0);
    return true;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Returns whether the window was disabled before, not whether the call worked: enabling an enabled
// window answers false, and so does a dead handle, which also sets EBADF.
bool EnableWindow(HWND window, bool enable)
{
    if (!IsWindow(window))
    {
        SetLastError(EBADF);
        return false;
    }
    const bool wasDisabled = gDisabledWindows.count(window) != 0;
    if (enable)
        gDisabledWindows.erase(window);
    else
        gDisabledWindows[window] = true;
    return wasDisabled;
}

bool IsWindowEnabled(HWND window)
{
    return IsWindow(window) && gDisabledWindows.count(window) == 0;
}

// Presses a button as a person could: a missing, disabled or hidden one is refused. BM_CLICK then
// flips an automatic check box and sends BN_CLICKED to the parent.
bool ClickDialogButton(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    // GetDlgItem may give null here; FindControl finds no record for it, so the test below refuses
    // the call.
    const ControlData* data = FindControl(control);
    if (data == nullptr || data->kind != ControlKind::Button || !AcceptsInput(control) ||
        !IsWindowVisible(control))
        return false;
    SendMessage(control, BM_CLICK, 0, 0);
    return true;
}

bool SelectComboEntry(HWND dialog, int id, int index)
{
    HWND control = GetDlgItem(dialog, id);
    ControlData* data = FindControl(control);
    if (data == nullptr || data->kind != ControlKind::ComboBox || !AcceptsInput(control) || index < 0 ||
        std::size_t(index) >= data->entries.size())
        return false;
    // Stored before the notice goes out, so a handler that asks for CB_GETCURSEL gets the new
    // entry. Choosing the entry that is already selected notifies again.
    data->selection = index;
    CommandParent(control, *data, CBN_SELCHANGE);
    return true;
}

bool SelectTab(HWND tabControl, int index)
{
    ControlData* data = FindControl(tabControl);
    if (data == nullptr || data->kind != ControlKind::TabControl || !AcceptsInput(tabControl) || index < 0 ||
        std::size_t(index) >= data->entries.size())
        return false;
    data->selection = index;
    // The item is -1 because the notice concerns the control as a whole; the parent reads the new
    // tab with TCM_GETCURSEL.
    NotifyParent(tabControl, *data, TCN_SELCHANGE, -1, 0);
    return true;
}

bool DoubleClickListCell(HWND listView, int row, int column)
{
    ControlData* data = FindControl(listView);
    if (data == nullptr || data->kind != ControlKind::ListView || !AcceptsInput(listView) || row < 0 ||
        std::size_t(row) >= data->rows.size() || column < 0)
        return false;
    // The row is known to exist, but the column is only known not to be negative. LVM_GETITEMTEXTA
    // answers empty text for a cell that the row does not have.
    NotifyParent(listView, *data, NM_DBLCLK, row, column);
    return true;
}
} // namespace win32
