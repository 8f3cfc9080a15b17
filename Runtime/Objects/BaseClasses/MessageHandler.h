#pragma once
// Dispatch tables of the messages: per class the handler of each message, a bit table
// answering "does class c handle message m" with one test, and the numbered identifiers.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A handler receives the component (or object) the message is delivered to.
typedef void (*MessagePtr)(void* receiver, int messageID, MessageData& data);
typedef bool (*CanHandleMessagePtr)(void* receiver, int messageID, MessageData& data);

// The handlers of one class.
struct MessageForwarder
{
    std::vector<MessagePtr> handlers;
    std::vector<int32_t> parameterClasses;
    MessagePtr generalMessage = nullptr;
    CanHandleMessagePtr canHandleGeneralMessage = nullptr;

    // Stores (replacing) the handler and the parameter class of one message.
    void RegisterMessageCallback(int messageID, MessagePtr handler, int32_t parameterClass);
    void RegisterAllMessagesCallback(MessagePtr handler, CanHandleMessagePtr canHandle);
    // Copies every handler the base has and this lacks; the base's all-messages handler
    // when this has none.
    void AddBaseMessages(const MessageForwarder& base);
    // The handler of the message, null when there is none of its own.
    MessagePtr GetHandler(int messageID) const
    {
        return messageID >= 0 && static_cast<size_t>(messageID) < handlers.size() ? handlers[messageID]
                                                                                  : nullptr;
    }
    int32_t GetParameterClass(int messageID) const
    {
        return messageID >= 0 && static_cast<size_t>(messageID) < parameterClasses.size()
                   ? parameterClasses[messageID]
                   : 0;
    }
    // Handler of its own, else the all-messages handler.
    void HandleMessage(void* receiver, int messageID, MessageData& data) const;
    bool WillHandleMessage(void* receiver, int messageID, bool sendToScripts) const;
};

class MessageHandler
{
public:
    // Numbers the registered identifiers (not those with kDontNumber) in byte-wise name
    // order and gives every registered identifier of a numbered name its ID.
    void InitializeMessageIdentifiers();
    // Builds the bit table from the per-class records (which already carry their bases').
    void Initialize(const std::vector<MessageForwarder>& records);

    bool HasMessageCallback(int messageID, ClassIDType classID) const
    {
        if (messageID < 0 || messageID >= m_MessageCount || classID < 0 || classID >= m_ClassCount)
            return false;
        const size_t bit =
            static_cast<size_t>(messageID) * static_cast<size_t>(m_ClassCount) + static_cast<size_t>(classID);
        return (m_SupportedMessages[bit >> 5] >> (bit & 31)) & 1u;
    }
    void HandleMessage(void* receiver, ClassIDType classID, int messageID, MessageData& data) const
    {
        m_Forwarders[classID].HandleMessage(receiver, messageID, data);
    }
    bool WillHandleMessage(void* receiver, ClassIDType classID, int messageID) const;

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    // By message ID (no bounds check: a numbered ID).
    const char* MessageIDToName(int messageID) const { return m_Identifiers[messageID].messageName; }
    int32_t MessageIDToParameter(int messageID) const { return m_Identifiers[messageID].parameterClassId; }
    MessageIdentifier MessageIDToMessageIdentifier(int messageID) const { return m_Identifiers[messageID]; }
    // -1 for a name that is not numbered.
    int MessageNameToIndex(const char* name) const;

private:
    // Bit (messageID * class count + classID), under the permanent label.
    dynamic_array<uint32_t> m_SupportedMessages{kMemPermanent};
    std::vector<MessageForwarder> m_Forwarders;
    std::vector<MessageIdentifier> m_Identifiers;
    std::map<std::string, int> m_MessageNameToIndex;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
};

namespace Zelva
{
// True when the message's parameter class equals the data's type.
bool CheckMessageDataType(int messageID, const MessageData& data);
} // namespace Zelva

class Object;
// Delivers to one object (not to a game object's components) when its class handles it.
void SendMessageIfHandled(Object* object, const MessageIdentifier& message, MessageData& data);
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);
