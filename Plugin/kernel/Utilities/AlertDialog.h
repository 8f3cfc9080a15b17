#pragma once
// Alert dialogs: a modal question box with a title, a message and up to three buttons whose
// captions the caller chooses; a callback learns the position of the pressed button. The
// kernel's own dialog shows its box on the game's thread (through the main-thread dispatch
// queue) with a message-box back end: SDL2's message box where a display exists.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
struct AlertButton
{
    enum Type
    {
        First = 0,
        Second = 1,
        Third = 2,
    };
};

class IAlertDialog;
typedef std::function<void(std::shared_ptr<IAlertDialog> dialog, AlertButton::Type position)>
    AlertDialogCallback;

class IAlertDialog : private NonCopyable
{
public:
    virtual ~IAlertDialog() = default;
    // Null clears the text.
    virtual void SetTitle(const char* text) = 0;
    virtual void SetMessage(const char* text) = 0;
    // Positions 0..2; others are ignored. Null clears the position.
    virtual void SetButton(int position, const char* text) = 0;
    // Null when not set; a returned text stays valid until its field next changes.
    virtual const char* GetTitle() = 0;
    virtual const char* GetMessage() = 0;
    virtual const char* GetButton(int position) = 0;
    virtual int GetButtonCount() = 0;
    // 2 reverses the displayed order; any other value keeps the order of positions.
    virtual void SetButtonOrder(int hint) = 0;
    virtual int GetButtonOrder() = 0;
    // Stored only when -1 or 0..2.
    virtual void SetCancelButton(int position) = 0;
    virtual int GetCancelButton() = 0;
    virtual void SetCallback(AlertDialogCallback callback) = 0;
    virtual AlertDialogCallback GetCallback() = 0;
    // False (and nothing queued) without buttons.
    virtual bool Show() = 0;
    virtual void Dismiss() = 0;
};

class BaseAlertDialog : public IAlertDialog
{
public:
    struct ButtonInfo
    {
        const char* text;
        int32_t index;
    };

    BaseAlertDialog();
    ~BaseAlertDialog() override;

    void SetTitle(const char* text) override;
    void SetMessage(const char* text) override;
    void SetButton(int position, const char* text) override;
    const char* GetTitle() override;
    const char* GetMessage() override;
    const char* GetButton(int position) override;
    int GetButtonCount() override;
    void SetButtonOrder(int hint) override;
    int GetButtonOrder() override;
    void SetCancelButton(int position) override;
    int GetCancelButton() override;
    void SetCallback(AlertDialogCallback callback) override;
    AlertDialogCallback GetCallback() override;
    bool Show() override;
    void Dismiss() override;

    // The platform display; title and message may be null.
    virtual bool ShowImpl(const char* title, const char* message, const std::vector<ButtonInfo>& buttons) = 0;
    // The platform dismissal; position is 0..2 or -1.
    virtual void DismissImpl(int position) = 0;

    // False for an empty pointer; otherwise keeps the weak self reference.
    bool Initialize(const std::shared_ptr<IAlertDialog>& self);
    // Logs "AlertDialog: Invalid button index." for a position outside 0..2; otherwise calls a
    // copy of the callback (when not empty) with the dialog and the position.
    void InvokeCallback(int position);

protected:
    std::shared_ptr<IAlertDialog> GetSelf() const { return m_Self.lock(); }

private:
    std::weak_ptr<IAlertDialog> m_Self;
    bool m_HasTitle;
    bool m_HasMessage;
    bool m_HasButton[3];
    nb::string m_Title;
    nb::string m_Message;
    nb::string m_Buttons[3];
    int m_ButtonCount;
    int m_ButtonOrder;
    int m_CancelButton;
    AlertDialogCallback m_Callback;
};

// The message box behind the kernel's dialog: shows the captions left to right, the last one as
// the default (Return), no Escape or close-box answer, and blocks until a button is pressed.
class IAlertBox
{
public:
    virtual ~IAlertBox() = default;
    // The display index (0 = leftmost) of the pressed button, or -1 when no box can be shown.
    // owner is the host's window handle or null; title and message are never null.
    virtual int Show(void* owner, const nb::string& title, const nb::string& message,
                     const std::vector<nb::string>& captions, int defaultIndex) = 0;
};

// SDL2's message box when a display is there ($DISPLAY or $WAYLAND_DISPLAY set and SDL's video
// starts); -1 otherwise. A box closed without a button (close box) is shown again.
class SdlAlertBox : public IAlertBox
{
public:
    int Show(void* owner, const nb::string& title, const nb::string& message,
             const std::vector<nb::string>& captions, int defaultIndex) override;
};

// Keeps every box it is asked to show and answers from a list (then -1).
class RecordingAlertBox : public IAlertBox
{
public:
    struct Shown
    {
        void* owner;
        nb::string title;
        nb::string message;
        std::vector<nb::string> captions;
        int defaultIndex;
    };

    explicit RecordingAlertBox(std::vector<int> answers = {});
    int Show(void* owner, const nb::string& title, const nb::string& message,
             const std::vector<nb::string>& captions, int defaultIndex) override;
    void AddAnswer(int answer);
    std::vector<Shown> GetShown() const;

private:
    mutable std::mutex m_Mutex;
    std::vector<int> m_Answers;
    size_t m_NextAnswer = 0;
    std::vector<Shown> m_Shown;
};

namespace Win32
{
class AlertDialog : public BaseAlertDialog
{
};
} // namespace Win32

namespace Internal
{
class AlertDialogImpl : public Win32::AlertDialog
{
public:
    bool ShowImpl(const char* title, const char* message, const std::vector<ButtonInfo>& buttons) override;
    // The box cannot be closed from code: nothing happens.
    void DismissImpl(int position) override;
    // On the game's thread: shows the box and calls back with the pressed button's position.
    void ShowOnMainThread(nb::string title, nb::string message, std::vector<ButtonInfo> buttons);
};

std::shared_ptr<IAlertDialog> CreateAlertDialogImpl();
// The box the kernel's dialogs use from now on; null restores SDL2's.
void SetAlertBox(std::shared_ptr<IAlertBox> box);
std::shared_ptr<IAlertBox> GetAlertBox();
} // namespace Internal

// The host's dialog when it makes one, otherwise the kernel's; empty only when none can be made.
std::shared_ptr<IAlertDialog> CreateAlertDialog();
} // namespace nbprv
