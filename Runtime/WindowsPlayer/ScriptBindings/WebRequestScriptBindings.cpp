// Internal calls of ZelvaEngine.Experimental.Networking: web requests, their upload and
// download handlers; and the script and texture download handlers, which need the scripting
// runtime and the texture module.

#include "Runtime/WindowsPlayer/ScriptBindings/WebRequestScriptBindings.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/DownloadHandlerAssetBundle.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
const char* const kAssembly = "ZelvaEngine.dll";
const char* const kNamespace = "ZelvaEngine.Experimental.Networking";

// Cache of the four base-class script methods, found by name. Binding a script handler turns each
// entry into that object's own implementation, so the name lookup is not repeated for each new
// handler.
struct ResolvedMethods
{
    ScriptingMethodMono receiveData, getProgress, receiveContentLength, completeContent;
    // Tells "not looked up yet" from "looked up and missing": it is set even when some of the four
    // entries stayed empty.
    bool resolved = false;
};
ResolvedMethods s_Methods;

// A missing method is logged and returned empty instead of being treated as fatal. OverrideOf()
// turns an empty entry into null, and the code that would call it tests for that null.
ScriptingMethodMono FindHandlerMethod(const char* name)
{
    ScriptingMethodMono method = scripting_method_find(kAssembly, kNamespace, "DownloadHandler", name);
    if (method.IsEmpty())
    {
        const std::string message =
            Format("Unable to find method %s in [%s]%s.%s", name, kAssembly, kNamespace, "DownloadHandler");
        ErrorString(message.c_str());
    }
    return method;
}

// The object's own implementation of a resolved method (null when either is missing).
MonoMethod* OverrideOf(MonoObject* object, const ScriptingMethodMono& method)
{
    // Both tests come before the virtual lookup, which needs a live object and a resolved base
    // method. The null result is what callers store to mean "do not call this one".
    if (object == nullptr || method.IsEmpty())
        return nullptr;
    return scripting_object_get_virtual_method(object, method.method).method;
}

// Handle 0 stands for "no managed object" throughout these bindings: Unbind() resets the handle to
// 0, so a handler that outlives its script object yields null here.
MonoObject* TargetOf(ScriptingGCHandle handle)
{
    return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr;
}

MonoClass* ByteClass()
{
    return GetScriptApiCommonClass(&CommonScriptingClasses::byte);
}

// Copies native bytes into a new managed array, so script code cannot change the native buffer
// through it. A length of 0 gives an empty array, not null, and data is then not read, so it may
// be null.
MonoArray* NewByteArray(const uint8_t* data, uint32_t length)
{
    MonoArray* array = scripting_array_new(ByteClass(), 1, length);
    if (array != nullptr && length > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), data, length);
    return array;
}
} // namespace

// Fills the method cache. Ordinary binds pass false and pay for the lookup once; the domain-reload
// hook passes true, because method pointers found in the old script domain must not be used in the
// new one.
void ResolveDownloadHandlerMethods(bool force)
{
    if (s_Methods.resolved && !force)
        return;
    s_Methods.receiveData = FindHandlerMethod("ReceiveData");
    s_Methods.getProgress = FindHandlerMethod("GetProgress");
    s_Methods.receiveContentLength = FindHandlerMethod("ReceiveContentLength");
    s_Methods.completeContent = FindHandlerMethod("CompleteContent");
    // Set whatever the lookups returned, so a missing method is reported once per resolve and not
    // again at every bind.
    s_Methods.resolved = true;
}

// ---------------------------------------------------------------------------------------
// DownloadHandlerScript

DownloadHandlerScript* DownloadHandlerScript::Create()
{
    return new (kMemWebRequest, false, 16, __FILE__, __LINE__) DownloadHandlerScript();
}

// Leaves the pump's list before anything is released, so the list does not keep a pointer to a
// dead handler. The GC handle on the preallocated array is owned here and must be freed, or the
// array would stay alive.
DownloadHandlerScript::~DownloadHandlerScript()
{
    RemoveScriptDownloadHandler(this);
    if (m_PreallocatedHandle != 0)
        scripting_gchandle_free(m_PreallocatedHandle);
}

// Connects the native handler to its script object and enters it in the pump. Bind() has set the
// GC handle by this point, which matters because the pump finds the script object through that
// handle.
void DownloadHandlerScript::OnBindScriptingObject(MonoObject* object)
{
    if (object == nullptr)
    {
        WarningString("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        // A null object is handled as an unbind, so the handler ends up out of the pump and
        // stopped instead of half bound.
        OnUnbindScriptingObject();
        return;
    }
    ResolveDownloadHandlerMethods(false);
    // The overrides are resolved before the handler joins the pump, so the first pump already
    // finds them. An entry left null switches that callback off, except ReceiveData: without it
    // the data is refused.
    m_ReceiveData = OverrideOf(object, s_Methods.receiveData);
    m_GetProgress = OverrideOf(object, s_Methods.getProgress);
    m_ReceiveContentLength = OverrideOf(object, s_Methods.receiveContentLength);
    m_CompleteContent = OverrideOf(object, s_Methods.completeContent);
    m_Pumped.store(true);
    AddScriptDownloadHandler(this);
}

// Undoes the bind: the callbacks are cleared, the handler leaves the pump, and Stop() comes last
// to wake a transfer that may be waiting in OnReceiveData() for room which no pump would make any
// more.
void DownloadHandlerScript::OnUnbindScriptingObject()
{
    m_ReceiveData = m_GetProgress = m_ReceiveContentLength = m_CompleteContent = nullptr;
    m_Pumped.store(false);
    RemoveScriptDownloadHandler(this);
    Stop();
}

// Asks the receiving side to give up. The flag stays set until OnReceiveData() consumes it;
// PumpRecords() reads it without clearing it.
void DownloadHandlerScript::Stop()
{
    m_Stop.store(1);
    // The flag is set before the lock is taken. A receiver that tested the wait condition too
    // early to see the flag holds the lock until it sleeps, so the notification comes after that
    // and cannot be missed.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Room.notify_all();
}

// Receiving end of the queue: stores a copy of the block for PumpRecords() to hand to script
// later. Returns the full length when the block is taken and 0 when it is refused. It can block,
// so the thread that pumps must not be the one that calls it.
size_t DownloadHandlerScript::OnReceiveData(const uint8_t* bytes, size_t length)
{
    // The exchange reads and clears the flag in one step, so one stop request refuses one call.
    // Testing it before the lock avoids waiting when the stop is already known.
    if (m_Stop.exchange(0) != 0)
        return 0;
    std::unique_lock<std::mutex> lock(m_Lock);
    // A block larger than the queue goes in alone once the queue is empty.
    m_Room.wait(
        lock,
        [&] { return m_Stop.load() != 0 || m_QueuedBytes == 0 || m_QueuedBytes + length <= kQueueBytes; });
    // The wait also ends on a stop, so the flag is tested again before the block is stored;
    // otherwise data would be queued after a stop was requested.
    if (m_Stop.exchange(0) != 0)
        return 0;
    // The bytes are copied, so the caller may reuse its buffer as soon as this returns. The
    // matching subtraction from m_QueuedBytes is made in PumpRecords() after delivery, not when
    // the record is taken out.
    m_Records.emplace_back(bytes, bytes + length);
    m_QueuedBytes += length;
    return length;
}

void DownloadHandlerScript::OnAbort()
{
    // Nothing more will come; what was queued is still delivered by the pump.
}

bool DownloadHandlerScript::HasPendingData()
{
    // Unbound handlers are no longer pumped: nobody will read what they hold.
    if (!m_Pumped.load())
        return false;
    // The queue is shared between the receiving side and the pump, so even this emptiness test
    // needs the lock. A record that the pump has already taken out for delivery no longer counts
    // as pending.
    std::lock_guard<std::mutex> lock(m_Lock);
    return !m_Records.empty();
}

// Replaces the array that received data is copied into. Null returns the handler to a fresh array
// per record.
void DownloadHandlerScript::SetPreallocatedBuffer(MonoArray* buffer)
{
    // The handle on the old array is freed and all three fields are cleared first, so the null
    // case can return at once with nothing left pointing to the old array.
    if (m_PreallocatedHandle != 0)
        scripting_gchandle_free(m_PreallocatedHandle);
    m_PreallocatedHandle = 0;
    m_Preallocated = nullptr;
    m_PreallocatedLength = 0;
    if (buffer == nullptr)
        return;
    // The GC handle keeps the array alive while native code holds it: a pointer stored in a native
    // field is not a reference the collector can rely on.
    m_PreallocatedHandle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(buffer));
    m_Preallocated = buffer;
    m_PreallocatedLength = scripting_array_length(buffer);
}

// Asks the script override for the progress and forces the answer into 0 to 1. No override, no
// script object, an exception or a null result all give 0.
float DownloadHandlerScript::GetProgress()
{
    MonoObject* self = TargetOf(GetGCHandle());
    if (m_GetProgress == nullptr || self == nullptr)
        return 0.0f;
    MonoObject* exception = nullptr;
    MonoObject* result = scripting_method_invoke(m_GetProgress, self, nullptr, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, std::string());
        return 0.0f;
    }
    if (result == nullptr)
        return 0.0f;
    const float value = *static_cast<float*>(gMonoFunctions.mono_object_unbox(result));
    // Written as a negated comparison so that NaN, for which any comparison is false, also becomes
    // 0. Examples: -0.2 gives 0, 0.4 stays 0.4, and 1.7 gives 1.
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Passes one chunk to script and reports whether it wants more. A missing callback, a missing
// script object, an exception and a null result all count as a refusal, and the caller then stops
// the handler.
bool DownloadHandlerScript::InvokeReceiveData(MonoArray* array, int32_t length)
{
    MonoObject* self = TargetOf(GetGCHandle());
    if (m_ReceiveData == nullptr || self == nullptr)
        return false;
    // Follows Mono's invoke convention: a reference such as the array is passed as the pointer
    // itself, a value type such as the length by its address.
    void* arguments[] = {array, &length};
    MonoObject* exception = nullptr;
    MonoObject* result = scripting_method_invoke(m_ReceiveData, self, arguments, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, std::string());
        return false;
    }
    // The managed bool comes back boxed and is one byte wide, so it is read as a byte after
    // unboxing.
    return result != nullptr && *static_cast<uint8_t*>(gMonoFunctions.mono_object_unbox(result)) != 0;
}

// One pump step. The result tells whether the handler should stay in the pump's list; false
// follows a stop, a refusal, an exception while the content length is delivered, or completion.
bool DownloadHandlerScript::Pump()
{
    const bool stays = PumpRecords();
    // A handler that leaves the pump is drained by nobody: the job must not wait for it.
    if (!stays)
        m_Pumped.store(false);
    return stays;
}

// Delivers what has gathered since the last pump, in a fixed order: content length, then queued
// records from the oldest on, then completion. The script callbacks run on the calling thread.
bool DownloadHandlerScript::PumpRecords()
{
    // The flag is only read here. Clearing it would hide the stop from OnReceiveData(), which
    // still has to refuse its next block.
    if (m_Stop.load() != 0)
        return false;
    MonoObject* self = TargetOf(GetGCHandle());
    // Taking the value and leaving 0 in one step delivers a given content length once. 0 means
    // nothing is pending, so a length of zero is not announced to script.
    int32_t contentLength = m_PendingContentLength.exchange(0);
    if (contentLength != 0 && m_ReceiveContentLength != nullptr && self != nullptr)
    {
        void* arguments[] = {&contentLength};
        MonoObject* exception = nullptr;
        scripting_method_invoke(m_ReceiveContentLength, self, arguments, &exception);
        if (exception != nullptr)
        {
            Scripting::LogException(exception, 0, std::string());
            // An exception from this callback ends the handler before any data is delivered:
            // Stop() makes the receiving side refuse its next block, and false takes the handler
            // out of the pump.
            Stop();
            return false;
        }
    }
    // Drains the queue completely in one pump, including records that arrive while earlier ones
    // are being delivered.
    for (;;)
    {
        std::vector<uint8_t> record;
        {
            // The lock covers just the removal. Script code must run without it: a callback can
            // reach Stop() through Unbind(), and Stop() takes the same non-recursive mutex.
            // Swapping moves the bytes out without a copy.
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Records.empty())
                break;
            record.swap(m_Records.front());
            m_Records.pop_front();
        }
        bool accepted = true;
        size_t at = 0;
        while (accepted && at < record.size())
        {
            const size_t left = record.size() - at;
            // With a preallocated array, a record is cut to fit it: 25 bytes and a 10-byte array
            // give three calls, with 10, 10 and 5 bytes. Without one, the whole record goes out in
            // a single call.
            const size_t chunk =
                m_Preallocated != nullptr ? std::min<size_t>(left, m_PreallocatedLength) : left;
            // The same preallocated array is refilled for each chunk, so script must use or copy
            // the bytes before its callback returns. After a short chunk the rest of the array
            // holds older data, which is why the valid length is passed as well.
            MonoArray* array = m_Preallocated;
            if (array != nullptr)
                std::memcpy(scripting_array_element_ptr(array, 0, 1), record.data() + at, chunk);
            else
                array = NewByteArray(record.data() + at, uint32_t(chunk));
            // Counted before the callback runs, so a chunk that script refuses is included in the
            // received total.
            AddReceivedBytes(uint32_t(chunk));
            accepted = InvokeReceiveData(array, int32_t(chunk));
            at += chunk;
        }
        {
            // The record's size is given back after delivery, so a record in the hands of script
            // still counts against the queue limit and slow callbacks hold the receiver back. It
            // is also given back on a refusal, which keeps the sum correct.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_QueuedBytes -= record.size();
            m_Room.notify_all();
        }
        if (!accepted)
        {
            // A refusal drops the rest of this record and leaves later ones in the queue. Stop()
            // passes the refusal on to the receiving side.
            Stop();
            return false;
        }
    }
    int32_t expected = 1;
    // Reached once the queue was found empty, so the records taken above come before completion.
    // The swap from 1 to 0 lets one completion signal cause one CompleteContent call.
    if (m_CompletePending.compare_exchange_strong(expected, 0))
    {
        if (m_CompleteContent != nullptr && self != nullptr)
        {
            MonoObject* exception = nullptr;
            scripting_method_invoke(m_CompleteContent, self, nullptr, &exception);
            // An exception here is just logged: the handler leaves the pump after completion in
            // either case.
            if (exception != nullptr)
                Scripting::LogException(exception, 0, std::string());
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Room.notify_all();
        return false;
    }
    // Nothing ended the handler, so it stays in the list and waits for more data on a later pump.
    return true;
}

// ---------------------------------------------------------------------------------------
// DownloadHandlerTexture

DownloadHandlerTexture* DownloadHandlerTexture::Create(bool readable)
{
    return new (kMemWebRequest, false, 16, __FILE__, __LINE__) DownloadHandlerTexture(readable);
}

// Decodes the image on first request instead of on arrival. Calls made before the download is
// done, or with an empty buffer, leave m_Decoded false, so a later call can still decode.
int32_t DownloadHandlerTexture::GetTextureInstanceID()
{
    if (!m_Decoded && IsDone() && !m_Buffer.empty())
    {
        // Set before decoding, so data that cannot be decoded is tried once and the result stays 0
        // afterwards.
        m_Decoded = true;
        Texture2D* texture = CreateTexture2DFromImageData(m_Buffer.data(), m_Buffer.size(), m_NonReadable);
        // Keeps the instance ID and not the pointer: the texture can be destroyed independently of
        // this handler, and an ID can be looked up again where a stale pointer could not.
        m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    return m_Texture;
}

// ---------------------------------------------------------------------------------------
// Bindings

namespace
{
const char* const kRequestDestroyed = "ZelvaWebRequest has already been destroyed";

// Common entry of the request calls: turns the managed object into its native request or raises a
// managed exception. The dereference below relies on the raise not returning.
ZelvaWebRequest& RequestOf(MonoObject* self)
{
    ZelvaWebRequest* request =
        self != nullptr ? static_cast<ZelvaWebRequest*>(GetNativePointerOfManaged(self)) : nullptr;
    if (request == nullptr)
        Scripting::RaiseNullException("%s", kRequestDestroyed);
    return *request;
}

// Refuses a setter once the request was sent.
ZelvaWebRequest& ModifiableRequestOf(MonoObject* self, const char* message)
{
    ZelvaWebRequest& request = RequestOf(self);
    if (request.GetState() != ZelvaWebRequest::kCreated)
        Scripting::RaiseInvalidOperationException("%s", message);
    return request;
}

// Handler counterpart of RequestOf(). The cast is unchecked, so Handler must fit the managed class
// the internal call is declared on; className is used just for the message.
template <class Handler> Handler& HandlerOf(MonoObject* self, const char* className)
{
    Handler* handler = self != nullptr ? static_cast<Handler*>(GetNativePointerOfManaged(self)) : nullptr;
    if (handler == nullptr)
        Scripting::RaiseNullException("%s has already been destroyed", className);
    return *handler;
}

// Ties a new native handler to its managed object. The order matters: OnBindScriptingObject() may
// put the handler in the pump, which finds the script object through the GC handle, so the handle
// must be set by then.
template <class Handler> void Bind(MonoObject* self, Handler* handler)
{
    SetNativePointerOfManaged(self, handler);
    handler->SetGCHandle(scripting_gchandle_new(self));
    handler->OnBindScriptingObject(self);
}

// Takes the tie apart again. The handler is told first, while its handle is still valid, and the
// reference is released last because the lines before it still use the handler. A second call
// finds a null native pointer and does nothing.
template <class Handler> void Unbind(MonoObject* self)
{
    Handler* handler = self != nullptr ? static_cast<Handler*>(GetNativePointerOfManaged(self)) : nullptr;
    if (handler == nullptr)
        return;
    handler->OnUnbindScriptingObject();
    if (handler->GetGCHandle() != 0)
        scripting_gchandle_free(handler->GetGCHandle());
    // Zeroed because the handler may live on inside a request after Release(). The request's
    // handler getters then see handle 0 and raise "already been destroyed" instead of using a
    // freed handle.
    handler->SetGCHandle(0);
    SetNativePointerOfManaged(self, nullptr);
    handler->Release();
}

// Keeps a header that is absent, returned as null, distinct from one that is present with an empty
// value.
MonoString* OptionalString(const std::string* value)
{
    return value != nullptr ? scripting_string_new(*value) : nullptr;
}

// Failure counts as finished too. The progress, response code and header key getters depend on
// this meaning.
bool IsFinished(const ZelvaWebRequest& request)
{
    return request.GetState() == ZelvaWebRequest::kDone || request.GetState() == ZelvaWebRequest::kError;
}

// ZelvaWebRequest
void Request_InternalCreate(MonoObject* self)
{
    ZelvaWebRequest* request = CreateWebRequest();
    if (request == nullptr)
    {
        ZELVA_LOG_AT("Unable to initialize ZelvaWebRequest", 17, 0);
        // On failure no native pointer is stored. The error is logged rather than raised, so the
        // managed constructor is not interrupted here.
        return;
    }
    SetNativePointerOfManaged(self, request);
}
void Request_InternalDestroy(MonoObject* self)
{
    ZelvaWebRequest* request =
        self != nullptr ? static_cast<ZelvaWebRequest*>(GetNativePointerOfManaged(self)) : nullptr;
    if (request == nullptr)
        return;
    // The transfer is aborted before the managed object lets go of the request. Clearing the
    // pointer next makes a repeated destroy return early and any other call raise the "already
    // been destroyed" exception.
    request->Abort();
    SetNativePointerOfManaged(self, nullptr);
    request->Release();
}
MonoObject* Request_InternalBegin(MonoObject* self)
{
    // Beginning passes the same state test as the setters, so a second send raises instead of
    // restarting the transfer.
    ZelvaWebRequest& request = ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent; cannot begin sending the request again");
    WebRequestAsyncOperation* operation = request.Begin();
    if (operation == nullptr)
        return nullptr;
    return WrapAsyncOperation(operation, GetScriptApiCommonClass(&CommonScriptingClasses::asyncOperation));
}
void Request_InternalAbort(MonoObject* self)
{
    RequestOf(self).Abort();
}
int32_t Request_InternalGetMethod(MonoObject* self)
{
    return RequestOf(self).GetMethod();
}
void Request_InternalSetMethod(MonoObject* self, int32_t method)
{
    ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent and its request method can no longer be altered")
        .SetMethod(static_cast<ZelvaWebRequest::Method>(method)); // any code; sending refuses an unknown one
}
MonoString* Request_InternalGetCustomMethod(MonoObject* self)
{
    return scripting_string_new(RequestOf(self).GetCustomMethod());
}
void Request_InternalSetCustomMethod(MonoObject* self, MonoString* verb)
{
    ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent and its request method can no longer be altered")
        .SetCustomMethod(ICallString{verb}.AsUTF8());
}
MonoString* Request_InternalGetUrl(MonoObject* self)
{
    return scripting_string_new(RequestOf(self).GetUrl());
}
void Request_InternalSetUrl(MonoObject* self, MonoString* url)
{
    ModifiableRequestOf(self, "ZelvaWebRequest has already been sent and its URL cannot be altered")
        .SetUrl(ICallString{url}.AsUTF8());
}
int32_t Request_InternalGetError(MonoObject* self)
{
    ZelvaWebRequest& request = RequestOf(self);
    // The stored code is reported in the error state alone; in the other states script reads 0.
    return request.GetState() == ZelvaWebRequest::kError ? request.GetError() : 0;
}
MonoString* Request_get_error(MonoObject* self)
{
    ZelvaWebRequest& request = RequestOf(self);
    // Null is the managed side's sign for "no error". An error code without a text also gives
    // null, so get_isError is the dependable test for failure.
    if (request.GetState() != ZelvaWebRequest::kError)
        return nullptr;
    const char* text = GetWebErrorString(request.GetError());
    return text != nullptr ? scripting_string_new(text) : nullptr;
}
ManagedBool Request_get_isModifiable(MonoObject* self)
{
    return RequestOf(self).GetState() == ZelvaWebRequest::kCreated;
}
ManagedBool Request_get_isDone(MonoObject* self)
{
    // True after an error as well, so script that waits on isDone must still look at isError.
    return IsFinished(RequestOf(self));
}
ManagedBool Request_get_isError(MonoObject* self)
{
    return RequestOf(self).GetState() == ZelvaWebRequest::kError;
}
ManagedBool Request_get_useHttpContinue(MonoObject* self)
{
    return RequestOf(self).GetUseHttpContinue();
}
void Request_set_useHttpContinue(MonoObject* self, ManagedBool on)
{
    ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent and its 100-Continue setting cannot be altered")
        .SetUseHttpContinue(on != 0);
}
ManagedBool Request_get_chunkedTransfer(MonoObject* self)
{
    return RequestOf(self).GetChunkedTransfer();
}
void Request_set_chunkedTransfer(MonoObject* self, ManagedBool on)
{
    ModifiableRequestOf(
        self,
        "ZelvaWebRequest has already been sent and its chunked transfer encoding setting cannot be altered")
        .SetChunkedTransfer(on != 0);
}
int32_t Request_get_redirectLimit(MonoObject* self)
{
    return int32_t(RequestOf(self).GetRedirectLimit());
}
void Request_set_redirectLimit(MonoObject* self, int32_t limit)
{
    ZelvaWebRequest& request = ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent and its redirect limit cannot be altered");
    // The state is checked before the range: on a sent request a limit of 200 raises the "already
    // been sent" exception, not the argument one. Before sending, 128 is accepted and 129 is
    // refused.
    if (limit > 128)
        Scripting::RaiseArgumentException("Cannot set a redirect limit higher than 128 redirects");
    // A negative limit is taken as 0: no limit of its own (the request still stops after
    // 128 hops), rather than a huge unsigned figure.
    const int error = request.SetRedirectLimit(limit < 0 ? 0u : uint32_t(limit));
    if (error != 0)
        Scripting::RaiseInvalidOperationException("%s", GetWebErrorString(error));
}
float Request_get_uploadProgress(MonoObject* self)
{
    ZelvaWebRequest& request = RequestOf(self);
    // -1 marks a request that has not been sent. After that an attached handler gives its own
    // figure; without one there is nothing to measure, so the value jumps from 0 to 1 when the
    // request finishes.
    if (request.GetState() == ZelvaWebRequest::kCreated)
        return -1.0f;
    if (UploadHandler* handler = request.GetUploadHandler())
        return handler->GetProgress();
    return IsFinished(request) ? 1.0f : 0.0f;
}
float Request_get_downloadProgress(MonoObject* self)
{
    ZelvaWebRequest& request = RequestOf(self);
    if (request.GetState() == ZelvaWebRequest::kCreated)
        return -1.0f;
    // For a script handler this can run the script's GetProgress override, so reading the property
    // may execute user code.
    if (DownloadHandler* handler = request.GetDownloadHandler())
        return handler->GetProgress();
    return IsFinished(request) ? 1.0f : 0.0f;
}
uint64_t Request_get_uploadedBytes(MonoObject* self)
{
    UploadHandler* handler = RequestOf(self).GetUploadHandler();
    return handler != nullptr ? handler->GetUploadedBytes() : 0;
}
uint64_t Request_get_downloadedBytes(MonoObject* self)
{
    DownloadHandler* handler = RequestOf(self).GetDownloadHandler();
    return handler != nullptr ? handler->GetReceivedBytes() : 0;
}
MonoObject* Request_get_uploadHandler(MonoObject* self)
{
    UploadHandler* handler = RequestOf(self).GetUploadHandler();
    // Two different cases: null means no handler was attached, while the exception below means one
    // is attached but its managed object has been unbound.
    if (handler == nullptr)
        return nullptr;
    MonoObject* object = TargetOf(handler->GetGCHandle());
    if (object == nullptr)
        Scripting::RaiseNullException("UploadHandler has already been destroyed");
    return object;
}
MonoObject* Request_get_downloadHandler(MonoObject* self)
{
    DownloadHandler* handler = RequestOf(self).GetDownloadHandler();
    if (handler == nullptr)
        return nullptr;
    MonoObject* object = TargetOf(handler->GetGCHandle());
    if (object == nullptr)
        Scripting::RaiseNullException("DownloadHandler has already been destroyed");
    return object;
}
void Request_set_uploadHandler(MonoObject* self, MonoObject* handlerObject)
{
    ZelvaWebRequest& request =
        ModifiableRequestOf(self, "ZelvaWebRequest has already been sent; cannot modify the upload handler");
    // A null object detaches the handler. A handler object that was already destroyed has a null
    // native pointer after Unbind(), so it has the same effect.
    request.SetUploadHandler(handlerObject != nullptr
                                 ? static_cast<UploadHandler*>(GetNativePointerOfManaged(handlerObject))
                                 : nullptr);
}
void Request_set_downloadHandler(MonoObject* self, MonoObject* handlerObject)
{
    ZelvaWebRequest& request = ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent; cannot modify the download handler");
    request.SetDownloadHandler(handlerObject != nullptr
                                   ? static_cast<DownloadHandler*>(GetNativePointerOfManaged(handlerObject))
                                   : nullptr);
}
int64_t Request_get_responseCode(MonoObject* self)
{
    ZelvaWebRequest& request = RequestOf(self);
    // -1 until the request has finished, even if a response has already begun to arrive.
    if (!IsFinished(request))
        return -1;
    return request.GetResponseCode();
}
MonoString* Request_GetRequestHeader(MonoObject* self, MonoString* name)
{
    return OptionalString(RequestOf(self).GetRequestHeader(ICallString{name}.AsUTF8()));
}
void Request_InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    ZelvaWebRequest& request = ModifiableRequestOf(
        self, "ZelvaWebRequest has already been sent and its request headers cannot be altered");
    // The setter reports a refused name or value through an error code, which is turned into a
    // managed exception here so that script does not miss it.
    const int error = request.SetRequestHeader(ICallString{name}.AsUTF8(), ICallString{value}.AsUTF8());
    if (error != 0)
        Scripting::RaiseInvalidOperationException("%s", GetWebErrorString(error));
}
MonoString* Request_GetResponseHeader(MonoObject* self, MonoString* name)
{
    return OptionalString(RequestOf(self).GetResponseHeader(ICallString{name}.AsUTF8()));
}
MonoArray* Request_InternalGetResponseHeaderKeys(MonoObject* self)
{
    ZelvaWebRequest& request = RequestOf(self);
    // The tests run from left to right, and the emptiness test must precede back(), which is
    // undefined on an empty list. If several responses are stored, the names come from the last
    // one. No headers gives null, not an empty array.
    if (!IsFinished(request) || request.GetResponses().empty() ||
        request.GetResponses().back().headers.Empty())
        return nullptr;
    return StringVectorToScriptingArray(request.GetResponses().back().headers.GetNames());
}

// Upload handlers
void Upload_InternalCreateRaw(MonoObject* self, MonoArray* data)
{
    const uint32_t length = scripting_array_length_safe(data);
    // Null and empty differ: an empty array is refused, while null passes and creates a handler
    // with no bytes and length 0.
    if (data != nullptr && length == 0)
        Scripting::RaiseArgumentException("Cannot create a data handler without payload data");
    // The element address is taken only for an array that exists; null stays null.
    const uint8_t* bytes =
        data != nullptr ? static_cast<const uint8_t*>(scripting_array_element_ptr(data, 0, 1)) : nullptr;
    Bind(self, UploadHandlerRaw::Create(bytes, length));
}
void Upload_InternalDestroy(MonoObject* self)
{
    Unbind<UploadHandler>(self);
}
MonoString* UploadRaw_InternalGetContentType(MonoObject* self)
{
    return scripting_string_new(HandlerOf<UploadHandler>(self, "UploadHandler").GetContentType());
}
void UploadRaw_InternalSetContentType(MonoObject* self, MonoString* type)
{
    HandlerOf<UploadHandler>(self, "UploadHandler").SetContentType(ICallString{type}.AsUTF8());
}
MonoArray* UploadRaw_InternalGetData(MonoObject* self)
{
    UploadHandler& handler = HandlerOf<UploadHandler>(self, "UploadHandler");
    // The array is as long as what the handler reports as remaining, and it is a copy, so script
    // cannot alter the upload through it.
    const uint32_t remaining = handler.GetRemainingBytes();
    return NewByteArray(handler.GetData(), remaining);
}
float UploadRaw_InternalGetProgress(MonoObject* self)
{
    return HandlerOf<UploadHandler>(self, "UploadHandler").GetProgress();
}

// Download handlers
void Download_InternalCreateString(MonoObject* self)
{
    Bind(self, DownloadHandlerBuffer::Create());
}
void Download_InternalCreateScript(MonoObject* self)
{
    Bind(self, DownloadHandlerScript::Create());
}
void Download_InternalCreateTexture(MonoObject* self, ManagedBool readable)
{
    Bind(self, DownloadHandlerTexture::Create(readable != 0));
}
void Download_InternalCreateWebStream(MonoObject* self, MonoString* url, uint32_t crc)
{
    Bind(self, DownloadHandlerAssetBundle::Create(ICallString{url}.AsUTF8(), crc));
}
void Download_INTERNAL_CALL_InternalCreateWebStream(MonoObject* self, MonoString* url, Hash128* hash,
                                                    uint32_t crc)
{
    // The hash arrives by address because it is a struct on the managed side. A null address is
    // replaced by a default Hash128.
    Bind(self, DownloadHandlerAssetBundle::CreateCached(ICallString{url}.AsUTF8(),
                                                        hash != nullptr ? *hash : Hash128(), crc));
}
void Download_InternalDestroy(MonoObject* self)
{
    Unbind<DownloadHandler>(self);
}
ManagedBool Download_get_isDone(MonoObject* self)
{
    return HandlerOf<DownloadHandler>(self, "DownloadHandler").IsDone();
}
MonoArray* Buffer_InternalGetData(MonoObject* self)
{
    DownloadHandler& handler = HandlerOf<DownloadHandler>(self, "DownloadHandlerBuffer");
    // There is no check for completion, so script gets a copy of whatever the handler holds at
    // this moment, or an empty array when that is nothing.
    return NewByteArray(handler.GetData(), handler.GetDataSize());
}
MonoString* Buffer_InternalGetText(MonoObject* self)
{
    DownloadHandler& handler = HandlerOf<DownloadHandler>(self, "DownloadHandlerBuffer");
    // Without data the result is an empty string rather than null, and the data pointer is not
    // touched. Otherwise the length is passed along, so the bytes need no terminating zero.
    if (handler.GetDataSize() == 0)
        return scripting_string_new("");
    return scripting_string_new_len(reinterpret_cast<const char*>(handler.GetData()), handler.GetDataSize());
}
void Script_InternalSetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    HandlerOf<DownloadHandlerScript>(self, "DownloadHandlerScript").SetPreallocatedBuffer(buffer);
}
MonoObject* Texture_InternalGetTexture(MonoObject* self)
{
    DownloadHandlerTexture& handler = HandlerOf<DownloadHandlerTexture>(self, "DownloadHandlerTexture");
    // Raising here separates "too early" from "no texture": once the download is done, null means
    // that decoding failed or that the texture no longer exists.
    if (!handler.IsDone())
        Scripting::RaiseInvalidOperationException("Texture has not yet finished downloading");
    // Triggers the decoding on first use, then looks the texture up by ID. Later calls find the
    // same texture as long as it exists.
    Object* texture = Object::IDToPointer(handler.GetTextureInstanceID());
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
MonoArray* Texture_InternalGetData(MonoObject* self)
{
    DownloadHandler& handler = HandlerOf<DownloadHandler>(self, "DownloadHandlerTexture");
    // Returns the bytes as downloaded, in the image file's format and not as decoded pixels. It
    // neither waits for completion nor starts decoding.
    return NewByteArray(handler.GetData(), handler.GetDataSize());
}
MonoObject* AssetBundle_get_assetBundle(MonoObject* self)
{
    AssetBundle* bundle =
        HandlerOf<DownloadHandlerAssetBundle>(self, "DownloadHandlerAssetBundle").GetAssetBundle();
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

// Adjacent string literals are joined at compile time, giving the full "Namespace.Class::Method"
// name. It has to match the managed declaration exactly, since the runtime finds internal calls by
// name.
#define REQUEST(name) "ZelvaEngine.Experimental.Networking.ZelvaWebRequest::" name
// A list macro: X is applied to each pair of managed name and native function, so the pair is
// written once. A new call needs a row here besides its function, and the signature must match the
// managed declaration because the name carries no types.
#define REQUEST_BINDINGS(X)                                                                                  \
    X(REQUEST("InternalCreate"), Request_InternalCreate)                                                     \
    X(REQUEST("InternalDestroy"), Request_InternalDestroy)                                                   \
    X(REQUEST("InternalBegin"), Request_InternalBegin)                                                       \
    X(REQUEST("InternalAbort"), Request_InternalAbort)                                                       \
    X(REQUEST("InternalGetMethod"), Request_InternalGetMethod)                                               \
    X(REQUEST("InternalSetMethod"), Request_InternalSetMethod)                                               \
    X(REQUEST("InternalGetCustomMethod"), Request_InternalGetCustomMethod)                                   \
    X(REQUEST("InternalSetCustomMethod"), Request_InternalSetCustomMethod)                                   \
    X(REQUEST("InternalGetUrl"), Request_InternalGetUrl)                                                     \
    X(REQUEST("InternalSetUrl"), Request_InternalSetUrl)                                                     \
    X(REQUEST("InternalGetError"), Request_InternalGetError)                                                 \
    X(REQUEST("get_error"), Request_get_error)                                                               \
    X(REQUEST("get_isModifiable"), Request_get_isModifiable)                                                 \
    X(REQUEST("get_isDone"), Request_get_isDone)                                                             \
    X(REQUEST("get_isError"), Request_get_isError)                                                           \
    X(REQUEST("get_useHttpContinue"), Request_get_useHttpContinue)                                           \
    X(REQUEST("set_useHttpContinue"), Request_set_useHttpContinue)                                           \
    X(REQUEST("get_chunkedTransfer"), Request_get_chunkedTransfer)                                           \
    X(REQUEST("set_chunkedTransfer"), Request_set_chunkedTransfer)                                           \
    X(REQUEST("get_redirectLimit"), Request_get_redirectLimit)                                               \
    X(REQUEST("set_redirectLimit"), Request_set_redirectLimit)                                               \
    X(REQUEST("get_uploadProgress"), Request_get_uploadProgress)                                             \
    X(REQUEST("get_downloadProgress"), Request_get_downloadProgress)                                         \
    X(REQUEST("get_uploadedBytes"), Request_get_uploadedBytes)                                               \
    X(REQUEST("get_downloadedBytes"), Request_get_downloadedBytes)                                           \
    X(REQUEST("get_uploadHandler"), Request_get_uploadHandler)                                               \
    X(REQUEST("set_uploadHandler"), Request_set_uploadHandler)                                               \
    X(REQUEST("get_downloadHandler"), Request_get_downloadHandler)                                           \
    X(REQUEST("set_downloadHandler"), Request_set_downloadHandler)                                           \
    X(REQUEST("get_responseCode"), Request_get_responseCode)                                                 \
    X(REQUEST("GetRequestHeader"), Request_GetRequestHeader)                                                 \
    X(REQUEST("InternalSetRequestHeader"), Request_InternalSetRequestHeader)                                 \
    X(REQUEST("GetResponseHeader"), Request_GetResponseHeader)                                               \
    X(REQUEST("InternalGetResponseHeaderKeys"), Request_InternalGetResponseHeaderKeys)

// Adds just the namespace and leaves the class to each row, since the handler calls are spread
// over several managed classes. The download list uses it too.
#define UPLOAD(name) "ZelvaEngine.Experimental.Networking." name
#define UPLOAD_BINDINGS(X)                                                                                   \
    X(UPLOAD("UploadHandler::InternalCreateRaw"), Upload_InternalCreateRaw)                                  \
    X(UPLOAD("UploadHandler::InternalDestroy"), Upload_InternalDestroy)                                      \
    X(UPLOAD("UploadHandlerRaw::InternalGetContentType"), UploadRaw_InternalGetContentType)                  \
    X(UPLOAD("UploadHandlerRaw::InternalSetContentType"), UploadRaw_InternalSetContentType)                  \
    X(UPLOAD("UploadHandlerRaw::InternalGetData"), UploadRaw_InternalGetData)                                \
    X(UPLOAD("UploadHandlerRaw::InternalGetProgress"), UploadRaw_InternalGetProgress)

// Destruction and isDone are registered on the base class and serve every kind of download
// handler; rows on a derived class are for calls that need that kind.
#define DOWNLOAD_BINDINGS(X)                                                                                 \
    X(UPLOAD("DownloadHandler::InternalCreateString"), Download_InternalCreateString)                        \
    X(UPLOAD("DownloadHandler::InternalCreateScript"), Download_InternalCreateScript)                        \
    X(UPLOAD("DownloadHandler::InternalCreateTexture"), Download_InternalCreateTexture)                      \
    X(UPLOAD("DownloadHandler::InternalCreateWebStream"), Download_InternalCreateWebStream)                  \
    X(UPLOAD("DownloadHandler::INTERNAL_CALL_InternalCreateWebStream"),                                      \
      Download_INTERNAL_CALL_InternalCreateWebStream)                                                        \
    X(UPLOAD("DownloadHandler::InternalDestroy"), Download_InternalDestroy)                                  \
    X(UPLOAD("DownloadHandler::get_isDone"), Download_get_isDone)                                            \
    X(UPLOAD("DownloadHandlerBuffer::InternalGetData"), Buffer_InternalGetData)                              \
    X(UPLOAD("DownloadHandlerBuffer::InternalGetText"), Buffer_InternalGetText)                              \
    X(UPLOAD("DownloadHandlerScript::InternalSetPreallocatedBuffer"), Script_InternalSetPreallocatedBuffer)  \
    X(UPLOAD("DownloadHandlerTexture::InternalGetTexture"), Texture_InternalGetTexture)                      \
    X(UPLOAD("DownloadHandlerTexture::InternalGetData"), Texture_InternalGetData)                            \
    X(UPLOAD("DownloadHandlerAssetBundle::get_assetBundle"), AssetBundle_get_assetBundle)

// Expands the three lists into the binding tables that are registered and handed out below.
ZELVA_DEFINE_BINDING_TABLE(kUploadHandlerBindings, UPLOAD_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kDownloadHandlerBindings, DOWNLOAD_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kWebRequestBindings, REQUEST_BINDINGS)

void RegisterWebRequestBindingTables()
{
    RegisterBindingTable(kUploadHandlerBindings);
    RegisterBindingTable(kDownloadHandlerBindings);
    RegisterBindingTable(kWebRequestBindings);
}

// Wraps the forced resolve in a function without parameters so that it can serve as the
// domainReloaded hook.
void ResolveDownloadHandlerMethodsForced()
{
    ResolveDownloadHandlerMethods(true);
}
} // namespace

// The tables sit in an unnamed namespace and are not visible outside this source, so these getters
// give other code access to them.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetUploadHandlerBindingTable, kUploadHandlerBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetDownloadHandlerBindingTable, kDownloadHandlerBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetWebRequestBindingTable, kWebRequestBindings)

void InstallWebRequestScriptHooks()
{
    // Hands the web code two function pointers, so it can trigger binding registration and the
    // method refresh without calling these functions by name. Until this has run, neither is
    // reachable through the hooks.
    WebRequestScriptHooks hooks;
    hooks.registerBindings = &RegisterWebRequestBindingTables;
    hooks.domainReloaded = &ResolveDownloadHandlerMethodsForced;
    SetWebRequestScriptHooks(hooks);
}
