#include "Runtime/Network/CloudServiceHandler.h"

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/CloudWebServicesManager.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/FileUtilities.h"

#include <cstring>
#include <utility>

namespace
{
const char* const kServiceTypeNames[] = {"UnknownType", "Analytics", "EditorAnalytics"};

// Pairs of a script string array (name, value, ...); an odd last element is ignored.
CloudHeaderMap HeadersFromScriptArray(MonoArray* array)
{
    CloudHeaderMap headers;
    const uint32_t length = scripting_array_length_safe(array);
    for (uint32_t i = 0; i + 1 < length; i += 2)
    {
        MonoString* name = reinterpret_cast<MonoString*>(scripting_array_get_object(array, i));
        MonoString* value = reinterpret_cast<MonoString*>(scripting_array_get_object(array, i + 1));
        headers[ICallString{name}.AsUTF8()] = ICallString{value}.AsUTF8();
    }
    return headers;
}

template <class T> bool ReadScriptField(MonoObject* object, const char* name, T& value)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    if (field == nullptr)
    {
        ErrorString(Format("CloudServiceConfig has no field %s", name).c_str());
        return false;
    }
    std::memcpy(&value, reinterpret_cast<const char*>(object) + scripting_field_get_offset(field), sizeof(T));
    return true;
}

// The script "CloudServiceConfig": events per upload, header key, events key, URL and the
// retry intervals, in that order of its fields.
CloudServiceConfig ConfigFromScriptObject(MonoObject* object)
{
    CloudServiceConfig config;
    int32_t eventsPerUpload = config.eventsPerUpload;
    if (ReadScriptField(object, "eventsPerUpload", eventsPerUpload))
        config.eventsPerUpload = eventsPerUpload;
    MonoString* text = nullptr;
    if (ReadScriptField(object, "headerKey", text) && text != nullptr)
        config.headerKey = ICallString{text}.AsUTF8();
    text = nullptr;
    if (ReadScriptField(object, "eventsKey", text) && text != nullptr)
        config.eventsKey = ICallString{text}.AsUTF8();
    text = nullptr;
    if (ReadScriptField(object, "url", text) && text != nullptr)
        config.url = ICallString{text}.AsUTF8();
    MonoArray* intervals = nullptr;
    if (ReadScriptField(object, "retryIntervals", intervals))
    {
        const uint32_t count = scripting_array_length_safe(intervals);
        for (uint32_t i = 0; i < count; ++i)
        {
            int32_t seconds = 0;
            std::memcpy(&seconds, scripting_array_element_ptr(intervals, i, sizeof(int32_t)),
                        sizeof(seconds));
            config.retryIntervals.push_back(seconds);
        }
    }
    return config;
}
} // namespace

const char* GetCloudServiceTypeName(int type)
{
    if (type < 0 || type >= int(sizeof(kServiceTypeNames) / sizeof(kServiceTypeNames[0])))
        return "";
    return kServiceTypeNames[type];
}

bool IsSafeCloudProjectId(const std::string& projectId)
{
    return !projectId.empty() && projectId.find('/') == std::string::npos &&
           projectId.find('\\') == std::string::npos && projectId.find("..") == std::string::npos;
}

bool CloudServiceHandler::IsSafeFileName(const std::string& fileName)
{
    if (fileName.empty() || fileName[0] == '/' || fileName[0] == '\\')
        return false;
    size_t start = 0;
    while (start <= fileName.size())
    {
        size_t end = fileName.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = fileName.size();
        if (fileName.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// CloudFileWriter

CloudFileWriter::CloudFileWriter() = default;

CloudFileWriter::~CloudFileWriter()
{
    CloseFile();
}

void CloudFileWriter::CloseFile()
{
    if (m_File != nullptr)
    {
        m_File->Close();
        m_File.reset();
    }
    m_Open = false;
}

size_t CloudFileWriter::Write(const uint8_t* data, size_t length)
{
    if (!m_Open)
    {
        m_File = std::make_unique<FileAccessor>();
        FileSystemEntry entry(outputPath.c_str());
        if (!m_File->Open(entry, kFileWrite))
        {
            m_File.reset();
            return 0;
        }
        m_Open = true;
    }
    uint64_t written = 0;
    if (length > 0 && !m_File->Write(length, data, &written))
        return 0;
    bytesWritten += written;
    return size_t(written);
}

void CloudFileWriter::OnSucceeded()
{
    CloseFile();
    m_Done = true;
    m_Failed = false;
}

void CloudFileWriter::OnFailed()
{
    CloseFile();
    m_Done = true;
    m_Failed = true;
}

CloudFileDownloadTask::~CloudFileDownloadTask()
{
    request.SetListener(nullptr);
    if (callbackObject != 0)
        scripting_gchandle_free(callbackObject);
}

// ---------------------------------------------------------------------------------------
// CloudServiceHandler

CloudServiceHandler* CloudServiceHandler::Create(CloudWebServicesManager* manager)
{
    return new (kMemCloudService, false, 16, __FILE__, __LINE__) CloudServiceHandler(manager);
}

CloudServiceHandler::CloudServiceHandler(CloudWebServicesManager* manager)
    : m_Manager(manager), m_Dispatcher(m_UploadRequest)
{
}

CloudServiceHandler::~CloudServiceHandler()
{
    ClearFileDownloads();
    if (m_LineBuffer != nullptr)
        free_alloc_internal(m_LineBuffer, kMemCloudService);
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    Shutdown();
    this->~CloudServiceHandler();
    free_alloc_internal(this, kMemCloudService);
}

void CloudServiceHandler::SetServiceType(int type)
{
    m_ServiceType = type;
    m_ServiceTypeName = GetCloudServiceTypeName(type);
}

bool CloudServiceHandler::Initialize(const std::string& projectId)
{
    if (m_Initialized)
        return false;
    if (!IsSafeCloudProjectId(projectId))
    {
        ErrorString(
            Format("Cloud service: the project ID \"%s\" cannot name a folder", projectId.c_str()).c_str());
        return false;
    }
    const std::string persistent = GetPersistentDataPath();
    if (persistent.empty())
    {
        ErrorString("Cloud service: there is no persistent data folder");
        return false;
    }
    m_ProjectId = projectId;
    m_ServiceFolder = Format("%s%c%s%c%s%c%s", persistent.c_str(), '/', "Zelva", '/', projectId.c_str(), '/',
                             m_ServiceTypeName.c_str());
    m_ArchivedEventsFolder = JoinPath(m_ServiceFolder, "ArchivedEvents");
    if (!DirectoryExists(m_ArchivedEventsFolder.c_str()))
    {
        if (m_ServiceType == kCloudServiceAnalytics)
        {
            const std::string older = Format("%s%c%s%c%s%c%s%c%s", persistent.c_str(), '/', "Zelva", '/',
                                             projectId.c_str(), '/', "Cloud", '/', m_ServiceTypeName.c_str());
            if (DirectoryExists(older.c_str()))
                MoveFileOrDirectory(older, m_ServiceFolder);
        }
        CreateDirectoryRecursive(m_ArchivedEventsFolder);
    }

    m_Scheduler.Start();
    m_LineBuffer =
        static_cast<char*>(malloc_internal(kLineBufferSize, 16, kMemCloudService, 0, __FILE__, __LINE__));
    m_EventHandler.Setup(m_ArchivedEventsFolder, &m_Scheduler);
    m_Dispatcher.Setup(m_ArchivedEventsFolder, m_LineBuffer, m_LineBuffer != nullptr ? kLineBufferSize : 0,
                       &m_Scheduler);
    m_EventHandler.SetDispatcher(&m_Dispatcher);
    if (m_Manager != nullptr)
        m_Manager->AddRunningHandler(this);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!m_Initialized)
        return false;
    m_Initialized = false;
    if (m_Manager != nullptr)
        m_Manager->RemoveRunningHandler(this);
    m_EventHandler.ClearState();
    m_Dispatcher.ClearState();
    m_Scheduler.Stop();
    m_UploadRequest.Reset(); // an upload in flight is dropped with the dispatcher's state
    if (m_LineBuffer != nullptr)
    {
        free_alloc_internal(m_LineBuffer, kMemCloudService);
        m_LineBuffer = nullptr;
    }
    ClearFileDownloads();
    return true;
}

bool CloudServiceHandler::StartEventHandler(const std::string& sessionHeader, int eventsPerBlock,
                                            int flushIntervalSeconds)
{
    return m_Initialized &&
           m_EventHandler.StartEventHandler(sessionHeader, eventsPerBlock, flushIntervalSeconds);
}

bool CloudServiceHandler::PauseEventHandler(bool flushNow)
{
    return m_Initialized && m_EventHandler.PauseEventHandler(flushNow);
}

bool CloudServiceHandler::StopEventHandler()
{
    return m_Initialized && m_EventHandler.StopEventHandler();
}

bool CloudServiceHandler::StartEventDispatcher(MonoObject* config, MonoArray* headers)
{
    if (!m_Initialized || config == nullptr)
        return false;
    m_Config = ConfigFromScriptObject(config);
    m_UploadRequest.SetRequestHeaders(HeadersFromScriptArray(headers));
    return m_Dispatcher.StartEventDispatcher(m_Config);
}

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config,
                                               const CloudHeaderMap& headers)
{
    if (!m_Initialized)
        return false;
    m_Config = config;
    m_UploadRequest.SetRequestHeaders(headers);
    return m_Dispatcher.StartEventDispatcher(m_Config);
}

bool CloudServiceHandler::PauseEventDispatcher()
{
    return m_Initialized && m_Dispatcher.PauseEventDispatcher();
}

bool CloudServiceHandler::StopEventDispatcher()
{
    return m_Initialized && m_Dispatcher.StopEventDispatcher();
}

void CloudServiceHandler::ResetNetworkRetryIndex()
{
    if (m_Initialized)
        m_Dispatcher.ResetNetworkRetryIndex();
}

bool CloudServiceHandler::QueueEvent(CloudEvent* event)
{
    return m_Initialized && m_EventHandler.QueueEvent(event);
}

bool CloudServiceHandler::SaveFile(const std::string& fileName, const uint8_t* data, size_t length)
{
    if (!m_Initialized || !IsSafeFileName(fileName))
        return false;
    const std::string path = JoinPath(m_ServiceFolder, fileName);
    if (!CreateFileIfMissing(path))
        return false;
    SetFileFlags(path.c_str(), 10, 10);
    FileSystemEntry entry(path.c_str());
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileWrite))
        return false;
    uint64_t written = 0;
    const bool ok = length == 0 || (accessor.Write(length, data, &written) && written == length);
    accessor.Close();
    return ok;
}

bool CloudServiceHandler::SaveFile(const std::string& fileName, const std::string& text)
{
    return SaveFile(fileName, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool CloudServiceHandler::RestoreFile(const std::string& fileName, std::string& text)
{
    if (!m_Initialized || !IsSafeFileName(fileName))
        return false;
    const std::string path = JoinPath(m_ServiceFolder, fileName);
    FileSystemEntry entry(path.c_str());
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileRead))
        return false;
    const uint64_t size = accessor.Size();
    if (size == 0)
    {
        accessor.Close();
        return false;
    }
    text.resize(size_t(size));
    const bool ok = ReadExact(accessor, size, text.data());
    accessor.Close();
    return ok;
}

bool CloudServiceHandler::RestoreFileAsync(const std::string& fileName)
{
    if (!m_Initialized)
        return false;
    return m_Scheduler.Schedule(
        [this, fileName]
        {
            std::string text;
            const bool ok = RestoreFile(fileName, text);
            if (m_Listener != nullptr)
                m_Listener->OnFileRestored(fileName, text, ok);
        });
}

bool CloudServiceHandler::AddFileDownload(CloudFileDownloadTask* task)
{
    m_FileDownloads.push_back(task);
    if (m_FileDownloads.size() == 1)
        task->request.Send();
    return true;
}

bool CloudServiceHandler::SaveFileFromServer(const std::string& fileName, const std::string& url,
                                             const CloudHeaderMap& headers)
{
    if (!m_Initialized || !IsSafeFileName(fileName))
        return false;
    CloudFileDownloadTask* task =
        new (kMemCloudService, false, 16, __FILE__, __LINE__) CloudFileDownloadTask();
    if (task == nullptr)
        return false;
    task->fileName = fileName;
    task->writer.outputPath = JoinPath(m_ServiceFolder, fileName);
    CreateFileIfMissing(task->writer.outputPath);
    task->request.SetUrl(url);
    task->request.SetListener(&task->writer);
    task->request.SetRequestHeaders(headers);
    return AddFileDownload(task);
}

bool CloudServiceHandler::SaveFileFromServer(const std::string& fileName, const std::string& url,
                                             MonoArray* headers, MonoObject* callbackObject,
                                             const std::string& callbackMethod)
{
    if (!m_Initialized || !IsSafeFileName(fileName))
        return false;
    if (!SaveFileFromServer(fileName, url, HeadersFromScriptArray(headers)))
        return false;
    CloudFileDownloadTask* task = m_FileDownloads.back();
    if (callbackObject != nullptr)
        task->callbackObject = scripting_gchandle_new(callbackObject);
    task->callbackMethod = callbackMethod;
    return true;
}

void CloudServiceHandler::ProcessFileDownloads()
{
    if (m_FileDownloads.empty())
        return;
    CloudFileDownloadTask* task = m_FileDownloads.front();
    task->request.Poll();
    if (!task->writer.IsDone())
        return;
    task->changed = true;
    std::string etag;
    if (task->request.GetResponseHeader("ETag", etag))
    {
        task->etag = etag;
        if (const std::string* ifNoneMatch = task->request.GetRequestHeader("If-None-Match"))
            task->changed = *ifNoneMatch != task->etag;
    }
    const int responseCode = task->request.GetResponseCode();
    // The task leaves the queue before anyone is told, so that a callback may queue the
    // next download or shut the handler down.
    m_FileDownloads.erase(m_FileDownloads.begin());
    MonoObject* target =
        task->callbackObject != 0 ? scripting_gchandle_get_target(task->callbackObject) : nullptr;
    if (target != nullptr && !task->callbackMethod.empty())
    {
        ScriptingInvocation invocation(target, task->callbackMethod.c_str());
        if (invocation.method.IsEmpty())
        {
            ErrorString(
                Format("Cloud service: the callback method %s was not found", task->callbackMethod.c_str())
                    .c_str());
        }
        else
        {
            invocation.arguments.AddString(task->fileName);
            invocation.arguments.AddString(task->etag);
            invocation.arguments.AddBoolean(task->changed);
            invocation.arguments.AddInt(responseCode);
            invocation.Invoke();
        }
    }
    if (m_Listener != nullptr)
        m_Listener->OnFileDownloaded(task->fileName, task->etag, task->changed, responseCode);
    delete_internal(task, kMemCloudService);
    if (!m_FileDownloads.empty() && m_Initialized)
        m_FileDownloads.front()->request.Send();
}

void CloudServiceHandler::ClearFileDownloads()
{
    for (CloudFileDownloadTask* task : m_FileDownloads)
        delete_internal(task, kMemCloudService);
    m_FileDownloads.clear();
}

void CloudServiceHandler::Update()
{
    ProcessFileDownloads();
    m_EventHandler.Tick();
    m_Dispatcher.Tick();
}
