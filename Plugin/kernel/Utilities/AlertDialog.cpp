/*
 * Keeps a dialog's texts, up to three buttons and a callback, and shows them through a replaceable
 * message box. Show collects the present buttons and calls ShowImpl; the kernel's dialog then
 * copies the texts into a task for Dispatch, and the task displays the box, turns the chosen entry
 * back into a button position and invokes the callback. The installed box is process-wide state
 * behind a mutex. A dialog must be given its own shared pointer through Initialize before it is
 * shown.
 */
#include "Plugin/kernel/Utilities/AlertDialog.h"

#include <SDL.h>
#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Dispatch.h"

namespace nbprv
{
namespace
{
bool IsPosition(int position)
{
    return position >= 0 && position <= 2;
}

std::mutex& BoxMutex()
{
    // Allocated once and not freed, so the mutex remains usable while other statics are destroyed
    // at process exit. InstalledBox does the same, and its users hold this mutex.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

std::shared_ptr<IAlertBox>& InstalledBox()
{
    static auto* box = new std::shared_ptr<IAlertBox>();
    return *box;
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}
} // namespace

// --- BaseAlertDialog ---

BaseAlertDialog::BaseAlertDialog()
    : m_HasTitle(false), m_HasMessage(false), m_HasButton{false, false, false}, m_ButtonCount(0),
      m_ButtonOrder(0), m_CancelButton(-1)
{
}

BaseAlertDialog::~BaseAlertDialog() = default;

void BaseAlertDialog::SetTitle(const char* text)
{
    // The flag keeps an absent title apart from an empty one: after null GetTitle returns null,
    // after "" it returns "".
    m_HasTitle = text != nullptr;
    m_Title = text != nullptr ? text : "";
}

void BaseAlertDialog::SetMessage(const char* text)
{
    m_HasMessage = text != nullptr;
    m_Message = text != nullptr ? text : "";
}

void BaseAlertDialog::SetButton(int position, const char* text)
{
    if (!IsPosition(position))
        return;
    if (text != nullptr)
    {
        // The count changes only when a slot changes between empty and filled. Setting position 0
        // twice and position 2 once gives 2, which is what the assertion in Show expects.
        if (!m_HasButton[position])
            ++m_ButtonCount;
        m_HasButton[position] = true;
        m_Buttons[position] = text;
    }
    else
    {
        if (m_HasButton[position])
            --m_ButtonCount;
        m_HasButton[position] = false;
        m_Buttons[position].clear();
    }
}

const char* BaseAlertDialog::GetTitle()
{
    return m_HasTitle ? m_Title.c_str() : nullptr;
}

const char* BaseAlertDialog::GetMessage()
{
    return m_HasMessage ? m_Message.c_str() : nullptr;
}

const char* BaseAlertDialog::GetButton(int position)
{
    if (!IsPosition(position) || !m_HasButton[position])
        return nullptr;
    return m_Buttons[position].c_str();
}

int BaseAlertDialog::GetButtonCount()
{
    return m_ButtonCount;
}

void BaseAlertDialog::SetButtonOrder(int hint)
{
    m_ButtonOrder = hint;
}

int BaseAlertDialog::GetButtonOrder()
{
    return m_ButtonOrder;
}

void BaseAlertDialog::SetCancelButton(int position)
{
    // -1 means no cancel button. Any other value outside 0 to 2 is ignored and the earlier choice
    // stays.
    if (position == -1 || IsPosition(position))
        m_CancelButton = position;
}

int BaseAlertDialog::GetCancelButton()
{
    return m_CancelButton;
}

void BaseAlertDialog::SetCallback(AlertDialogCallback callback)
{
    m_Callback = std::move(callback);
}

AlertDialogCallback BaseAlertDialog::GetCallback()
{
    return m_Callback;
}

bool BaseAlertDialog::Show()
{
    if (m_ButtonCount == 0)
        return false;
    // Entries are packed but remember their position: buttons at 0 and 2 become entries 0 and 1
    // with index 0 and 2. Their text pointers borrow from m_Buttons, so an implementation that
    // shows the dialog later must copy the captions.
    std::vector<ButtonInfo> buttons;
    for (int position = 0; position < 3; ++position)
    {
        if (m_HasButton[position])
            buttons.push_back({m_Buttons[position].c_str(), position});
    }
    assert(static_cast<int>(buttons.size()) == m_ButtonCount);
    return ShowImpl(GetTitle(), GetMessage(), buttons);
}

void BaseAlertDialog::Dismiss()
{
    const int target = (IsPosition(m_CancelButton) && m_CancelButton < m_ButtonCount) ? m_CancelButton : -1;
    DismissImpl(target);
}

bool BaseAlertDialog::Initialize(const std::shared_ptr<IAlertDialog>& self)
{
    if (!self)
        return false;
    // Held weakly, because a strong pointer to itself would keep the dialog alive for good.
    m_Self = self;
    return true;
}

void BaseAlertDialog::InvokeCallback(int position)
{
    if (!IsPosition(position))
    {
        LogError(__FILE__, __LINE__, "nbprv::BaseAlertDialog::InvokeCallback", 0,
                 "AlertDialog: Invalid button index.");
        return;
    }
    // A copy: the callback may replace the dialog's callback or drop the dialog while it runs.
    AlertDialogCallback callback = m_Callback;
    if (!callback)
        return;
    // The locked pointer lasts until the call returns, so the dialog survives a callback that
    // drops the other references.
    callback(m_Self.lock(), static_cast<AlertButton::Type>(position));
}

// --- Message boxes ---

int SdlAlertBox::Show(void* owner, const nb::string& title, const nb::string& message,
                      const std::vector<nb::string>& captions, int defaultIndex)
{
    if (captions.empty() || !HasDisplay())
        return -1;
    // SDL counts subsystem initializations, so this one is paired with the SDL_QuitSubSystem
    // below. The loop leaves by break, even on an error, to reach it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return -1;
    std::vector<SDL_MessageBoxButtonData> buttons(captions.size());
    for (size_t i = 0; i < captions.size(); ++i)
    {
        // No button answers Escape: only a pressed button closes the box.
        buttons[i].flags = static_cast<int>(i) == defaultIndex ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        // The id is the caption's index, so the pressed id can be returned as it is.
        buttons[i].buttonid = static_cast<int>(i);
        buttons[i].text = captions[i].c_str();
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = static_cast<SDL_Window*>(owner);
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    for (;;)
    {
        pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0)
        {
            pressed = -1;
            break;
        }
        if (pressed >= 0 && pressed < static_cast<int>(captions.size()))
            break;
        // Closed by the close box: that does nothing, so the box comes back.
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return pressed;
}

RecordingAlertBox::RecordingAlertBox(std::vector<int> answers) : m_Answers(std::move(answers)) {}

int RecordingAlertBox::Show(void* owner, const nb::string& title, const nb::string& message,
                            const std::vector<nb::string>& captions, int defaultIndex)
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Shown.push_back({owner, title, message, captions, defaultIndex});
    // Answers are played back in order: with {1, 0} the third call returns -1, as if the box could
    // not be shown. They are not checked against the captions here.
    if (m_NextAnswer < m_Answers.size())
        return m_Answers[m_NextAnswer++];
    return -1;
}

void RecordingAlertBox::AddAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Answers.push_back(answer);
}

std::vector<RecordingAlertBox::Shown> RecordingAlertBox::GetShown() const
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Shown;
}

// --- The kernel's dialog ---

namespace Internal
{
void SetAlertBox(std::shared_ptr<IAlertBox> box)
{
    std::lock_guard<std::mutex> guard(BoxMutex());
    InstalledBox() = std::move(box);
}

std::shared_ptr<IAlertBox> GetAlertBox()
{
    std::lock_guard<std::mutex> guard(BoxMutex());
    // Installing a null box brings the SDL one back at the next request. The caller gets a shared
    // pointer, so the box can be replaced while it is on screen, and the mutex is not held
    // meanwhile.
    if (!InstalledBox())
        InstalledBox() = std::make_shared<SdlAlertBox>();
    return InstalledBox();
}

bool AlertDialogImpl::ShowImpl(const char* title, const char* message, const std::vector<ButtonInfo>& buttons)
{
    // The task captures this strong pointer, so the dialog lives until the task has run even if
    // its creator lets go.
    std::shared_ptr<IAlertDialog> self = GetSelf();
    if (!self)
        return false;
    // The task keeps its own copies of the captions: the dialog's may change before the box is
    // displayed. Each ButtonInfo is re-pointed into the copies when the task runs.
    auto captions = std::make_shared<std::vector<nb::string>>();
    for (const ButtonInfo& button : buttons)
        captions->push_back(button.text != nullptr ? button.text : "");
    std::vector<ButtonInfo> list = buttons;
    auto task = [self, captions, list, title = nb::string(title != nullptr ? title : ""),
                 message = nb::string(message != nullptr ? message : "")]() mutable
    {
        // The pointers copied into list may be stale by now. The captions vector is shared by all
        // copies of the task and no longer changes, so the new pointers hold during the call.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].text = (*captions)[i].c_str();
        static_cast<AlertDialogImpl*>(self.get())->ShowOnMainThread(title, message, list);
    };
    // Reports the outcome of Dispatch, not the user's choice, which arrives through the callback.
    return Dispatch(std::move(task), 0);
}

void AlertDialogImpl::DismissImpl(int) {}

void AlertDialogImpl::ShowOnMainThread(nb::string title, nb::string message, std::vector<ButtonInfo> buttons)
{
    void* owner = nullptr;
    if (IHost* host = HostInterface::GetHost())
        owner = host->GetWindowHandle();
    // With buttons at positions 0 and 2, order 2 displays 2 then 0. The default entry 1 is then
    // button 0, and pressing entry 0 must report position 2, which is why the index stored in the
    // entry is used below. Other order values leave the list as it is.
    if (GetButtonOrder() == 2)
        std::reverse(buttons.begin(), buttons.end());
    std::vector<nb::string> captions;
    for (const ButtonInfo& button : buttons)
        captions.push_back(button.text != nullptr ? button.text : "");
    // The last displayed button is the default one.
    const int defaultIndex = std::max(static_cast<int>(buttons.size()) - 1, 0);
    const int entry = GetAlertBox()->Show(owner, title, message, captions, defaultIndex);
    if (entry >= 0 && entry < static_cast<int>(buttons.size()))
        InvokeCallback(buttons[static_cast<size_t>(entry)].index);
    else
        InvokeCallback(-1); // no list entry: logged, and no callback runs
}

std::shared_ptr<IAlertDialog> CreateAlertDialogImpl()
{
    std::shared_ptr<AlertDialogImpl> dialog = std::make_shared<AlertDialogImpl>();
    // A separate step, since the shared pointer exists only once construction is over.
    if (!dialog->Initialize(dialog))
        dialog.reset();
    return dialog;
}
} // namespace Internal

std::shared_ptr<IAlertDialog> CreateAlertDialog()
{
    if (IHost* host = HostInterface::GetHost())
    {
        // A host that returns no dialog is treated like a missing host, and the kernel's own
        // dialog is used.
        if (std::shared_ptr<IAlertDialog> dialog = host->CreateAlertDialog())
            return dialog;
    }
    return Internal::CreateAlertDialogImpl();
}
} // namespace nbprv
