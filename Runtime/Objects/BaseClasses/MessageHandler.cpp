#include "Runtime/Objects/BaseClasses/MessageHandler.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
MessageHandler* s_MessageHandler = nullptr;
std::vector<MessageForwarder>* s_RegisteredForwarders = nullptr;
int s_LargestComponentClassID = -1;

// Byte-wise comparison; a shorter text sorts before a longer one with the same beginning.
struct ByteWiseLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        const int c = std::memcmp(a.data(), b.data(), n);
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

int LargestComponentClassID()
{
    if (s_LargestComponentClassID < 0)
    {
        std::vector<ClassIDType> derived;
        Object::FindAllDerivedClasses(Zelva::Component::GetClassIDStatic(), derived, false);
        s_LargestComponentClassID = Zelva::Component::GetClassIDStatic();
        for (ClassIDType id : derived)
            s_LargestComponentClassID = std::max(s_LargestComponentClassID, static_cast<int>(id));
    }
    return s_LargestComponentClassID;
}

MessageForwarder* RegistrationRecord(ClassIDType classID)
{
    if (s_RegisteredForwarders == nullptr || classID < 0)
        return nullptr;
    const size_t needed = static_cast<size_t>(std::max<int>(classID, LargestComponentClassID())) + 1;
    if (s_RegisteredForwarders->size() < needed)
        s_RegisteredForwarders->resize(needed);
    return &(*s_RegisteredForwarders)[classID];
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MessageForwarder

void MessageForwarder::RegisterMessageCallback(int messageID, MessagePtr handler, int32_t parameterClass)
{
    if (messageID < 0)
        return;
    if (handlers.size() <= static_cast<size_t>(messageID))
    {
        handlers.resize(static_cast<size_t>(messageID) + 1, nullptr);
        parameterClasses.resize(static_cast<size_t>(messageID) + 1, 0);
    }
    handlers[messageID] = handler;
    parameterClasses[messageID] = parameterClass;
}

void MessageForwarder::RegisterAllMessagesCallback(MessagePtr handler, CanHandleMessagePtr canHandle)
{
    generalMessage = handler;
    canHandleGeneralMessage = canHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    if (handlers.size() < base.handlers.size())
    {
        handlers.resize(base.handlers.size(), nullptr);
        parameterClasses.resize(base.handlers.size(), 0);
    }
    for (size_t i = 0; i < base.handlers.size(); ++i)
        if (handlers[i] == nullptr && base.handlers[i] != nullptr)
        {
            handlers[i] = base.handlers[i];
            parameterClasses[i] = base.parameterClasses[i];
        }
    if (generalMessage == nullptr)
    {
        generalMessage = base.generalMessage;
        canHandleGeneralMessage = base.canHandleGeneralMessage;
    }
}

void MessageForwarder::HandleMessage(void* receiver, int messageID, MessageData& data) const
{
    MessagePtr handler = GetHandler(messageID);
    if (handler == nullptr)
        handler = generalMessage;
    if (handler != nullptr)
        handler(receiver, messageID, data);
}

bool MessageForwarder::WillHandleMessage(void* receiver, int messageID, bool sendToScripts) const
{
    if (GetHandler(messageID) != nullptr)
        return true;
    if (generalMessage != nullptr && sendToScripts && canHandleGeneralMessage != nullptr)
    {
        MessageData empty;
        return canHandleGeneralMessage(receiver, messageID, empty);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// MessageHandler

void MessageHandler::InitializeMessageIdentifiers()
{
    std::map<std::string, MessageIdentifier, ByteWiseLess> byName;
    std::vector<MessageIdentifier*>& registered = MessageIdentifier::GetRegisteredMessages();
    for (MessageIdentifier* identifier : registered)
    {
        if (identifier->HasOption(MessageIdentifier::kDontNumber))
            continue;
        auto found = byName.find(identifier->messageName);
        if (found == byName.end())
        {
            byName.emplace(identifier->messageName, *identifier);
            continue;
        }
        const MessageIdentifier& first = found->second;
        const std::string conflict =
            std::string("There are conflicting definitions of the message: ") + identifier->messageName +
            ". The parameter of one message has to be the same across all definitions "
            "of that message.";
        if (first.parameterClassId != identifier->parameterClassId)
            ErrorString(conflict.c_str());
        if (!SameText(first.scriptParamName, identifier->scriptParamName))
            ErrorString(conflict.c_str());
        if (first.options != identifier->options)
            ErrorString(
                (std::string("There are conflicting options of the message: ") + identifier->messageName)
                    .c_str());
    }

    m_Identifiers.clear();
    m_MessageNameToIndex.clear();
    int index = 0;
    for (auto& entry : byName)
    {
        entry.second.messageID = index;
        m_Identifiers.push_back(entry.second);
        m_MessageNameToIndex[entry.first] = index;
        ++index;
    }
    m_MessageCount = index;

    for (MessageIdentifier* identifier : registered)
    {
        if (identifier->HasOption(MessageIdentifier::kDontNumber))
        {
            identifier->messageID = -1;
            continue;
        }
        identifier->messageID = MessageNameToIndex(identifier->messageName);
    }
}

int MessageHandler::MessageNameToIndex(const char* name) const
{
    auto found = m_MessageNameToIndex.find(name);
    return found != m_MessageNameToIndex.end() ? found->second : -1;
}

void MessageHandler::Initialize(const std::vector<MessageForwarder>& records)
{
    m_Forwarders = records;
    m_ClassCount = static_cast<int>(records.size());
    m_MessageCount = static_cast<int>(m_Identifiers.size());
    const size_t bits = static_cast<size_t>(m_ClassCount) * static_cast<size_t>(m_MessageCount);
    m_SupportedMessages.clear();
    m_SupportedMessages.resize_initialized((bits + 31) / 32, 0u);

    char buffer[4096];
    for (int c = 0; c < m_ClassCount; ++c)
    {
        const MessageForwarder& record = m_Forwarders[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& identifier = m_Identifiers[m];
            bool handles =
                record.GetHandler(m) != nullptr ||
                (record.generalMessage != nullptr && identifier.HasOption(MessageIdentifier::kSendToScripts));
            const int32_t stated = record.GetParameterClass(m);
            if (handles && stated != 0 && stated != identifier.parameterClassId)
            {
                snprintf(
                    buffer, sizeof(buffer),
                    "The message: %s in the class with classID: %d uses a parameter type that is different "
                    "from the message's parameter type: %d != %d.",
                    identifier.messageName, c, stated, identifier.parameterClassId);
                ErrorString(buffer);
                handles = false;
            }
            if (handles)
            {
                const size_t bit =
                    static_cast<size_t>(m) * static_cast<size_t>(m_ClassCount) + static_cast<size_t>(c);
                m_SupportedMessages[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

bool MessageHandler::WillHandleMessage(void* receiver, ClassIDType classID, int messageID) const
{
    return m_Forwarders[classID].WillHandleMessage(
        receiver, messageID, m_Identifiers[messageID].HasOption(MessageIdentifier::kSendToScripts));
}

namespace Zelva
{
bool CheckMessageDataType(int messageID, const MessageData& data)
{
    return GameObject::GetMessageHandler().MessageIDToParameter(messageID) == data.type;
}

// ---------------------------------------------------------------------------------------------
// GameObject: registration and dispatch

void GameObject::InitializeMessageIdentifiers()
{
    if (s_MessageHandler == nullptr)
        s_MessageHandler = new (kMemNewDelete, false, 16, __FILE__, __LINE__) MessageHandler();
    if (s_RegisteredForwarders == nullptr)
        s_RegisteredForwarders =
            new (kMemNewDelete, false, 16, __FILE__, __LINE__) std::vector<MessageForwarder>();
    s_RegisteredForwarders->clear();
    s_LargestComponentClassID = -1;
    s_MessageHandler->InitializeMessageIdentifiers();
}

void GameObject::RegisterMessageHandler(ClassIDType classID, const MessageIdentifier& message,
                                        MessagePtr handler, int32_t parameterClassID)
{
    if (message.messageID < 0)
    {
        ErrorString((std::string("Message handler registered for a message that is not numbered: ") +
                     message.messageName)
                        .c_str());
        return;
    }
    if (MessageForwarder* record = RegistrationRecord(classID))
        record->RegisterMessageCallback(message.messageID, handler, parameterClassID);
}

void GameObject::RegisterAllMessagesHandler(ClassIDType classID, MessagePtr handler,
                                            CanHandleMessagePtr canHandle)
{
    if (MessageForwarder* record = RegistrationRecord(classID))
        record->RegisterAllMessagesCallback(handler, canHandle);
}

void GameObject::InitializeMessageHandlers()
{
    if (s_MessageHandler == nullptr || s_RegisteredForwarders == nullptr)
        return;
    std::vector<MessageForwarder>& records = *s_RegisteredForwarders;
    int largest = -1;
    for (int c = 0; c < Object::ms_MaxClassID; ++c)
        if (Object::ClassIDToRTTI(c) != nullptr)
            largest = c;
    records.resize(static_cast<size_t>(largest + 1));

    for (int c = 0; c <= largest; ++c)
    {
        Object::RTTI* rtti = Object::ClassIDToRTTI(c);
        if (rtti == nullptr)
            continue;
        for (Object::RTTI* base = rtti->base; base != nullptr && base->classID != 0; base = base->base)
            if (base->classID >= 0 && base->classID <= largest)
                records[c].AddBaseMessages(records[base->classID]);
    }
    s_MessageHandler->Initialize(records);
    records.clear();
}

MessageHandler& GameObject::GetMessageHandler()
{
    return *s_MessageHandler;
}

MessageHandler* GameObject::GetMessageHandlerPtr()
{
    return s_MessageHandler;
}

void CleanupMessageTables()
{
    delete_internal(s_MessageHandler, kMemNewDelete);
    s_MessageHandler = nullptr;
    delete_internal(s_RegisteredForwarders, kMemNewDelete);
    s_RegisteredForwarders = nullptr;
    s_LargestComponentClassID = -1;
}

// ---------------------------------------------------------------------------------------------
// GameObject: sending and the supported-messages mask

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const int messageID = message.messageID;
    if (messageID < 0 || s_MessageHandler == nullptr)
        return;
    const MessageHandler& handler = *s_MessageHandler;
    // The count is read again after every delivery: handlers may add or remove components.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // An entry whose component a damaged file lost is dropped by the load's repair; one
        // left null some other way is never handed a message.
        const ClassIDType classID = m_Component[i].classID;
        if (handler.HasMessageCallback(messageID, classID) && m_Component[i].component != nullptr)
            handler.HandleMessage(m_Component[i].component, classID, messageID, data);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const int messageID = message.messageID;
    if (messageID < 0 || s_MessageHandler == nullptr)
        return false;
    const MessageHandler& handler = *s_MessageHandler;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ClassIDType classID = m_Component[i].classID;
        if (handler.HasMessageCallback(messageID, classID) &&
            handler.WillHandleMessage(m_Component[i].component, classID, messageID))
            return true;
    }
    return false;
}

void GameObject::GetSupportedMessagesRecalculate()
{
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            mask |= pair.component->CalculateSupportedMessages();
    m_SupportedMessages = mask;
}

void GameObject::SetSupportedMessagesDirty()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    GetSupportedMessagesRecalculate();
    if (m_SupportedMessages == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SupportedMessagesDidChange(m_SupportedMessages);
}
} // namespace Zelva

void SendMessageIfHandled(Object* object, const MessageIdentifier& message, MessageData& data)
{
    if (object == nullptr || message.messageID < 0 || s_MessageHandler == nullptr)
        return;
    const ClassIDType classID = object->GetClassID();
    if (s_MessageHandler->HasMessageCallback(message.messageID, classID))
        s_MessageHandler->HandleMessage(object, classID, message.messageID, data);
}

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    std::vector<int32_t> ids;
    Object::FindInstanceIDsOfType(Zelva::GameObject::GetClassIDStatic(), ids);
    for (int32_t id : ids)
    {
        Zelva::GameObject* gameObject = dynamic_zelva_object_cast<Zelva::GameObject>(Object::IDToPointer(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}
